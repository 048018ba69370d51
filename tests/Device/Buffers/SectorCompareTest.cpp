#include "Device/Buffers/SectorCompare.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Buffers::SectorCompare;

namespace {

bool BytewiseEqual(const std::vector<std::uint8_t>& data, std::size_t length, std::uint8_t value)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (data[i] != value) {
            return false;
        }
    }
    return true;
}

bool GroupwiseComplementary(const std::vector<std::uint8_t>& data, std::size_t length)
{
    for (std::size_t i = 0; i + 4 <= length; i += 4) {
        if ((data[i] ^ data[i + 2]) != 0xFF || (data[i + 1] ^ data[i + 3]) != 0xFF) {
            return false;
        }
    }
    return true;
}

} // namespace

// Every length from 0 to 80 and a bad byte at every position: the wide compare
// answers as the byte loop does, including the tail shorter than a word.
TEST(SectorCompareTest, AllBytesEqualAgreesWithByteLoop)
{
    for (std::size_t length = 0; length <= 80; ++length) {
        std::vector<std::uint8_t> data(length, 0x6C);
        EXPECT_TRUE(AllBytesEqual(data.data(), length, 0x6C)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            data[at] = 0x6D;
            EXPECT_EQ(AllBytesEqual(data.data(), length, 0x6C), BytewiseEqual(data, length, 0x6C));
            EXPECT_FALSE(AllBytesEqual(data.data(), length, 0x6C)) << length << " " << at;
            data[at] = 0x6C;
        }
        if (length > 0) {
            EXPECT_FALSE(AllBytesEqual(data.data(), length, 0x6B));
        }
    }
}

TEST(SectorCompareTest, AllGroupsComplementaryAgreesWithGroupLoop)
{
    for (std::size_t length = 0; length <= 96; length += 4) {
        std::vector<std::uint8_t> data(length);
        for (std::size_t i = 0; i < length; i += 4) {
            data[i] = static_cast<std::uint8_t>(i * 13);
            data[i + 1] = static_cast<std::uint8_t>(i * 7 + 1);
            data[i + 2] = static_cast<std::uint8_t>(~data[i]);
            data[i + 3] = static_cast<std::uint8_t>(~data[i + 1]);
        }
        EXPECT_TRUE(AllGroupsComplementary(data.data(), length)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            for (std::uint8_t bit = 1; bit != 0; bit = static_cast<std::uint8_t>(bit << 1)) {
                data[at] ^= bit;
                EXPECT_EQ(AllGroupsComplementary(data.data(), length), GroupwiseComplementary(data, length));
                EXPECT_FALSE(AllGroupsComplementary(data.data(), length));
                data[at] ^= bit;
            }
        }
    }
}

TEST(SectorCompareTest, CountBadSectorsVisitsEverySectorOnce)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> visited;
    const std::int32_t bad = CountBadSectors(1300, 512, [&](std::uint32_t offset, std::uint32_t bytes) {
        visited.emplace_back(offset, bytes);
        return offset != 512;
    });
    EXPECT_EQ(bad, 1);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = { { 0, 512 }, { 512, 512 }, { 1024, 276 } };
    EXPECT_EQ(visited, expected);
}
