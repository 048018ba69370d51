/*
 * Checks how storage IOCTLs are translated into NVMe commands, and how replies travel back, by
 * attaching a fake drive backend that remembers the last command it was given. The fixture keeps a
 * shared pointer to that backend: a test presets the reply there, issues an IOCTL on the drive's
 * handle, then inspects both the recorded command and the returned buffer. Property queries and
 * protocol commands are covered separately because they report a failed NVMe status in different
 * ways. Preset replies stay in force until they are changed, so tests set them again before the
 * calls that depend on them.
 */
#include "StorageTestDrives.h"

#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/storage/DriveBackend.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/StorageMachine.h"
#include "winapi/storage/WinIoCtl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The NVMe paths of the storage calls, against a recording controller: which admin command
// each request becomes and where the answer lands in the caller's structures.
namespace {

// Stands in for the drive behind the handle. The dw0 and status fields are inputs set by a test;
// last, admin, direction and sent are overwritten by every NVMe command, so they must be checked
// before the next one.
class RecordingNvme : public winapi::storage::DriveBackend {
public:
    bool Present() const override { return true; }
    std::uint64_t CapacityBytes() const override { return 1 << 20; }
    std::uint32_t LogicalSectorSize() const override { return 512; }
    std::uint32_t PhysicalSectorSize() const override { return 512; }
    emu::IoResult Read(std::uint64_t, std::span<std::uint8_t>) override { return {}; }
    emu::IoResult Write(std::uint64_t, std::span<const std::uint8_t>) override { return {}; }
    emu::AtaReply ExecuteAta(const emu::AtaTaskFile&, bool, bool, emu::DataDirection, std::span<std::uint8_t>,
                             std::uint32_t) override
    {
        // ATA and SCSI requests are turned away without being recorded, so a request sent down the
        // wrong path cannot look like an NVMe command.
        return { emu::Transport::Refused, {}, 0 };
    }
    emu::ScsiReply ExecuteScsi(std::span<const std::uint8_t>, emu::DataDirection, std::span<std::uint8_t>,
                               std::uint32_t) override
    {
        return { emu::Transport::Refused, 0, {}, 0 };
    }
    emu::NvmeReply ExecuteNvme(const emu::NvmeCommand& command, bool isAdmin, emu::DataDirection dir,
                               std::span<std::uint8_t> data, std::uint32_t) override
    {
        last = command;
        admin = isAdmin;
        direction = dir;
        // Copied before the loop below overwrites the buffer, so this holds what the caller passed
        // in.
        sent.assign(data.begin(), data.end());
        // Fills the buffer only for transfers from the device. The bytes run from 0xC0 to 0xCF and
        // start over every 16, so a reply that is shifted or cut short can be noticed.
        for (std::size_t i = 0; i < data.size() && dir == emu::DataDirection::In; ++i)
            data[i] = static_cast<std::uint8_t>(0xC0 + i % 16);
        // Transport reports delivery even when the preset status is an error: the command reached
        // the controller, and the controller refused it.
        return { emu::Transport::Delivered, dw0, status, data.size() };
    }
    bool Reset() override { return true; }

    emu::NvmeCommand last;
    bool admin = false;
    emu::DataDirection direction = emu::DataDirection::None;
    std::vector<std::uint8_t> sent;
    std::uint32_t dw0 = 0;
    std::uint16_t status = 0;
};

class NvmeIoctlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts with no configured drives, so the one attached by hand below is the only one a
        // test deals with.
        SetDrives(machine, QJsonArray {});
        auto drive = std::make_shared<winapi::storage::Drive>();
        drive->spec.number = 5;
        // Shared with the fixture, which is how a test presets replies and reads the recorded
        // command after the drive has been attached.
        drive->backend = nvme;
        drive->nvme = true;
        drive->busType = BusTypeNvme;
        drive->productId = "Recording NVMe";
        drive->instanceId = "SCSI\\DISK&VEN_NVME&PROD_RECORDING\\5&1&0&000000";
        drive->parentId = "PCI\\VEN_1234&DEV_5678\\4&1&0&0010";
        // Has to come before CreateFileA, which finds the drive by the number set above.
        ASSERT_TRUE(winapi::storage::StorageMachine::Current()->AttachDrive(drive));
        handle = CreateFileA("\\\\.\\PhysicalDrive5", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    }
    void TearDown() override { CloseHandle(handle); }

