/*
 * Checks the byte layouts of SCSI/ATA Translation in both directions. One test turns ATA task
 * files into 16-byte ATA PASS-THROUGH command blocks, the other turns returned sense data back
 * into ATA registers. Both work on plain byte arrays, so no drive, handle or shared state is
 * involved.
 */
#include "winapi/storage/SatTranslation.h"

#include <gtest/gtest.h>

#include <vector>

using winapi::storage::Sat::BuildAtaPassThrough16;
using winapi::storage::Sat::DecodeAtaStatusReturn;

// Byte 1 of the block is the protocol shifted left by one, with bit 0 set for 48-bit commands: DMA
// (6) with that bit gives 13. The LBA bytes are interleaved, not in order: in the READ DMA EXT
// case 0x123456789ABC lands in bytes 7 to 12 as 56 BC 34 9A 12 78, an upper-half byte followed by
// its lower-half partner.
TEST(SatTranslationTest, CdbFieldsFollowTheTaskFile)
{
    struct Case {
        const char* name;
        emu::AtaTaskFile taskFile;
        bool is48Bit;
        bool dma;
        emu::DataDirection direction;
        std::array<std::uint8_t, 16> cdb;
    };
    const Case cases[] = {
        { "IDENTIFY DEVICE, PIO in",
          { 0xEC, 0, 1, 0, 0xA0 },
          false,
          false,
          emu::DataDirection::In,
          { 0x85, 4 << 1, 0x2E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0xEC, 0 } },
        { "SECURITY SET PASSWORD, PIO out",
          { 0xF1, 0, 1, 0, 0xA0 },
          false,
          false,
          emu::DataDirection::Out,
          { 0x85, 5 << 1, 0x26, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0xF1, 0 } },
        { "28-bit LBA bits 27:24 go to DEVICE",
          { 0xC8, 0, 8, 0x0ABCDEF, 0xE0 },
          false,
          true,
          emu::DataDirection::In,
          { 0x85, 6 << 1, 0x2E, 0, 0, 0, 8, 0, 0xEF, 0, 0xCD, 0, 0xAB, 0xE0, 0xC8, 0 } },
        { "READ DMA EXT, 48-bit",
          { 0x25, 0, 0x0102, 0x0000123456789ABCull, 0x40 },
          true,
          true,
          emu::DataDirection::In,
          { 0x85, 6 << 1 | 1, 0x2E, 0, 0, 0x01, 0x02, 0x56, 0xBC, 0x34, 0x9A, 0x12, 0x78, 0x40, 0x25, 0 } },
        { "SANITIZE crypto scramble, non-data 48-bit",
          { 0xB4, 0x0011, 0, 0x43727970, 0x40 },
          true,
          false,
          emu::DataDirection::None,
          { 0x85, 3 << 1 | 1, 0x20, 0x00, 0x11, 0, 0, 0x43, 0x70, 0, 0x79, 0, 0x72, 0x40, 0xB4, 0 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildAtaPassThrough16(c.taskFile, c.is48Bit, c.dma, c.direction), c.cdb) << c.name;
}

TEST(SatTranslationTest, RegistersFromDescriptorAndFixedSense)
{
    // Descriptor format: RECOVERED ERROR, ATA PASS-THROUGH INFORMATION AVAILABLE, descriptor 09h.
    const std::vector<std::uint8_t> descriptor { 0x72, 0x01, 0x00, 0x1D, 0,    0,    0,    14,   0x09, 0x0C, 0x01,
                                                 0x04, 0x00, 0x02, 0x12, 0x56, 0x34, 0x9A, 0x00, 0xBC, 0x40, 0x51 };
    auto registers = DecodeAtaStatusReturn(descriptor);
    ASSERT_TRUE(registers.has_value());
    EXPECT_EQ(registers->error, 0x04);
    EXPECT_EQ(registers->status, 0x51);
    EXPECT_EQ(registers->device, 0x40);
    EXPECT_EQ(registers->count, 0x0002);
    EXPECT_EQ(registers->lba, 0x003412BC9A56ull); // bytes 6-11: LBA 31:24, 7:0, 39:32, 15:8, 47:40, 23:16

    // Fixed format keeps error, status, device and count in bytes 3 to 6 and the low three LBA
    // bytes in 9 to 11, lowest first, so 56 34 12 reads as 0x123456.
    const std::vector<std::uint8_t> fixed { 0x70, 0,    0x01, 0x04, 0x51, 0x40, 0x02, 0, 0x00,
                                            0x56, 0x34, 0x12, 0x00, 0x1D, 0,    0,    0, 0 };
    registers = DecodeAtaStatusReturn(fixed);
    ASSERT_TRUE(registers.has_value());
    EXPECT_EQ(registers->error, 0x04);
    EXPECT_EQ(registers->status, 0x51);
    EXPECT_EQ(registers->count, 2);
    EXPECT_EQ(registers->lba, 0x123456u);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> sense;
    };
    // Input that is empty, cut short or about something else must give no value, not half-filled
    // registers. In the third case byte 7 promises 14 bytes after the first eight, 22 in total,
    // but the buffer holds 11.
    const Case none[] = {
        { "empty", {} },
        { "descriptor without 09h", { 0x72, 0x05, 0x24, 0x00, 0, 0, 0, 0 } },
        { "descriptor length past the buffer", { 0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 14, 0x09, 0x0C, 0x01 } },
        { "fixed sense of another ASC", { 0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20, 0x00 } },
        { "short fixed sense", { 0x70, 0, 0x01, 0x04 } },
    };
    for (const Case& c : none)
        EXPECT_FALSE(DecodeAtaStatusReturn(c.sense).has_value()) << c.name;
}
