#include "Device/Platform/Windows.h"

#include "support/RecordingDrive.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using Common::DataStructs::ErrorCode;
using Direction = RecordingDrive::Direction;

namespace {

constexpr int kAtaDrive = 8;
constexpr int kPlainSrbDrive = 9;
constexpr int kNvmeDrive = 10;

class WindowsPassthroughTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StorageDrives::Set(machine, QJsonArray {});
        ata = RecordingDrive::Attach(kAtaDrive, false, true);
        plain = RecordingDrive::Attach(kPlainSrbDrive, false, false);
        nvme = RecordingDrive::Attach(kNvmeDrive, true, true);
        ASSERT_TRUE(ata && plain && nvme);
        for (int number : { kAtaDrive, kPlainSrbDrive, kNvmeDrive }) {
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

    HANDLE Handle(int number) const { return handles[number == kAtaDrive ? 0 : number == kPlainSrbDrive ? 1 : 2]; }

    TestMachine machine;
    std::shared_ptr<RecordingDrive> ata;
    std::shared_ptr<RecordingDrive> plain;
    std::shared_ptr<RecordingDrive> nvme;
    std::vector<HANDLE> handles;
};

} // namespace

TEST_F(WindowsPassthroughTest, AtaTaskFiles)
{
    std::uint8_t buffer[4096] = {};
    struct Case {
        const char* name;
        std::uint8_t opcode;
        std::uint16_t flags;
        std::uint16_t feature;
        std::uint64_t lba;
        std::uint8_t device;
        bool dataIn;
        // What reaches the drive.
        bool is48Bit;
        std::uint16_t sentFeature;
        std::uint16_t sentCount;
        std::uint8_t sentDevice;
        // The registers it answers and what the record gets back.
        RecordingDrive::AtaAnswer answer;
        std::uint16_t resultCount;
        std::uint64_t resultLba;
    };
    const Case cases[] = {
        { "28-bit READ DMA",
          0xC8,
          Ata::Command::FlagDma,
          0xAB12,
          0x123456,
          0xE0,
          true,
          false,
          0x12,
          8,
          0xE0,
          { 0x50, 0x00, 0x1234, 0x0A123456, 0xE0 },
          0x34,
          0x123456 },
        { "28-bit SMART with its signature in the LBA",
          0xB0,
          0,
          0xD0,
          0xC24F00,
          0xA0,
          true,
          false,
          0xD0,
          8,
          0xA0,
          { 0x51, 0x04, 0, 0xC24F00, 0xA0 },
          0,
          0xC24F00 },
        { "48-bit READ DMA EXT by flag",
          0x25,
          Ata::Command::Flag48Bit | Ata::Command::FlagDma,
          0xAB12,
          0x10,
          0x40,
          true,
          true,
          0xAB12,
          8,
          0x40,
          { 0x50, 0x00, 0x1234, 0xA5B4C3D2E1F0, 0x40 },
          0x1234,
          0xA5B4C3D2E1F0 },
        { "48-bit WRITE by its LBA",
          0x34,
          0,
          0,
          0x123456789AB,
          0x40,
          false,
          true,
          0,
          8,
          0x40,
          { 0x50, 0x00, 0, 0x123456789AB, 0x40 },
          0,
          0x123456789AB },
    };
    for (const Case& c : cases) {
        ata->SetAtaAnswer(c.answer);
        Ata::Command command;
        command.handle = Handle(kAtaDrive);
        command.timeout = 5000;
        command.command = c.opcode;
        command.flags = c.flags;
        command.feature = c.feature;
        command.lba = c.lba;
        command.device = c.device;
        if (c.dataIn)
            command.SetDataIn(buffer, sizeof(buffer), 512);
        else
            command.SetDataOut(buffer, sizeof(buffer), 512);
        ASSERT_EQ(Platform::Passthrough(command), ErrorCode::Success) << c.name;
        const RecordingDrive::Ata sent = ata->LastAta();
        EXPECT_EQ(sent.command, c.opcode) << c.name;
        EXPECT_EQ(sent.is48Bit, c.is48Bit) << c.name;
        EXPECT_EQ(sent.feature, c.sentFeature) << c.name;
        EXPECT_EQ(sent.count, c.sentCount) << c.name;
        EXPECT_EQ(sent.lba & (c.is48Bit ? 0xFFFFFFFFFFFFull : 0xFFFFFFull), c.lba) << c.name;
        EXPECT_EQ(sent.device, c.sentDevice) << c.name;
        EXPECT_EQ(sent.dma, (c.flags & Ata::Command::FlagDma) != 0) << c.name;
        EXPECT_EQ(sent.direction, c.dataIn ? Direction::In : Direction::Out) << c.name;
        EXPECT_EQ(sent.dataLength, sizeof(buffer)) << c.name;
        EXPECT_EQ(sent.timeoutSeconds, 5u) << c.name;
        EXPECT_EQ(command.resultStatus, c.answer.status) << c.name;
        EXPECT_EQ(command.resultError, c.answer.error) << c.name;
        EXPECT_EQ(command.resultDevice, c.answer.device) << c.name;
        EXPECT_EQ(command.resultCount, c.resultCount) << c.name;
        EXPECT_EQ(command.resultLba, c.resultLba) << c.name;
    }
}

