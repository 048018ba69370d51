#include "Device/Buffers/RepeatingByte.h"

#include "Device/Buffers/PatternReference.h"

#include <gtest/gtest.h>

#include <vector>

using Buffers::RepeatingByte;

TEST(RepeatingByteTest, RandomByteIsNeverZeroOrOnes)
{
    for (int i = 0; i < 2000; ++i) {
        const RepeatingByte buffer;
        EXPECT_NE(buffer.GetValue(), 0x00);
        EXPECT_NE(buffer.GetValue(), 0xFF);
    }
}

TEST(RepeatingByteTest, FillWritesTheByteEverywhere)
{
    RepeatingByte buffer(0x3C);
    EXPECT_EQ(buffer.GetKind(), IBuffer::KindRepeatingByte);
    std::vector<std::uint8_t> data(4096 + 12, 0);
    ASSERT_TRUE(buffer.Fill(data.data(), static_cast<std::uint32_t>(data.size())));
    EXPECT_EQ(data, std::vector<std::uint8_t>(data.size(), 0x3C));
}

TEST(RepeatingByteTest, BadSectorsAreCountedOnce)
{
    struct Case {
        std::vector<std::uint32_t> badSectors;
        std::vector<std::uint32_t> offsets; // within the sector, one bad byte each
        std::int32_t expected;
    };
    const Case cases[] = {
        { {}, {}, 0 },
        { { 0, 2 }, { 0, 511 }, 2 },
        { { 1 }, { 100 }, 1 },
        { { 0, 1, 2, 3 }, { 3, 4, 200, 508 }, 4 },
    };
    for (const auto& c : cases) {
        RepeatingByte buffer(0x00);
        std::vector<std::uint8_t> data(4 * 512, 0x00);
        for (std::size_t i = 0; i < c.badSectors.size(); ++i) {
            data[c.badSectors[i] * 512 + c.offsets[i]] = 0x01;
        }
        // Two bad bytes in one sector still count that sector once.
        if (!c.badSectors.empty()) {
            data[c.badSectors[0] * 512 + 256] = 0x80;
        }
        std::int32_t count = -1;
        EXPECT_EQ(buffer.Verify(data.data(), 2048, 512, &count), c.expected == 0);
        EXPECT_EQ(count, c.expected);
    }
}

TEST(RepeatingByteTest, SectorSizeZeroLeavesTheCount)
{
    RepeatingByte buffer(0xFF);
    std::vector<std::uint8_t> data(512, 0xFF);
    std::int32_t count = 77;
    EXPECT_FALSE(buffer.Verify(data.data(), 512, 0, &count));
    EXPECT_EQ(count, 77);
}

TEST(RepeatingByteTest, BytesAfterTheLastWholeWordAreNotCompared)
{
    RepeatingByte buffer(0xAA);
    std::vector<std::uint8_t> data(10, 0xAA);
    data[8] = 0x00;
    data[9] = 0x00;
    std::int32_t count = -1;
    EXPECT_TRUE(buffer.Verify(data.data(), 10, 512, &count));
    EXPECT_EQ(count, 0);
}

// The wide compare gives the same count as the 4-byte word loop, for sector sizes
// that are and are not a multiple of the word.
TEST(RepeatingByteTest, WideCompareMatchesWordCompare)
{
    std::mt19937 random(11);
    const std::uint32_t sectorSizes[] = { 512, 4096, 520, 6, 514, 4 };
    for (std::uint32_t sectorSize : sectorSizes) {
        for (int round = 0; round < 20; ++round) {
            std::vector<std::uint8_t> data(16384, 0x5A);
            const std::uint32_t sectors = 16384 / sectorSize;
            std::vector<std::uint32_t> bad;
            for (int i = 0; i < 5; ++i) {
                bad.push_back(random() % (sectors + 1));
            }
            PatternReference::Damage(data, sectorSize, bad, random);
            RepeatingByte buffer(0x5A);
            std::int32_t count = -1;
            const bool clean = buffer.Verify(data.data(), 16384, sectorSize, &count);
            const std::int32_t expected = PatternReference::CountRepeatingByte(data, sectorSize, 0x5A);
            EXPECT_EQ(count, expected) << sectorSize;
            EXPECT_EQ(clean, expected == 0);
        }
    }
}
