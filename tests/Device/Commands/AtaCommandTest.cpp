#include "Device/Commands/AtaCommand.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(AtaCommandTest, AttachingABufferSetsDirectionLengthAndCount)
{
    std::uint8_t buffer[8192] = {};
    struct Case {
        const char* name;
        bool in;
        void* data;
        std::uint32_t length;
        std::uint32_t sectorSize;
        std::uint16_t flags;
        std::uint16_t count;
        std::uint32_t dataLength;
    };
    const Case cases[] = {
        { "4096-byte read of 512-byte sectors", true, buffer, 4096, 512, Ata::Command::FlagDataIn, 8, 4096 },
        { "8192-byte write of 4096-byte sectors", false, buffer, 8192, 4096, Ata::Command::FlagDataOut, 2, 8192 },
        { "only the low 16 bits of the sector size count", true, buffer, 1024, 0x10200, Ata::Command::FlagDataIn, 2,
          1024 },
        { "no length", true, buffer, 0, 512, 0, 0, 0 },
        { "no sector size", false, buffer, 4096, 0, 0, 0, 0 },
        { "sector size of zero in its low 16 bits", false, buffer, 4096, 0x10000, 0, 0, 0 },
        { "no buffer", true, nullptr, 4096, 512, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        Ata::Command command;
        if (c.in)
            command.SetDataIn(c.data, c.length, c.sectorSize);
        else
            command.SetDataOut(c.data, c.length, c.sectorSize);
        EXPECT_EQ(command.flags, c.flags) << c.name;
        EXPECT_EQ(command.count, c.count) << c.name;
        EXPECT_EQ(command.dataLength, c.dataLength) << c.name;
        EXPECT_EQ(command.data, c.flags ? c.data : nullptr) << c.name;
    }
}

TEST(AtaCommandTest, ExtendedWhenFlaggedOrTheLbaNeedsMoreThan24Bits)
{
    struct Case {
        std::uint64_t lba;
        std::uint16_t flags;
        bool extended;
    };
    const Case cases[] = {
        { 0, 0, false },
        { 0xFFFFFF, 0, false },
        { 0x1000000, 0, true },
        { 0, Ata::Command::Flag48Bit, true },
        { 0xFFFFFFFFFFFF, 0, true },
    };
    for (const Case& c : cases) {
        Ata::Command command;
        command.lba = c.lba;
        command.flags = c.flags;
        EXPECT_EQ(command.IsExtended(), c.extended) << std::hex << c.lba << " " << c.flags;
    }
}

TEST(AtaCommandTest, RegistersTravelAsBytesLowFirst)
{
    Ata::Command command;
    command.SetLba(0x01, 0x02, 0x03, 0x04, 0x05, 0x06);
    EXPECT_EQ(command.lba, 0x060504030201u);
    command.feature = 0xABCD;
    command.count = 0x1234;
    std::uint8_t low = 0, high = 0;
    command.GetFeatureBytes(low, high);
    EXPECT_EQ(low, 0xCD);
    EXPECT_EQ(high, 0xAB);
    command.GetCountBytes(low, high);
    EXPECT_EQ(low, 0x34);
    EXPECT_EQ(high, 0x12);
    std::uint8_t lba[6] = {};
    command.GetLbaBytes(lba);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(lba[i], i + 1);

    command.SetResultCount(0x78, 0x56);
    EXPECT_EQ(command.resultCount, 0x5678);
    command.GetResultCountBytes(low, high);
    EXPECT_EQ(low, 0x78);
    EXPECT_EQ(high, 0x56);
    command.SetResultLba(0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5);
    EXPECT_EQ(command.resultLba, 0xA5B4C3D2E1F0u);
    std::uint8_t result[6] = {};
    command.GetResultLbaBytes(result);
    const std::uint8_t expected[6] = { 0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(result[i], expected[i]);
}