TEST_F(WindowsPassthroughTest, AtaFailureLeavesTheRecordUntouched)
{
    Ata::Command command;
    command.handle = INVALID_HANDLE_VALUE;
    command.command = 0xEC;
    command.resultStatus = 0x77;
    EXPECT_NE(Platform::Passthrough(command), ErrorCode::Success);
    EXPECT_EQ(command.resultStatus, 0x77);
}

TEST_F(WindowsPassthroughTest, ScsiPlainAndExtended)
{
    const std::uint8_t inquiry[6] = { 0x12, 0x00, 0x00, 0x00, 0x24, 0x00 };
    const std::vector<std::uint8_t> answer { 0x00, 0x00, 0x07, 0x12, 0x1F };
    const std::vector<std::uint8_t> invalidField { 0x70, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00,
                                                   0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00 };
    const std::vector<std::uint8_t> ataReturn { 0x72, 0x01, 0x00, 0x1D, 0x00, 0x00, 0x00, 0x0E, 0x09, 0x0C, 0x00,
                                                0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x50 };
    struct Case {
        const char* name;
        bool extended;
        RecordingDrive::ScsiAnswer answer;
        ErrorCode expected;
    };
    const Case cases[] = {
        { "plain, good", false, { 0x00, {}, answer }, ErrorCode::Success },
        { "extended, good", true, { 0x00, {}, answer }, ErrorCode::Success },
        { "plain, check condition with invalid field", false, { 0x02, invalidField, {} }, ErrorCode::InvalidParameter },
        { "extended, check condition with invalid field",
          true,
          { 0x02, invalidField, {} },
          ErrorCode::InvalidParameter },
        { "plain, the SAT register answer", false, { 0x02, ataReturn, {} }, ErrorCode::Success },
        { "extended, busy", true, { 0x08, {}, {} }, ErrorCode::DeviceNotReady },
        { "plain, check condition without sense", false, { 0x02, {}, {} }, ErrorCode::DeviceError },
    };
    for (const Case& c : cases) {
        ata->SetScsiAnswer(c.answer);
        std::uint8_t data[36] = {};
        Scsi::Command command;
        command.handle = Handle(kAtaDrive);
        command.cdb = inquiry;
        command.cdbLength = sizeof(inquiry);
        command.SetDataIn(data, sizeof(data));
        if (c.extended)
            command.flags |= Scsi::Command::FlagExtended;
        EXPECT_EQ(Platform::Passthrough(command), c.expected) << c.name;
        const RecordingDrive::Scsi sent = ata->LastScsi();
        EXPECT_EQ(sent.cdb, std::vector<std::uint8_t>(inquiry, inquiry + sizeof(inquiry))) << c.name;
        EXPECT_EQ(sent.direction, Direction::In) << c.name;
        EXPECT_EQ(sent.dataLength, sizeof(data)) << c.name;
        EXPECT_EQ(sent.timeoutSeconds, 5u) << c.name;
        EXPECT_EQ(command.status, c.answer.status) << c.name;
        ASSERT_EQ(command.senseLength, c.answer.sense.size()) << c.name;
        EXPECT_EQ(std::vector<std::uint8_t>(command.sense, command.sense + command.senseLength), c.answer.sense)
            << c.name;
        EXPECT_EQ(std::vector<std::uint8_t>(data, data + c.answer.dataIn.size()), c.answer.dataIn) << c.name;
    }
}

