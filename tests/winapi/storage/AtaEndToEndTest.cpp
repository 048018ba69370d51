#include "StorageTestDrives.h"

#include "StorageTestSupport.h"

#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/NtDdScsi.h"
#include "winapi/storage/SatTranslation.h"
#include "winapi/storage/StorageErrors.h"
#include "winapi/storage/WinIoCtl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

// An emulated ATA drive driven through the raw Windows calls only, as the device layer drives it.
namespace {

using StorageTestSupport::kDriveBytes;
constexpr std::uint8_t kIdentify = 0xEC;
constexpr std::uint8_t kSetPassword = 0xF1;
constexpr std::uint8_t kErasePrepare = 0xF3;
constexpr std::uint8_t kEraseUnit = 0xF4;
constexpr std::uint8_t kStatusErr = 0x01;
constexpr std::uint8_t kErrorAbort = 0x04;

QJsonObject AtaEntry()
{
    return QJsonObject {
        { "number", 0 },
        { "personality", "ata" },
        { "bus", "sata" },
        { "model", "E2E Test SSD" },
        { "serial", "E2E0001" },
        { "firmware", "1.23" },
        { "sizeBytes", kDriveBytes },
        { "capabilities",
          QJsonObject { { "security", QJsonObject { { "supported", true }, { "eraseMinutes", 1 } } } } },
    };
}

struct AtaResult {
    bool called = false;
    std::uint8_t status = 0;
    std::uint8_t error = 0;
};

// One ATA_PASS_THROUGH_DIRECT with a 28-bit task file.
AtaResult SendAta(HANDLE h, std::uint8_t command, USHORT direction, std::uint8_t* data, DWORD length)
{
    ATA_PASS_THROUGH_DIRECT apt {};
    apt.Length = sizeof(apt);
    apt.AtaFlags = ATA_FLAGS_DRDY_REQUIRED | direction;
    apt.DataTransferLength = length;
    apt.DataBuffer = data;
    apt.TimeOutValue = 108000;
    apt.CurrentTaskFile[1] = length ? 1 : 0;
    apt.CurrentTaskFile[5] = 0xA0;
    apt.CurrentTaskFile[6] = command;
    DWORD returned = 0;
    AtaResult result;
    result.called
        = DeviceIoControl(h, IOCTL_ATA_PASS_THROUGH_DIRECT, &apt, sizeof(apt), &apt, sizeof(apt), &returned, nullptr);
    result.status = apt.CurrentTaskFile[6];
    result.error = apt.CurrentTaskFile[0];
    return result;
}

std::array<std::uint16_t, 256> Identify(HANDLE h)
{
    std::array<std::uint16_t, 256> words {};
    const AtaResult r = SendAta(h, kIdentify, ATA_FLAGS_DATA_IN, reinterpret_cast<std::uint8_t*>(words.data()), 512);
    EXPECT_TRUE(r.called) << GetLastError();
    EXPECT_FALSE(r.status & kStatusErr);
    return words;
}

std::string IdentifyText(const std::array<std::uint16_t, 256>& words, int first, int count)
{
    std::string text;
    for (int i = first; i < first + count; ++i) {
        text.push_back(static_cast<char>(words[i] >> 8));
        text.push_back(static_cast<char>(words[i] & 0xFF));
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::vector<std::uint8_t> PasswordBlock(const char* password)
{
    std::vector<std::uint8_t> block(512, 0);
    std::memcpy(block.data() + 2, password, std::strlen(password));
    return block;
}

class AtaEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDrives(machine, QJsonArray { AtaEntry() }, 1000.0);
        drive = CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING,
                            FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH | FILE_ATTRIBUTE_DEVICE, nullptr);
        ASSERT_NE(drive, INVALID_HANDLE_VALUE) << GetLastError();
    }
    void TearDown() override
    {
        if (drive != INVALID_HANDLE_VALUE)
            CloseHandle(drive);
    }

    TestMachine machine;
    HANDLE drive = INVALID_HANDLE_VALUE;
};

} // namespace