    // A protocol-specific query laid out as the device layer lays it: header, 40-byte block, data.
    std::vector<std::uint8_t> Query(STORAGE_PROPERTY_ID property, DWORD dataType, DWORD value, DWORD sub, DWORD sub2,
                                    DWORD sub3, DWORD sub4, DWORD dataLength, BOOL& ok)
    {
        std::vector<std::uint8_t> buffer(48 + dataLength, 0);
        auto* query = reinterpret_cast<STORAGE_PROPERTY_QUERY*>(buffer.data());
        query->PropertyId = property;
        query->QueryType = PropertyStandardQuery;
        auto* specific = reinterpret_cast<STORAGE_PROTOCOL_SPECIFIC_DATA*>(buffer.data() + 8);
        specific->ProtocolType = ProtocolTypeNvme;
        specific->DataType = dataType;
        specific->ProtocolDataRequestValue = value;
        specific->ProtocolDataRequestSubValue = sub;
        specific->ProtocolDataRequestSubValue2 = sub2;
        specific->ProtocolDataRequestSubValue3 = sub3;
        specific->ProtocolDataRequestSubValue4 = sub4;
        specific->ProtocolDataOffset = sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA);
        specific->ProtocolDataLength = dataLength;
        DWORD returned = 0;
        ok = DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, buffer.data(), static_cast<DWORD>(buffer.size()),
                             buffer.data(), static_cast<DWORD>(buffer.size()), &returned, nullptr);
        // Returns the whole buffer including the 48 bytes in front of the data, because the tests
        // also check the descriptor fields there.
        return buffer;
    }

    TestMachine machine;
    std::shared_ptr<RecordingNvme> nvme = std::make_shared<RecordingNvme>();
    HANDLE handle = INVALID_HANDLE_VALUE;
};

} // namespace

TEST_F(NvmeIoctlTest, ProtocolSpecificQueriesBecomeAdminCommands)
{
    // The first fields are the query as the caller writes it; those from opcode on are the command
    // the controller must receive.
    struct Case {
        const char* name;
        STORAGE_PROPERTY_ID property;
        DWORD dataType;
        DWORD value, sub, sub2, sub3, sub4;
        DWORD dataLength;
        std::uint8_t opcode;
        std::uint32_t nsid, cdw10, cdw11, cdw12, cdw13;
    };
    // Identify puts the value in the low part of CDW10, sub-value 3 in its upper half, sub-value 2
    // in CDW11 and the sub-value in the namespace ID: controller 7 gives 0x00070000. Log pages
    // carry a zero-based count of 32-bit words in the upper half: 512 / 4 - 1 is 0x7F, and 564 / 4
    // - 1 is 0x8C. Sub-value 4 of 1 sets bit 15, hence 0x008C8006, while the offset halves go to
    // CDW12 and CDW13.
    const Case cases[] = {
        { "identify controller", StorageAdapterProtocolSpecificProperty, NVMeDataTypeIdentify, 1, 0, 0, 0, 0, 4096,
          0x06, 0, 1, 0, 0, 0 },
        { "identify namespace 1, controller 7", StorageAdapterProtocolSpecificProperty, NVMeDataTypeIdentify, 0, 1,
          0x22, 7, 0, 4096, 0x06, 1, 0x00070000, 0x22, 0, 0 },
        { "SMART log page", StorageDeviceProtocolSpecificProperty, NVMeDataTypeLogPage, 2, 0, 0, 0, 0, 512, 0x02,
          0xFFFFFFFF, 0x007F0002, 0, 0, 0 },
        { "self-test log at an offset", StorageDeviceProtocolSpecificProperty, NVMeDataTypeLogPage, 6, 64, 1, 0, 1, 564,
          0x02, 0xFFFFFFFF, 0x008C8006, 0, 64, 1 },
        { "get features temperature threshold", StorageDeviceProtocolSpecificProperty, NVMeDataTypeFeature, 4, 0x10, 0,
          0, 0, 0, 0x0A, 0, 4, 0x10, 0, 0 },
    };
    for (const Case& c : cases) {
        // An arbitrary marker that has to come back as FixedProtocolReturnData, also for queries
        // that return data.
        nvme->dw0 = 0x155;
        BOOL ok = FALSE;
        const auto buffer = Query(c.property, c.dataType, c.value, c.sub, c.sub2, c.sub3, c.sub4, c.dataLength, ok);
        ASSERT_TRUE(ok) << c.name << " " << GetLastError();
        EXPECT_TRUE(nvme->admin) << c.name;
        EXPECT_EQ(nvme->last.Opcode(), c.opcode) << c.name;
        EXPECT_EQ(nvme->last.Nsid(), c.nsid) << c.name;
        EXPECT_EQ(nvme->last.Cdw(10), c.cdw10) << c.name;
        EXPECT_EQ(nvme->last.Cdw(11), c.cdw11) << c.name;
        EXPECT_EQ(nvme->last.Cdw(12), c.cdw12) << c.name;
        EXPECT_EQ(nvme->last.Cdw(13), c.cdw13) << c.name;
        const auto* descriptor = reinterpret_cast<const STORAGE_PROTOCOL_DATA_DESCRIPTOR*>(buffer.data());
        EXPECT_EQ(descriptor->ProtocolSpecificData.ProtocolDataLength, c.dataLength) << c.name;
        EXPECT_EQ(descriptor->ProtocolSpecificData.FixedProtocolReturnData, 0x155u) << c.name;
        // Get Features here answers through the fixed return value alone and has no data to check.
        if (c.dataLength) {
            // The data offset counts from the protocol-specific block, which itself starts 8 bytes
            // into the buffer.
            EXPECT_EQ(buffer[8 + descriptor->ProtocolSpecificData.ProtocolDataOffset], 0xC0) << c.name;
            // The last byte proves that the full length was transferred: 4096 bytes end in 0xCF,
            // 564 bytes end in 0xC3.
            EXPECT_EQ(buffer.back(), 0xC0 + (c.dataLength - 1) % 16) << c.name;
        }
    }
}