TEST_F(WindowsPassthroughTest, ScsiRequestsThatAreNotSent)
{
    std::uint8_t cdb[17] = { 0x12 };
    std::uint8_t data[512] = {};
    const int before = ata->Commands();

    Scsi::Command tooLong;
    tooLong.handle = Handle(kAtaDrive);
    tooLong.cdb = cdb;
    tooLong.cdbLength = 17;
    EXPECT_EQ(Platform::Passthrough(tooLong), ErrorCode::NotSupported);
    tooLong.flags |= Scsi::Command::FlagExtended;
    EXPECT_EQ(Platform::Passthrough(tooLong), ErrorCode::NotSupported);

    Scsi::Command both;
    both.handle = Handle(kAtaDrive);
    both.cdb = cdb;
    both.cdbLength = 16;
    both.flags = Scsi::Command::FlagBidirectional;
    both.data = data;
    both.dataLength = sizeof(data);
    EXPECT_EQ(Platform::Passthrough(both), ErrorCode::NotSupported);
    EXPECT_EQ(ata->Commands(), before);

    // An adapter without storage request blocks refuses the extended form.
    Scsi::Command extended;
    extended.handle = Handle(kPlainSrbDrive);
    extended.cdb = cdb;
    extended.cdbLength = 6;
    extended.flags = Scsi::Command::FlagExtended;
    EXPECT_EQ(Platform::Passthrough(extended), ErrorCode::NotSupported);
    EXPECT_EQ(plain->Commands(), 0);
    extended.flags = 0;
    EXPECT_EQ(Platform::Passthrough(extended), ErrorCode::Success);
    EXPECT_EQ(plain->Commands(), 1);
}

TEST_F(WindowsPassthroughTest, ScsiDataOut)
{
    const std::uint8_t writeBuffer[10] = { 0x3B, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00 };
    std::vector<std::uint8_t> data(512);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i);
    Scsi::Command command;
    command.handle = Handle(kAtaDrive);
    command.timeout = 60000;
    command.cdb = writeBuffer;
    command.cdbLength = sizeof(writeBuffer);
    command.SetDataOut(data.data(), static_cast<std::uint32_t>(data.size()));
    command.flags |= Scsi::Command::FlagExtended;
    ata->SetScsiAnswer({});
    ASSERT_EQ(Platform::Passthrough(command), ErrorCode::Success);
    const RecordingDrive::Scsi sent = ata->LastScsi();
    EXPECT_EQ(sent.direction, Direction::Out);
    EXPECT_EQ(sent.dataOut, data);
    EXPECT_EQ(sent.timeoutSeconds, 60u);
}

TEST_F(WindowsPassthroughTest, NvmeQueries)
{
    struct Case {
        const char* name;
        std::uint16_t code;
        std::uint32_t nsid;
        std::uint32_t cdw10, cdw11, cdw12, cdw13;
        std::uint32_t dataLength;
        std::uint8_t opcode;
        std::uint32_t sentCdw10Low; // the low byte the drive sees in CDW10
    };
    const Case cases[] = {
        { "identify controller", Nvme::Command::Identify, 0, 1, 0, 0, 0, 4096, 0x06, 0x01 },
        { "identify namespace 1", Nvme::Command::Identify, 1, 0, 0, 0, 0, 4096, 0x06, 0x00 },
        { "SMART log", Nvme::Command::GetLogPage, 0xFFFFFFFF, 0x02, 0, 0, 0, 512, 0x02, 0x02 },
        { "self-test log at an offset", Nvme::Command::GetLogPage, 0xFFFFFFFF, 0x06, 0, 64, 0, 564, 0x02, 0x06 },
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> reply(c.dataLength);
        for (std::size_t i = 0; i < reply.size(); ++i)
            reply[i] = static_cast<std::uint8_t>(0x30 + i % 64);
        nvme->SetNvmeAnswer({ 0, 0, reply });
        std::vector<std::uint8_t> data(c.dataLength, 0);
        Nvme::Command command;
        command.handle = Handle(kNvmeDrive);
        command.code = c.code;
        command.nsid = c.nsid;
        command.cdw10 = c.cdw10;
        command.cdw11 = c.cdw11;
        command.cdw12 = c.cdw12;
        command.cdw13 = c.cdw13;
        command.data = data.data();
        command.dataLength = c.dataLength;
        ASSERT_EQ(Platform::Passthrough(command), ErrorCode::Success) << c.name;
        const RecordingDrive::Nvme sent = nvme->LastNvme();
        EXPECT_TRUE(sent.admin) << c.name;
        EXPECT_EQ(sent.dw[0] & 0xFF, c.opcode) << c.name;
        EXPECT_EQ(sent.dw[10] & 0xFF, c.sentCdw10Low) << c.name;
        if (c.code == Nvme::Command::Identify) {
            EXPECT_EQ(sent.dw[1], c.nsid) << c.name;
        } else {
            EXPECT_EQ(sent.dw[12], c.cdw12) << c.name;
        }
        EXPECT_EQ(data, reply) << c.name;
    }

    nvme->SetNvmeAnswer({ 0x155, 0, {} });
    Nvme::Command features;
    features.handle = Handle(kNvmeDrive);
    features.code = Nvme::Command::GetFeatures;
    features.cdw10 = 0x04;
    features.cdw11 = 0x10;
    ASSERT_EQ(Platform::Passthrough(features), ErrorCode::Success);
    EXPECT_EQ(features.result, 0x155u);
    EXPECT_EQ(nvme->LastNvme().dw[0] & 0xFF, 0x0Au);
    EXPECT_EQ(nvme->LastNvme().dw[10], 0x04u);
    EXPECT_EQ(nvme->LastNvme().dw[11], 0x10u);
}

