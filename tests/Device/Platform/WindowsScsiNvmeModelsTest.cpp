/*
 * Opens one emulated SAS disk and one emulated NVMe drive and checks what the Platform layer reads
 * from them. The fixture describes both drives to the test machine first, then opens them and
 * keeps the handles for the test body. One test goes through the device record by path. The others
 * fill in a raw SCSI or NVMe command, pass it to Passthrough and decode the returned bytes by
 * their offsets in the standards.
 */
#include "Device/Platform/Windows.h"

#include "PlatformTestSupport.h"

#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The SCSI and NVMe paths against the emulated SAS and NVMe drive models.
using Common::DataStructs::ErrorCode;
using Common::DataStructs::StorageDevice;
using Common::DataStructs::Transport;

namespace {

using PlatformTestSupport::kMiB;
// These numbers serve twice: as the PhysicalDrive number and as the index into handles. That holds
// because SetUp opens the drives in this order, so a new drive has to keep both in step.
constexpr int kSas = 0;
constexpr int kNvme = 1;

// Cuts a fixed-width, space-padded field out of a reply. A field of spaces alone gives npos + 1,
// which wraps to 0, so the result is empty. The caller must keep offset + length within bytes.
std::string Text(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t length)
{
    std::string text(reinterpret_cast<const char*>(bytes.data() + offset), length);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

class WindowsScsiNvmeModelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QJsonObject sas { { "number", kSas },        { "personality", "scsi" },    { "bus", "sas" },
                                { "vendor", "SEAGATE" },   { "model", "Test SAS Disk" }, { "serial", "SAS0001" },
                                { "sizeBytes", 64 * kMiB } };
        // No vendor is given here. The Details test still expects a Samsung manufacturer name, and
        // 144D in the parent id is that company's PCI vendor id.
        const QJsonObject nvme { { "number", kNvme },
                                 { "personality", "nvme" },
                                 { "bus", "nvme" },
                                 { "model", "Test NVMe SSD" },
                                 { "serial", "NVME0001" },
                                 { "sizeBytes", 64 * kMiB },
                                 { "capabilities", QJsonObject { { "tcg", true } } },
                                 { "parentId", "PCI\\VEN_144D&DEV_A808&SUBSYS_A801144D&REV_00\\4&2d0b3a3c&0&00E8" } };
        StorageDrives::Set(machine, QJsonArray { sas, nvme });
        for (int number : { kSas, kNvme }) {
            HANDLE handle = INVALID_HANDLE_VALUE;
            // A failed assertion leaves SetUp before the push, so handles holds opened drives
            // only. GoogleTest then skips the test body but still runs TearDown, which closes
            // those already open.
            ASSERT_EQ(Platform::OpenDevice("\\\\.\\PhysicalDrive" + std::to_string(number), handle),
                      ErrorCode::Success);
            handles.push_back(handle);
        }
    }
    void TearDown() override
    {
        // Taken by reference because CloseDevice writes the invalid value back into the handle it
        // closes.
        for (HANDLE& handle : handles)
            Platform::CloseDevice(handle);
    }

    TestMachine machine;
    std::vector<HANDLE> handles;
};

} // namespace

TEST_F(WindowsScsiNvmeModelsTest, Details)
{
    StorageDevice sas;
    sas.DevicePath = "\\\\.\\PhysicalDrive0";
    ASSERT_EQ(Platform::GetDeviceDetails(sas), ErrorCode::Success);
    EXPECT_EQ(sas.Transport, ToInt(Transport::Scsi));
    EXPECT_EQ(sas.Size, std::uint64_t(64 * kMiB));

    StorageDevice nvme;
    nvme.DevicePath = "\\\\.\\PhysicalDrive1";
    ASSERT_EQ(Platform::GetDeviceDetails(nvme), ErrorCode::Success);
    EXPECT_EQ(nvme.Transport, ToInt(Transport::Nvme));
    EXPECT_EQ(nvme.Manufacturer, "Samsung Electronics Co Ltd");
    // 64 MiB in 512-byte sectors makes 131072.
    EXPECT_EQ(nvme.Sectors, std::uint64_t(64 * kMiB / 512));
}