TEST_F(AtaEndToEndTest, SecurityEraseThroughThePassThroughErasesTheMedium)
{
    std::vector<std::uint8_t> pattern(64 * 1024);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<std::uint8_t>(0x5A ^ i);
    for (std::uint64_t offset : { std::uint64_t(0), std::uint64_t(kDriveBytes - pattern.size()) }) {
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD>(offset);
        DWORD done = 0;
        ASSERT_TRUE(WriteFile(drive, pattern.data(), static_cast<DWORD>(pattern.size()), &done, &at)) << GetLastError();
    }

    auto words = Identify(drive);
    EXPECT_EQ(IdentifyText(words, 27, 20), "E2E Test SSD");
    EXPECT_EQ(IdentifyText(words, 10, 10), "E2E0001");
    EXPECT_EQ(words[255] & 0xFF, 0xA5);
    EXPECT_TRUE(words[128] & 0x0001) << "security supported";
    EXPECT_FALSE(words[128] & 0x0002) << "security not yet enabled";

    // ERASE UNIT without ERASE PREPARE just before it is aborted.
    auto block = PasswordBlock("letmein");
    AtaResult r = SendAta(drive, kSetPassword, ATA_FLAGS_DATA_OUT, block.data(), 512);
    ASSERT_TRUE(r.called);
    EXPECT_FALSE(r.status & kStatusErr);
    EXPECT_TRUE(Identify(drive)[128] & 0x0002) << "security enabled";
    block = PasswordBlock("letmein");
    r = SendAta(drive, kEraseUnit, ATA_FLAGS_DATA_OUT, block.data(), 512);
    ASSERT_TRUE(r.called);
    EXPECT_TRUE(r.status & kStatusErr);
    EXPECT_TRUE(r.error & kErrorAbort);

    r = SendAta(drive, kErasePrepare, 0, nullptr, 0);
    ASSERT_TRUE(r.called);
    EXPECT_FALSE(r.status & kStatusErr);
    block = PasswordBlock("letmein");
    r = SendAta(drive, kEraseUnit, ATA_FLAGS_DATA_OUT, block.data(), 512);
    ASSERT_TRUE(r.called) << GetLastError();
    EXPECT_FALSE(r.status & kStatusErr) << std::hex << int(r.status) << " " << int(r.error);
    words = Identify(drive);
    EXPECT_FALSE(words[128] & 0x0002) << "erase disables security";

    for (std::uint64_t offset : { std::uint64_t(0), std::uint64_t(kDriveBytes - pattern.size()) }) {
        std::vector<std::uint8_t> back(pattern.size(), 0xFF);
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD>(offset);
        DWORD done = 0;
        ASSERT_TRUE(ReadFile(drive, back.data(), static_cast<DWORD>(back.size()), &done, &at)) << GetLastError();
        EXPECT_TRUE(std::all_of(back.begin(), back.end(),
                                [](std::uint8_t b) {
                                    return b == 0;
                                }))
            << "at " << offset;
    }
}

TEST_F(AtaEndToEndTest, DescriptorsOfAnAtaDrive)
{
    STORAGE_PROPERTY_QUERY query {};
    query.PropertyId = StorageDeviceProperty;
    std::vector<std::uint8_t> out(1000, 0);
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(drive, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), out.data(), 1000, &returned,
                                nullptr));
    const auto* d = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(out.data());
    EXPECT_EQ(d->BusType, BusTypeSata);
    EXPECT_EQ(d->VendorIdOffset, 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + d->ProductIdOffset), "E2E Test SSD");
    EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + d->ProductRevisionOffset), "1.23");
    std::uint8_t geometry[40] = {};
    ASSERT_TRUE(DeviceIoControl(drive, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, geometry, 40, &returned, nullptr));
    EXPECT_EQ(reinterpret_cast<const DISK_GEOMETRY_EX*>(geometry)->DiskSize.QuadPart, kDriveBytes);
}