// A property query has no field of its own for an NVMe status, so a refused command makes the
// whole call fail.
TEST_F(NvmeIoctlTest, QueryErrors)
{
    BOOL ok = TRUE;
    nvme->status = 0x0002; // invalid field in command
    Query(StorageAdapterProtocolSpecificProperty, NVMeDataTypeIdentify, 1, 0, 0, 0, 0, 4096, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);
    // Cleared so that the next failure can come only from the unsupported data type.
    nvme->status = 0;
    Query(StorageAdapterProtocolSpecificProperty, 9, 1, 0, 0, 0, 0, 4096, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST_F(NvmeIoctlTest, ProtocolCommandCarriesTheCommandAndAnswersStatus)
{
    // At most one of toDevice and fromDevice may be non-zero, since both would place their data at
    // the same offset.
    struct Case {
        const char* name;
        std::uint8_t opcode;
        DWORD commandSpecific;
        DWORD toDevice;
        DWORD fromDevice;
        std::uint16_t status;
        DWORD returnStatus;
    };
    const Case cases[] = {
        { "format NVM", 0x80, STORAGE_PROTOCOL_SPECIFIC_NVME_ADMIN_COMMAND, 0, 0, 0, STORAGE_PROTOCOL_STATUS_SUCCESS },
        { "sanitize refused with invalid field", 0x84, STORAGE_PROTOCOL_SPECIFIC_NVME_ADMIN_COMMAND, 0, 0, 0x4002,
          STORAGE_PROTOCOL_STATUS_ERROR },
        { "dataset management with ranges", 0x09, STORAGE_PROTOCOL_SPECIFIC_NVME_NVM_COMMAND, 16, 0, 0,
          STORAGE_PROTOCOL_STATUS_SUCCESS },
        { "command with data from the device", 0x14, STORAGE_PROTOCOL_SPECIFIC_NVME_ADMIN_COMMAND, 0, 32, 0,
          STORAGE_PROTOCOL_STATUS_SUCCESS },
    };
    for (const Case& c : cases) {
        // Set on every pass, because the backend outlives the loop and would otherwise repeat the
        // previous case's refusal.
        nvme->status = c.status;
        nvme->dw0 = 0;
        const DWORD dataLength = std::max(c.toDevice, c.fromDevice);
        // The data area follows the 80-byte header and the 64-byte command, at offset 144.
        std::vector<std::uint8_t> buffer(144 + dataLength, 0);
        auto* command = reinterpret_cast<STORAGE_PROTOCOL_COMMAND*>(buffer.data());
        command->Version = STORAGE_PROTOCOL_STRUCTURE_VERSION;
        command->Length = sizeof(STORAGE_PROTOCOL_COMMAND);
        command->ProtocolType = ProtocolTypeNvme;
        command->Flags = STORAGE_PROTOCOL_COMMAND_FLAG_ADAPTER_REQUEST;
        command->CommandLength = STORAGE_PROTOCOL_COMMAND_LENGTH_NVME;
        command->TimeOutValue = 60;
        command->CommandSpecific = c.commandSpecific;
        buffer[80] = c.opcode;
        // Lowest byte of the little-endian namespace ID, 4 bytes into the command; the rest stay
        // zero. CDW10 is set the same way at byte 40.
        buffer[84] = 1;
        buffer[80 + 40] = 0x5A;
        if (c.toDevice) {
            command->DataToDeviceBufferOffset = 144;
            command->DataToDeviceTransferLength = c.toDevice;
            std::memset(buffer.data() + 144, 0x77, c.toDevice);
        }
        if (c.fromDevice) {
            command->DataFromDeviceBufferOffset = 144;
            command->DataFromDeviceTransferLength = c.fromDevice;
        }
        DWORD returned = 0;
        // This call succeeds in all the cases, including the refused sanitize, whose outcome is
        // checked in the structure afterwards.
        ASSERT_TRUE(DeviceIoControl(handle, IOCTL_STORAGE_PROTOCOL_COMMAND, buffer.data(),
                                    static_cast<DWORD>(buffer.size()), buffer.data(), static_cast<DWORD>(buffer.size()),
                                    &returned, nullptr))
            << c.name;
        EXPECT_EQ(nvme->last.Opcode(), c.opcode) << c.name;
        EXPECT_EQ(nvme->last.Nsid(), 1u) << c.name;
        EXPECT_EQ(nvme->last.Cdw(10), 0x5Au) << c.name;
        // Dataset management belongs to the NVM command set, so it must go to an I/O queue and not
        // be flagged as an admin command.
        EXPECT_EQ(nvme->admin, c.commandSpecific == STORAGE_PROTOCOL_SPECIFIC_NVME_ADMIN_COMMAND) << c.name;
        // Also proves that commands without data arrive with an empty buffer.
        EXPECT_EQ(nvme->sent.size(), dataLength) << c.name;
        if (c.toDevice) {
            EXPECT_EQ(nvme->sent[0], 0x77) << c.name;
        }
        EXPECT_EQ(command->ReturnStatus, c.returnStatus) << c.name;
        // The backend's status lacks the lowest bit of the completion field, so the reported code
        // is shifted left by one: 0x4002 becomes 0x8004.
        EXPECT_EQ(command->ErrorCode, std::uint32_t(c.status) << 1) << c.name;
        if (c.fromDevice) {
            EXPECT_EQ(command->DataFromDeviceTransferLength, c.fromDevice) << c.name;
            EXPECT_EQ(buffer[144], 0xC0) << c.name;
        }
    }
}

TEST_F(NvmeIoctlTest, AttachedDriveIsEnumeratedAndNumberClashesAreRefused)
{
    // Same number as the fixture's drive, which must keep its place.
    auto clash = std::make_shared<winapi::storage::Drive>();
    clash->spec.number = 5;
    clash->backend = nvme;
    EXPECT_FALSE(winapi::storage::StorageMachine::Current()->AttachDrive(clash));
    STORAGE_DEVICE_NUMBER number {};
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(handle, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number), &returned,
                                nullptr));
    EXPECT_EQ(number.DeviceNumber, 5u);
    // Exactly one insertion was logged, so the refused attach left no event behind.
    EXPECT_TRUE(machine.Events().filter(QStringLiteral("insert PhysicalDrive5")).size() == 1);
}