TEST_F(WindowsScsiNvmeModelsTest, ScsiInquiryCapacityAndSense)
{
    // The same three commands run without and with FlagExtended, and both request forms must give
    // the same answers.
    for (bool extended : { false, true }) {
        // Bytes 3 and 4 hold the allocation length, high byte first: 0x0060 is 96, the size of
        // data. Change one and the other has to follow.
        const std::uint8_t inquiry[6] = { 0x12, 0x00, 0x00, 0x00, 0x60, 0x00 };
        std::vector<std::uint8_t> data(96, 0);
        Scsi::Command command;
        command.handle = handles[0];
        command.cdb = inquiry;
        command.cdbLength = sizeof(inquiry);
        command.SetDataIn(data.data(), static_cast<std::uint32_t>(data.size()));
        if (extended)
            command.flags |= Scsi::Command::FlagExtended;
        ASSERT_EQ(Platform::Passthrough(command), ErrorCode::Success) << extended;
        EXPECT_EQ(Text(data, 8, 8), "SEAGATE") << extended;
        EXPECT_EQ(Text(data, 16, 16), "Test SAS Disk") << extended;

        // READ CAPACITY (16), SBC-4 5.20.
        const std::uint8_t capacity[16] = { 0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0 };
        std::vector<std::uint8_t> answer(32, 0);
        Scsi::Command read;
        read.handle = handles[0];
        read.cdb = capacity;
        read.cdbLength = sizeof(capacity);
        read.SetDataIn(answer.data(), static_cast<std::uint32_t>(answer.size()));
        if (extended)
            read.flags |= Scsi::Command::FlagExtended;
        ASSERT_EQ(Platform::Passthrough(read), ErrorCode::Success) << extended;
        // The address is big-endian, so each step shifts the earlier bytes up. The reply names the
        // last block, not the count: 131072 blocks give 131071.
        std::uint64_t lastLba = 0;
        for (int i = 0; i < 8; ++i)
            lastLba = lastLba << 8 | answer[i];
        EXPECT_EQ(lastLba, std::uint64_t(64 * kMiB / 512 - 1)) << extended;

        // INQUIRY with EVPD clear and a page code: invalid field in CDB.
        const std::uint8_t bad[6] = { 0x12, 0x00, 0x80, 0x00, 0x60, 0x00 };
        Scsi::Command wrong;
        wrong.handle = handles[0];
        wrong.cdb = bad;
        wrong.cdbLength = sizeof(bad);
        wrong.SetDataIn(data.data(), static_cast<std::uint32_t>(data.size()));
        if (extended)
            wrong.flags |= Scsi::Command::FlagExtended;
        EXPECT_EQ(Platform::Passthrough(wrong), ErrorCode::InvalidParameter) << extended;
        // The failed call must still hand back the drive's own verdict in the command: sense data,
        // and status 0x02, which is CHECK CONDITION.
        EXPECT_GT(wrong.senseLength, 0) << extended;
        EXPECT_EQ(wrong.status, 0x02) << extended;
    }
}

