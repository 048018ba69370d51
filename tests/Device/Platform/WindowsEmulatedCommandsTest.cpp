#include "Device/Commands/ScsiUtils.h"
#include "Device/Platform/Windows.h"

#include "PlatformTestSupport.h"

#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

// Commands through the pass-throughs to the emulated drive models, end to end.
using Common::DataStructs::ErrorCode;

namespace {

using PlatformTestSupport::kMiB;
constexpr int kAta = 0;
constexpr int kSatDescriptor = 1;
constexpr int kSatFixed = 2;
constexpr int kUsb = 3;

using PlatformTestSupport::Block;

// The ATA string of IDENTIFY DEVICE words first..last (ACS-4 7.12.7: two characters per word, first in the high byte).
std::string AtaString(const std::uint8_t* identify, int first, int last)
{
    std::string text;
    for (int word = first; word <= last; ++word) {
        text += static_cast<char>(identify[word * 2 + 1]);
        text += static_cast<char>(identify[word * 2]);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

class WindowsEmulatedCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QJsonObject ata { { "number", kAta },      { "personality", "ata" },
                                { "bus", "sata" },       { "model", "Test SATA Disk" },
                                { "serial", "ATA0001" }, { "sizeBytes", 64 * kMiB } };
        const QJsonObject sat { { "number", kSatDescriptor }, { "personality", "sat" }, { "bus", "usb" },
                                { "model", "Bridged Disk" },  { "serial", "SAT0001" },  { "sizeBytes", 32 * kMiB } };
        QJsonObject satFixed = sat;
        satFixed["number"] = kSatFixed;
        satFixed["sat"] = QJsonObject { { "senseFormat", "fixed" } };
        const QJsonObject usb { { "number", kUsb },
                                { "personality", "usb-generic" },
                                { "bus", "usb" },
                                { "model", "Stick" },
                                { "sizeBytes", 8 * kMiB } };
        StorageDrives::Set(machine, QJsonArray { ata, sat, satFixed, usb });
        for (int number = 0; number < 4; ++number) {
            HANDLE handle = INVALID_HANDLE_VALUE;
            ASSERT_EQ(Platform::OpenDevice("\\\\.\\PhysicalDrive" + std::to_string(number), handle),
                      ErrorCode::Success);
            handles.push_back(handle);
        }
    }
    void TearDown() override
    {
        for (HANDLE& handle : handles)
            Platform::CloseDevice(handle);
    }

    TestMachine machine;
    std::vector<HANDLE> handles;
};

// ATA PASS-THROUGH (16) of SAT-4 12.2.2: PIO data-in, CK_COND, length in sectors from COUNT.
std::vector<std::uint8_t> AtaPassThrough16(std::uint8_t command, std::uint16_t count)
{
    return { 0x85, 0x08, 0x2E, 0x00, 0x00,    0x00, static_cast<std::uint8_t>(count), 0x00, 0x00, 0x00,
             0x00, 0x00, 0x00, 0x00, command, 0x00 };
}

} // namespace

TEST_F(WindowsEmulatedCommandsTest, AtaIdentifyAndSectorReads)
{
    Block identify(512);
    Ata::Command command;
    command.handle = handles[kAta];
    command.timeout = 5000;
    command.command = 0xEC;
    command.SetDataIn(identify.bytes, 512, 512);
    ASSERT_EQ(Platform::Passthrough(command), ErrorCode::Success);
    EXPECT_EQ(command.resultStatus & 0x41, 0x40); // DRDY, no ERR
    EXPECT_EQ(AtaString(identify.bytes, 27, 46), "Test SATA Disk");
    EXPECT_EQ(AtaString(identify.bytes, 10, 19), "ATA0001");

    Block written(4096);
    for (std::size_t i = 0; i < written.size; ++i)
        written.bytes[i] = static_cast<std::uint8_t>(i ^ 0x5C);
    ASSERT_EQ(Platform::Write(handles[kAta], 16 * 512, written.bytes, 4096), ErrorCode::Success);

    struct Case {
        const char* name;
        std::uint8_t opcode;
        std::uint16_t flags;
        std::uint8_t device;
    };
    const Case cases[] = {
        { "READ SECTORS (28-bit)", 0x20, 0, 0xE0 },
        { "READ SECTORS EXT (48-bit)", 0x24, Ata::Command::Flag48Bit, 0x40 },
        { "READ DMA EXT (48-bit)", 0x25, Ata::Command::Flag48Bit | Ata::Command::FlagDma, 0x40 },
    };
    for (const Case& c : cases) {
        Block read(4096);
        Ata::Command r;
        r.handle = handles[kAta];
        r.timeout = 5000;
        r.command = c.opcode;
        r.flags = c.flags;
        r.device = c.device;
        r.lba = 16;
        r.SetDataIn(read.bytes, 4096, 512);
        ASSERT_EQ(Platform::Passthrough(r), ErrorCode::Success) << c.name;
        EXPECT_EQ(r.resultStatus & 0x01, 0) << c.name;
        EXPECT_EQ(std::memcmp(read.bytes, written.bytes, 4096), 0) << c.name;
    }
}

