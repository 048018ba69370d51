/*
 * Checks how the capacity change for a SCSI disk is built from bytes: a MODE SENSE reply is
 * decoded, then turned into a MODE SELECT parameter list carrying a new block count. The replies
 * are made by hand, and whole lists are compared, so a stray byte anywhere fails. The block count
 * decides the layout: up to FFFFFFFFh it fits the short descriptor, above that the list grows to
 * hold the long one.
 */
#include "Device/Scsi/ModeCapacity.h"

#include "ScsiTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

using ScsiTestSupport::CdbBytes;

// A MODE SENSE (10) reply of page 01h with a short descriptor: 7 blocks of 4096 bytes.
std::array<std::uint8_t, 28> Reply10()
{
    // 28 bytes are the 8-byte header, one 8-byte descriptor and a 12-byte page; the length field
    // holds 1Ah = 26 because it does not count its own two bytes.
    std::array<std::uint8_t, 28> r {};
    r[1] = 0x1A;
    r[2] = 0x55; // medium type and device-specific bytes are not sent back
    r[3] = 0x80;
    r[7] = 0x08;
    r[11] = 0x07;
    r[12] = 0x00;
    r[13] = 0x00;
    r[14] = 0x10;
    r[15] = 0x00;
    r[16] = 0x81; // PS
    r[17] = 0x0A;
    // Gives each page byte its own value, B2h to BBh, so a page copied from the wrong offset
    // cannot compare equal.
    for (int i = 18; i < 28; ++i)
        r[i] = static_cast<std::uint8_t>(0xA0 + i);
    return r;
}

TEST(ScsiModeCapacityTest, DecodesTheTenByteHeaderAndDescriptor)
{
    auto r = Reply10();
    auto d = Scsi::DecodeModeSense10Descriptor(r);
    EXPECT_EQ(d.modeDataLength, 0x1A);
    EXPECT_FALSE(d.longLba);
    EXPECT_EQ(d.blockDescriptorLength, 8);
    EXPECT_EQ(d.shortBlocks, 7u);
    r[4] = 0x01;
    EXPECT_TRUE(Scsi::DecodeModeSense10Descriptor(r).longLba);
    // Too short for a long descriptor: nothing is read.
    EXPECT_EQ(Scsi::DecodeModeSense10Descriptor(std::span<const std::uint8_t>(r.data(), 20)).modeDataLength, 0);
}

TEST(ScsiModeCapacityTest, ShortSelectListKeepsBlockLengthAndPage)
{
    const auto r = Reply10();
    const Bytes list = Scsi::MakeModeSelect10List(r, 0x12345678);
    Bytes expected(r.begin(), r.end());
    expected[0] = expected[1] = expected[2] = expected[3] = 0;
    expected[4] = 0;
    expected[5] = 0;
    expected[6] = 0;
    expected[7] = 8;
    expected[8] = 0x12;
    expected[9] = 0x34;
    expected[10] = 0x56;
    expected[11] = 0x78;
    expected[16] = 0x01;
    EXPECT_EQ(list, expected);
}

TEST(ScsiModeCapacityTest, AllOnesAndTheLargestShortCountUseTheShortDescriptor)
{
    const auto r = Reply10();
    for (std::uint64_t count : { Scsi::LargestBlockCount, std::uint64_t(0xFFFFFFFF) }) {
        const Bytes list = Scsi::MakeModeSelect10List(r, count);
        ASSERT_EQ(list.size(), 28u);
        EXPECT_EQ(Bytes(list.begin() + 8, list.begin() + 12), (Bytes { 0xFF, 0xFF, 0xFF, 0xFF }));
    }
}

TEST(ScsiModeCapacityTest, LargerCountsUseTheLongDescriptor)
{
    const auto r = Reply10();
    const Bytes list = Scsi::MakeModeSelect10List(r, 0x100000000ull);
    // 8 header + 16 descriptor + 12 page bytes = 36. The count fills bytes 8 to 15, so 100000000h
    // puts its single 1 in byte 11.
    Bytes expected(36, 0);
    expected[4] = 0x01;
    expected[7] = 0x10;
    expected[11] = 0x01;
    expected[22] = 0x10; // block length 001000h from reply bytes 13 to 15
    expected[24] = 0x01;
    std::copy(r.begin() + 17, r.end(), expected.begin() + 25);
    EXPECT_EQ(list, expected);
}

TEST(ScsiModeCapacityTest, SixByteSelectList)
{
    // The six-byte form has a 4-byte header, so 4 + 8 + 12 = 24 bytes, and the descriptor starts
    // at byte 4.
    std::array<std::uint8_t, 24> r {};
    r[0] = 0x17;
    r[2] = 0x80;
    r[3] = 0x08;
    r[7] = 0x09;
    r[10] = 0x02; // 512-byte blocks
    r[12] = 0x81;
    r[13] = 0x0A;
    r[14] = 0xC0;
    const Bytes list = Scsi::MakeModeSelect6List(r, Scsi::LargestBlockCount);
    const Bytes expected
        = { 0, 0, 0, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x02, 0, 0x01, 0x0A, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(list, expected);
    const Bytes counted = Scsi::MakeModeSelect6List(r, 0x1234);
    EXPECT_EQ(Bytes(counted.begin() + 4, counted.begin() + 8), (Bytes { 0, 0, 0x12, 0x34 }));
}

TEST(ScsiModeCapacityTest, ModeSelectCdbsSaveThePage)
{
    EXPECT_EQ(CdbBytes(Scsi::MakeModeSelect10(36)), (Bytes { 0x55, 0x11, 0, 0, 0, 0, 0, 0, 36, 0 }));
    EXPECT_EQ(CdbBytes(Scsi::MakeModeSelect6(24)), (Bytes { 0x15, 0x11, 0, 0, 24, 0 }));
}

} // namespace
