#include "Device/Buffers/VerifiableRandom.h"

#include "Device/Buffers/PatternReference.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using Buffers::VerifiableRandom;

namespace {

std::vector<std::uint8_t> Group(std::uint32_t value)
{
    const auto b = [value](int i) {
        return static_cast<std::uint8_t>(value >> (8 * i));
    };
    return { b(0), b(1), static_cast<std::uint8_t>(~b(0)), static_cast<std::uint8_t>(~b(1)),
             b(2), b(3), static_cast<std::uint8_t>(~b(2)), static_cast<std::uint8_t>(~b(3)) };
}

} // namespace

TEST(VerifiableRandomTest, TwelveBytesTakeTwoDraws)
{
    VerifiableRandom buffer(42);
    EXPECT_EQ(buffer.GetKind(), IBuffer::KindVerifiableRandom);
    std::mt19937 reference(42);
    std::vector<std::uint8_t> expected = Group(reference());
    const std::vector<std::uint8_t> second = Group(reference());
    expected.insert(expected.end(), second.begin(), second.begin() + 4);

    std::vector<std::uint8_t> data(12);
    ASSERT_TRUE(buffer.Fill(data.data(), 12));
    EXPECT_EQ(data, expected);

    // The next block continues with the third draw.
    std::vector<std::uint8_t> next(8);
    ASSERT_TRUE(buffer.Fill(next.data(), 8));
    EXPECT_EQ(next, Group(reference()));
}

TEST(VerifiableRandomTest, LongFillFollowsTheGenerator)
{
    VerifiableRandom buffer(7);
    std::mt19937 reference(7);
    std::vector<std::uint8_t> data(8 * 2000);
    ASSERT_TRUE(buffer.Fill(data.data(), static_cast<std::uint32_t>(data.size())));
    for (std::size_t i = 0; i < 2000; ++i) {
        ASSERT_EQ(std::vector<std::uint8_t>(data.begin() + 8 * i, data.begin() + 8 * i + 8), Group(reference())) << i;
    }
}

TEST(VerifiableRandomTest, ZerosFailEverySector)
{
    VerifiableRandom buffer;
    std::vector<std::uint8_t> data(8 * 512, 0);
    std::int32_t count = -1;
    EXPECT_FALSE(buffer.Verify(data.data(), 4096, 512, &count));
    EXPECT_EQ(count, 8);
}

TEST(VerifiableRandomTest, AnyFilledMultipleOfFourPasses)
{
    const std::uint32_t lengths[] = { 4, 8, 12, 20, 512, 4100, 65536 + 4 };
    VerifiableRandom buffer;
    for (std::uint32_t length : lengths) {
        std::vector<std::uint8_t> data(length);
        ASSERT_TRUE(buffer.Fill(data.data(), length));
        std::int32_t count = -1;
        EXPECT_TRUE(buffer.Verify(data.data(), length, 512, &count)) << length;
        EXPECT_EQ(count, 0);
    }
}

TEST(VerifiableRandomTest, EachPassWritesNewData)
{
    VerifiableRandom buffer;
    std::vector<std::uint8_t> first(4096);
    std::vector<std::uint8_t> second(4096);
    ASSERT_TRUE(buffer.Fill(first.data(), 4096));
    ASSERT_TRUE(buffer.Fill(second.data(), 4096));
    EXPECT_NE(first, second);

    VerifiableRandom other;
    std::vector<std::uint8_t> third(4096);
    ASSERT_TRUE(other.Fill(third.data(), 4096));
    EXPECT_NE(first, third);
}

TEST(VerifiableRandomTest, BadSectorsAreCountedExactly)
{
    VerifiableRandom buffer;
    std::vector<std::uint8_t> data(4 * 512);
    ASSERT_TRUE(buffer.Fill(data.data(), 2048));
    data[0] ^= 0x10;
    data[2 * 512 + 300] ^= 0x01;
    std::int32_t count = -1;
    EXPECT_FALSE(buffer.Verify(data.data(), 2048, 512, &count));
    EXPECT_EQ(count, 2);

    std::int32_t untouched = 5;
    EXPECT_FALSE(buffer.Verify(data.data(), 2048, 0, &untouched));
    EXPECT_EQ(untouched, 5);
}

TEST(VerifiableRandomTest, WideCompareMatchesGroupCompare)
{
    std::mt19937 random(3);
    const std::uint32_t sectorSizes[] = { 512, 4096, 520, 6, 514 };
    for (std::uint32_t sectorSize : sectorSizes) {
        for (int round = 0; round < 20; ++round) {
            VerifiableRandom buffer;
            std::vector<std::uint8_t> data(16384);
            ASSERT_TRUE(buffer.Fill(data.data(), 16384));
            const std::uint32_t sectors = 16384 / sectorSize;
            std::vector<std::uint32_t> bad;
            for (int i = 0; i < 5; ++i) {
                bad.push_back(random() % (sectors + 1));
            }
            PatternReference::Damage(data, sectorSize, bad, random);
            std::int32_t count = -1;
            const bool clean = buffer.Verify(data.data(), 16384, sectorSize, &count);
            const std::int32_t expected = PatternReference::CountVerifiableRandom(data, sectorSize);
            EXPECT_EQ(count, expected) << sectorSize;
            EXPECT_EQ(clean, expected == 0);
        }
    }
}