TEST_F(WindowsScsiNvmeModelsTest, NvmeIdentifyLogsAndFeatures)
{
    std::vector<std::uint8_t> controller(4096, 0);
    Nvme::Command identify;
    identify.handle = handles[1];
    identify.code = Nvme::Command::Identify;
    // Selects the controller structure, which is 4096 bytes long, rather than a namespace.
    identify.cdw10 = 1;
    identify.data = controller.data();
    identify.dataLength = static_cast<std::uint32_t>(controller.size());
    ASSERT_EQ(Platform::Passthrough(identify), ErrorCode::Success);
    // NVMe base 2.0 figure 275: serial number at bytes 23:04, model at 63:24.
    EXPECT_EQ(Text(controller, 4, 20), "NVME0001");
    EXPECT_EQ(Text(controller, 24, 40), "Test NVMe SSD");

    std::vector<std::uint8_t> smart(512, 0xEE);
    Nvme::Command log;
    log.handle = handles[1];
    log.code = Nvme::Command::GetLogPage;
    log.nsid = 0xFFFFFFFF;
    // The low byte picks the SMART log. The upper half is the length in dwords, counted from zero:
    // 512 / 4 - 1 is 127, so the word becomes 0x007F0002.
    log.cdw10 = 0x02 | (std::uint32_t(512 / 4 - 1) << 16);
    log.data = smart.data();
    log.dataLength = static_cast<std::uint32_t>(smart.size());
    ASSERT_EQ(Platform::Passthrough(log), ErrorCode::Success);
    // Composite temperature in kelvin at bytes 2:1.
    EXPECT_GT(smart[1] | smart[2] << 8, 273);

    Nvme::Command features;
    features.handle = handles[1];
    features.code = Nvme::Command::GetFeatures;
    // Feature 0x04 is the temperature threshold. It comes back in the command result, so no data
    // buffer is set, and 343 kelvin is about 70 degrees Celsius.
    features.cdw10 = 0x04;
    ASSERT_EQ(Platform::Passthrough(features), ErrorCode::Success);
    EXPECT_EQ(features.result & 0xFFFF, 343u);
}

TEST_F(WindowsScsiNvmeModelsTest, NvmeProtocolCommands)
{
    Nvme::Command selfTest;
    selfTest.handle = handles[1];
    selfTest.code = Nvme::Command::DeviceSelfTest;
    selfTest.timeout = 10000;
    selfTest.nsid = 0xFFFFFFFF;
    // Code 1 starts the short self-test, and the namespace id above addresses all namespaces.
    selfTest.cdw10 = 0x1;
    EXPECT_EQ(Platform::Passthrough(selfTest), ErrorCode::Success);

    std::vector<std::uint8_t> ranges(16, 0);
    // One 16-byte range: attributes in bytes 0 to 3, block count in 4 to 7, start block in 8 to
    // 15, little-endian. This one covers 8 blocks from block 0.
    ranges[4] = 8;
    Nvme::Command trim;
    trim.handle = handles[1];
    trim.code = Nvme::Command::DatasetManagement;
    trim.timeout = 10000;
    trim.nsid = 1;
    // Bit 2 asks for the ranges to be deallocated.
    trim.cdw11 = 0x4;
    trim.data = ranges.data();
    trim.dataLength = static_cast<std::uint32_t>(ranges.size());
    EXPECT_EQ(Platform::Passthrough(trim), ErrorCode::Success);

    // A namespace that does not exist is the drive's error, not the transport's.
    Nvme::Command format;
    format.handle = handles[1];
    format.code = Nvme::Command::FormatNvm;
    format.timeout = 300000;
    format.nsid = 77;
    EXPECT_NE(Platform::Passthrough(format), ErrorCode::Success);
}

TEST_F(WindowsScsiNvmeModelsTest, NvmeSecurityProtocolList)
{
    // Security protocol 0 (SPC-5 7.7.1): the supported protocol list, whatever its length.
    std::vector<std::uint8_t> list(600, 0xEE);
    Nvme::Command receive;
    receive.handle = handles[1];
    receive.code = Nvme::Command::SecurityReceive;
    receive.data = list.data();
    receive.dataLength = static_cast<std::uint32_t>(list.size());
    ASSERT_EQ(Platform::Passthrough(receive), ErrorCode::Success);
    // The list length is big-endian in bytes 6 and 7, and the protocols start at byte 8. Both
    // bounds are asserted before list[8] is looked at.
    const std::size_t count = std::size_t(list[6]) << 8 | list[7];
    ASSERT_GE(count, 1u);
    ASSERT_LE(count, list.size() - 8);
    EXPECT_EQ(list[8], 0x00);
}