TEST_F(WindowsEmulatedCommandsTest, SatRegistersComeBackInTheSense)
{
    for (int number : { kSatDescriptor, kSatFixed }) {
        const std::vector<std::uint8_t> cdb = AtaPassThrough16(0xEC, 1);
        Block identify(512);
        Scsi::Command command;
        command.handle = handles[number];
        command.cdb = cdb.data();
        command.cdbLength = static_cast<std::uint16_t>(cdb.size());
        command.SetDataIn(identify.bytes, 512);
        // Recovered error 00h/1Dh carries the registers and is no failure.
        ASSERT_EQ(Platform::Passthrough(command), ErrorCode::Success) << number;
        ASSERT_GT(command.senseLength, 0) << number;
        std::uint8_t key = 0, asc = 0, ascq = 0;
        Scsi::GetSenseCodes(command.sense, command.senseLength, key, asc, ascq);
        EXPECT_EQ(key, 0x1) << number;
        EXPECT_EQ(asc, 0x00) << number;
        EXPECT_EQ(ascq, 0x1D) << number;
        const std::uint8_t* registers
            = Scsi::FindSenseDescriptor(command.sense, command.senseLength, Scsi::DescriptorAtaStatusReturn);
        if (number == kSatDescriptor) {
            ASSERT_NE(registers, nullptr);
            EXPECT_EQ(registers[13] & 0x41, 0x40); // status: DRDY, no ERR
        } else {
            EXPECT_EQ(registers, nullptr);
        }
        EXPECT_EQ(AtaString(identify.bytes, 27, 46), "Bridged Disk") << number;
    }
}

TEST_F(WindowsEmulatedCommandsTest, ScsiCommandsOnBridges)
{
    const std::uint8_t readCapacity[10] = { 0x25 };
    const std::uint8_t unknownOpcode[6] = { 0xFF };
    const std::uint8_t inquiry[6] = { 0x12, 0x00, 0x00, 0x00, 0x24, 0x00 };
    struct Case {
        const char* name;
        int drive;
        const std::uint8_t* cdb;
        std::uint16_t cdbLength;
        std::uint32_t dataLength;
        bool extended;
        ErrorCode expected;
    };
    const Case cases[] = {
        { "INQUIRY through a SAT bridge", kSatDescriptor, inquiry, 6, 36, false, ErrorCode::Success },
        { "READ CAPACITY of a USB stick", kUsb, readCapacity, 10, 8, false, ErrorCode::Success },
        { "an operation code the stick does not know", kUsb, unknownOpcode, 6, 0, false, ErrorCode::NotSupported },
    };
    for (const Case& c : cases) {
        Block data(4096);
        Scsi::Command command;
        command.handle = handles[c.drive];
        command.cdb = c.cdb;
        command.cdbLength = c.cdbLength;
        command.SetDataIn(data.bytes, c.dataLength);
        if (c.extended)
            command.flags |= Scsi::Command::FlagExtended;
        EXPECT_EQ(Platform::Passthrough(command), c.expected) << c.name;
        if (c.cdb == readCapacity && c.expected == ErrorCode::Success) {
            const std::uint32_t lastLba
                = std::uint32_t(data.bytes[0]) << 24 | data.bytes[1] << 16 | data.bytes[2] << 8 | data.bytes[3];
            EXPECT_EQ(lastLba, 8 * kMiB / 512 - 1) << c.name;
        }
    }
}

TEST_F(WindowsEmulatedCommandsTest, AtaCommandsDoNotReachAUsbStick)
{
    Block identify(512);
    Ata::Command command;
    command.handle = handles[kUsb];
    command.command = 0xEC;
    command.SetDataIn(identify.bytes, 512, 512);
    EXPECT_NE(Platform::Passthrough(command), ErrorCode::Success);
}