TEST_F(WindowsPassthroughTest, NvmeProtocolCommands)
{
    std::vector<std::uint8_t> ranges(16, 0);
    ranges[4] = 0x08; // 8 blocks from LBA 0
    struct Case {
        const char* name;
        std::uint16_t code;
        std::uint32_t timeout;
        std::uint32_t nsid;
        std::uint32_t cdw10;
        std::uint32_t cdw11;
        bool withData;
        bool admin;
        Direction direction;
    };
    const Case cases[] = {
        { "format NVM, user data erase", Nvme::Command::FormatNvm, 300000, 1, 0x200, 0, false, true, Direction::None },
        { "sanitize, block erase", Nvme::Command::Sanitize, 1800000, 0, 0x2, 0, false, true, Direction::None },
        { "short self-test", Nvme::Command::DeviceSelfTest, 10000, 0xFFFFFFFF, 0x1, 0, false, true, Direction::None },
        { "dataset management, deallocate", Nvme::Command::DatasetManagement, 10000, 1, 0, 0x4, true, false,
          Direction::Out },
    };
    for (const Case& c : cases) {
        nvme->SetNvmeAnswer({});
        Nvme::Command command;
        command.handle = Handle(kNvmeDrive);
        command.code = c.code;
        command.timeout = c.timeout;
        command.nsid = c.nsid;
        command.cdw10 = c.cdw10;
        command.cdw11 = c.cdw11;
        if (c.withData) {
            command.data = ranges.data();
            command.dataLength = static_cast<std::uint32_t>(ranges.size());
        }
        ASSERT_EQ(Platform::Passthrough(command), ErrorCode::Success) << c.name;
        const RecordingDrive::Nvme sent = nvme->LastNvme();
        EXPECT_EQ(sent.dw[0], static_cast<std::uint32_t>(c.code & 0xFF)) << c.name;
        EXPECT_EQ(sent.dw[1], c.nsid) << c.name;
        EXPECT_EQ(sent.dw[10], c.cdw10) << c.name;
        EXPECT_EQ(sent.dw[11], c.cdw11) << c.name;
        EXPECT_EQ(sent.admin, c.admin) << c.name;
        EXPECT_EQ(sent.direction, c.direction) << c.name;
        EXPECT_EQ(sent.timeoutSeconds, c.timeout / 1000) << c.name;
        if (c.withData) {
            EXPECT_EQ(sent.dataOut, ranges) << c.name;
        }
    }
}

TEST_F(WindowsPassthroughTest, NvmeCompletionStatusBecomesAnError)
{
    // SCT 0, SC 02h: invalid field in command.
    nvme->SetNvmeAnswer({ 0, 0x0002, {} });
    Nvme::Command command;
    command.handle = Handle(kNvmeDrive);
    command.code = Nvme::Command::FormatNvm;
    command.nsid = 1;
    EXPECT_NE(Platform::Passthrough(command), ErrorCode::Success);
}

