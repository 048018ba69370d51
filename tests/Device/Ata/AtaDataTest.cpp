#include "Device/Ata/AtaData.h"

#include <gtest/gtest.h>

namespace {

using Ranges = std::vector<std::pair<std::uint64_t, std::uint16_t>>;

Ranges Read(const Ata::Block& block)
{
    Ranges ranges;
    for (const auto& range : Ata::Data::ReadRanges(block))
        ranges.emplace_back(range.lba, range.sectors);
    return ranges;
}

} // namespace

TEST(AtaDataTest, TrimBlockLayout)
{
    const auto blocks = Ata::Data::TrimBlocks(200000);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(Read(blocks[0]), (Ranges { { 0, 65535 }, { 65535, 65535 }, { 131070, 65535 }, { 196605, 3395 } }));
    // Entry 0, little-endian: LBA in bits 47:0, count in 63:48.
    const Ata::Block& b = blocks[0];
    EXPECT_EQ(b[0], 0x00);
    EXPECT_EQ(b[6], 0xFF);
    EXPECT_EQ(b[7], 0xFF);
    EXPECT_EQ(b[8], 0xFF); // entry 1 starts at LBA FFFFh
    EXPECT_EQ(b[9], 0xFF);
    EXPECT_TRUE(std::all_of(b.begin() + 32, b.end(), [](std::uint8_t v) {
        return v == 0;
    }));
}

TEST(AtaDataTest, TrimBlockCounts)
{
    const struct {
        std::uint64_t sectors;
        std::size_t blocks;
        std::size_t lastRanges;
        std::uint64_t lastLba;
        std::uint16_t lastLength;
    } cases[] = {
        { 1, 1, 1, 0, 1 },
        { 65535, 1, 1, 0, 65535 },
        { 4194240, 1, 64, 4194240 - 65535, 65535 },
        { 4194241, 2, 1, 4194240, 1 },
        { 3 * 4194240ull + 10, 4, 1, 3 * 4194240ull, 10 },
    };
    for (const auto& c : cases) {
        const auto blocks = Ata::Data::TrimBlocks(c.sectors);
        ASSERT_EQ(blocks.size(), c.blocks) << c.sectors;
        const Ranges last = Read(blocks.back());
        ASSERT_EQ(last.size(), c.lastRanges) << c.sectors;
        EXPECT_EQ(last.back().first, c.lastLba);
        EXPECT_EQ(last.back().second, c.lastLength);
    }
    EXPECT_TRUE(Ata::Data::TrimBlocks(0).empty());
}

TEST(AtaDataTest, SctWriteSameBlockAndStatus)
{
    const Ata::Block block = Ata::Data::SctWriteSameBlock(0x0102030405ull, 0x1000);
    EXPECT_EQ(block[0], 0x02);
    EXPECT_EQ(block[1], 0x00);
    EXPECT_EQ(block[2], 0x02);
    EXPECT_EQ(block[3], 0x01);
    EXPECT_EQ(block[4], 0x05);
    EXPECT_EQ(block[8], 0x01);
    EXPECT_EQ(block[12], 0x00);
    EXPECT_EQ(block[13], 0x10);
    EXPECT_TRUE(std::all_of(block.begin() + 20, block.end(), [](std::uint8_t v) {
        return v == 0;
    }));

    const struct {
        std::uint16_t status;
        std::uint32_t bytes40;
        bool rejected;
    } cases[] = { { 0xFFFF, 0xFFFFFFFF, true }, { 0xFFFF, 0, false }, { 0x0000, 0xFFFFFFFF, false }, { 0, 0, false } };
    for (const auto& c : cases) {
        Ata::Block status {};
        status[14] = static_cast<std::uint8_t>(c.status);
        status[15] = static_cast<std::uint8_t>(c.status >> 8);
        for (int i = 0; i < 4; ++i)
            status[40 + std::size_t(i)] = static_cast<std::uint8_t>(c.bytes40 >> (8 * i));
        EXPECT_EQ(Ata::Data::SctRejected(status), c.rejected);
    }
}