TEST_F(AtaEndToEndTest, SatDriveAnswersIdentifyThroughScsiWithRegistersInTheSense)
{
    QJsonObject sat = AtaEntry();
    sat.insert("personality", "sat");
    sat.insert("bus", "sas");
    for (const char* format : { "descriptor", "fixed" }) {
        sat.insert("sat", QJsonObject { { "senseFormat", format } });
        CloseHandle(drive);
        SetDrives(machine, QJsonArray { sat });
        drive = CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(drive, INVALID_HANDLE_VALUE);

        std::array<std::uint16_t, 256> words {};
        emu::AtaTaskFile taskFile;
        taskFile.command = kIdentify;
        taskFile.count = 1;
        const auto cdb = winapi::storage::Sat::BuildAtaPassThrough16(taskFile, false, false, emu::DataDirection::In);
        std::vector<std::uint8_t> raw(160, 0);
        auto* ex = reinterpret_cast<SCSI_PASS_THROUGH_DIRECT_EX*>(raw.data());
        ex->Length = sizeof(SCSI_PASS_THROUGH_DIRECT_EX);
        ex->CdbLength = 16;
        std::memcpy(raw.data() + 56, cdb.data(), 16);
        ex->StorAddressLength = 16;
        ex->StorAddressOffset = 63 + 16;
        raw[ex->StorAddressOffset] = STOR_ADDRESS_TYPE_BTL8;
        raw[ex->StorAddressOffset + 4] = 4;
        ex->SenseInfoOffset = 79 + 16;
        ex->SenseInfoLength = 64;
        ex->DataDirection = SCSI_IOCTL_DATA_IN;
        ex->DataInBuffer = words.data();
        ex->DataInTransferLength = 512;
        ex->TimeOutValue = 5;
        DWORD returned = 0;
        ASSERT_TRUE(DeviceIoControl(drive, IOCTL_SCSI_PASS_THROUGH_DIRECT_EX, raw.data(), 160, raw.data(), 160,
                                    &returned, nullptr))
            << format << " " << GetLastError();
        EXPECT_EQ(IdentifyText(words, 27, 20), "E2E Test SSD") << format;
        EXPECT_EQ(ex->ScsiStatus, 2) << format;
        const auto registers
            = winapi::storage::Sat::DecodeAtaStatusReturn({ raw.data() + ex->SenseInfoOffset, ex->SenseInfoLength });
        ASSERT_TRUE(registers.has_value()) << format;
        EXPECT_TRUE(registers->status & 0x40) << format;
        EXPECT_FALSE(registers->status & kStatusErr) << format;

        STORAGE_PROPERTY_QUERY query {};
        query.PropertyId = StorageDeviceProperty;
        std::vector<std::uint8_t> out(1000, 0);
        ASSERT_TRUE(DeviceIoControl(drive, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), out.data(), 1000,
                                    &returned, nullptr));
        const auto* d = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(out.data());
        EXPECT_EQ(d->BusType, BusTypeSas);
        EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + d->VendorIdOffset), "ATA     ");
    }
}

TEST_F(AtaEndToEndTest, InjectedFaultsReachTheCallerAsWindowsErrors)
{
    QJsonObject entry = AtaEntry();
    entry.insert("faults",
                 QJsonObject {
                     { "readErrors", QJsonArray { 100 } },
                     { "failCommands", QJsonArray { QJsonObject { { "code", 0xB0 }, { "failure", "timeout" } } } },
                     { "removeDuring", QJsonObject { { "operation", "security-erase" }, { "atProgress", 0.5 } } },
                 });
    CloseHandle(drive);
    SetDrives(machine, QJsonArray { entry }, 1000.0);
    drive = CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(drive, INVALID_HANDLE_VALUE);

    std::vector<std::uint8_t> buffer(4096);
    OVERLAPPED at {};
    at.Offset = 96 * 512;
    DWORD done = 0;
    EXPECT_FALSE(ReadFile(drive, buffer.data(), 4096, &done, &at));
    EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);

    std::uint8_t smart[512] = {};
    const AtaResult timedOut = SendAta(drive, 0xB0, ATA_FLAGS_DATA_IN, smart, 512);
    EXPECT_FALSE(timedOut.called);
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);

    auto block = PasswordBlock("pw");
    ASSERT_TRUE(SendAta(drive, kSetPassword, ATA_FLAGS_DATA_OUT, block.data(), 512).called);
    ASSERT_TRUE(SendAta(drive, kErasePrepare, 0, nullptr, 0).called);
    block = PasswordBlock("pw");
    EXPECT_FALSE(SendAta(drive, kEraseUnit, ATA_FLAGS_DATA_OUT, block.data(), 512).called);
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    // Pulled out mid-erase: the open handle fails and the drive is gone from the enumeration.
    EXPECT_FALSE(ReadFile(drive, buffer.data(), 512, &done, &at));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}