TEST_F(WindowsPassthroughTest, NvmeSecurityCommandsTravelAsScsiInWhole512ByteUnits)
{
    std::vector<std::uint8_t> discovery(600);
    for (std::size_t i = 0; i < discovery.size(); ++i)
        discovery[i] = static_cast<std::uint8_t>(i * 3);
    nvme->SetScsiAnswer({ 0, {}, discovery });
    std::vector<std::uint8_t> data(600, 0);
    Nvme::Command receive;
    receive.handle = Handle(kNvmeDrive);
    receive.code = Nvme::Command::SecurityReceive;
    receive.cdw10 = 0x01000100; // protocol 1, ComID 0001h
    receive.data = data.data();
    receive.dataLength = static_cast<std::uint32_t>(data.size());
    ASSERT_EQ(Platform::Passthrough(receive), ErrorCode::Success);
    RecordingDrive::Scsi sent = nvme->LastScsi();
    const std::vector<std::uint8_t> receiveCdb {
        0xA2, 0x01, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00
    };
    EXPECT_EQ(sent.cdb, receiveCdb);
    EXPECT_EQ(sent.direction, Direction::In);
    EXPECT_EQ(sent.dataLength, 1024u);
    EXPECT_EQ(data, discovery);

    std::vector<std::uint8_t> payload(512, 0x5A);
    Nvme::Command send;
    send.handle = Handle(kNvmeDrive);
    send.code = Nvme::Command::SecuritySend;
    send.cdw10 = 0x02000400;
    send.data = payload.data();
    send.dataLength = static_cast<std::uint32_t>(payload.size());
    nvme->SetScsiAnswer({});
    ASSERT_EQ(Platform::Passthrough(send), ErrorCode::Success);
    sent = nvme->LastScsi();
    const std::vector<std::uint8_t> sendCdb { 0xB5, 0x02, 0x00, 0x04, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00 };
    EXPECT_EQ(sent.cdb, sendCdb);
    EXPECT_EQ(sent.direction, Direction::Out);
    EXPECT_EQ(sent.dataOut, payload);
}

TEST_F(WindowsPassthroughTest, UnsupportedNvmeCodesAreRefused)
{
    const int before = nvme->Commands();
    for (std::uint16_t code :
         { std::uint16_t(0x8009), std::uint16_t(0x4001), std::uint16_t(0x4002), std::uint16_t(0x0006) }) {
        Nvme::Command command;
        command.handle = Handle(kNvmeDrive);
        command.code = code;
        EXPECT_EQ(Platform::Passthrough(command), ErrorCode::NotSupported) << std::hex << code;
    }
    EXPECT_EQ(nvme->Commands(), before);
}

TEST_F(WindowsPassthroughTest, NvmeManufacturerComesFromThePciParent)
{
    Common::DataStructs::StorageDevice device;
    device.DevicePath = "\\\\.\\PhysicalDrive" + std::to_string(kNvmeDrive);
    ASSERT_EQ(Platform::GetDeviceDetails(device), ErrorCode::Success);
    EXPECT_EQ(device.Transport, ToInt(Common::DataStructs::Transport::Nvme));
    EXPECT_EQ(device.Manufacturer, "Intel Corporation");

    // A SATA drive on the same kind of parent keeps what its descriptor says.
    Common::DataStructs::StorageDevice sata;
    sata.DevicePath = "\\\\.\\PhysicalDrive" + std::to_string(kAtaDrive);
    ASSERT_EQ(Platform::GetDeviceDetails(sata), ErrorCode::Success);
    EXPECT_EQ(sata.Manufacturer.substr(0, 3), "ATA");
}

TEST_F(WindowsPassthroughTest, ZeroSectorSizesFallBack)
{
    struct Case {
        int number;
        std::uint32_t logical, physical;
        std::uint32_t expectedLogical, expectedPhysical;
    };
    const Case cases[] = {
        { 11, 0, 0, 512, 512 },
        { 12, 4096, 0, 4096, 4096 },
        { 13, 512, 4096, 512, 4096 },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(RecordingDrive::Attach(c.number, false, true, c.logical, c.physical)) << c.number;
        Common::DataStructs::StorageDevice device;
        device.DevicePath = "\\\\.\\PhysicalDrive" + std::to_string(c.number);
        ASSERT_EQ(Platform::GetDeviceDetails(device), ErrorCode::Success) << c.number;
        EXPECT_EQ(device.LogicalSectorSize, c.expectedLogical) << c.number;
        EXPECT_EQ(device.PhysicalSectorSize, c.expectedPhysical) << c.number;
    }
}
