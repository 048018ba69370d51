#include "StorageTestDrives.h"

#include "support/PartitionTables.h"

#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/storage/DriveLayout.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/StorageErrors.h"
#include "winapi/storage/VolumeApi.h"
#include "winapi/storage/WinIoCtl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

QJsonObject Disk(int number, const QJsonArray& partitions = {})
{
    return QJsonObject {
        { "number", number },
        { "personality", "ata" },
        { "bus", "sata" },
        { "model", "Layout" },
        { "serial", "L" + QString::number(number) },
        { "firmware", "1" },
        { "sizeBytes", 64 * kMiB },
        { "partitions", partitions },
    };
}

HANDLE Open(int number, DWORD access = 0)
{
    const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(number);
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The layout of the drive, or the error of the call (0 on success).
DWORD Layout(int number, std::vector<std::uint64_t>& buffer, DWORD bytes = 4096)
{
    buffer.assign(bytes / 8 + 1, 0);
    const HANDLE drive = Open(number);
    DWORD returned = 0;
    const BOOL ok
        = DeviceIoControl(drive, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.data(), bytes, &returned, nullptr);
    const DWORD error = ok ? 0 : GetLastError();
    CloseHandle(drive);
    return error;
}

const DRIVE_LAYOUT_INFORMATION_EX& View(const std::vector<std::uint64_t>& buffer)
{
    return *reinterpret_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(buffer.data());
}

class LayoutMachine : public ::testing::Test {
protected:
    TestMachine machine;
};

} // namespace

TEST_F(LayoutMachine, MediaCheckFailsForAnEmptyReader)
{
    QJsonObject reader = Disk(1);
    reader.insert("medium", false);
    SetDrives(machine, QJsonArray { Disk(0), reader });
    for (int number : { 0, 1 }) {
        const HANDLE drive = Open(number);
        ASSERT_NE(drive, INVALID_HANDLE_VALUE);
        DWORD returned = 0;
        const BOOL ok = DeviceIoControl(drive, IOCTL_STORAGE_CHECK_VERIFY2, nullptr, 0, nullptr, 0, &returned, nullptr);
        EXPECT_EQ(ok, number == 0 ? TRUE : FALSE);
        if (number == 1)
            EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
        CloseHandle(drive);
    }
}

TEST_F(LayoutMachine, LayoutIsDecodedFromTheSectors)
{
    SetDrives(machine, QJsonArray { Disk(0), Disk(1), Disk(2), Disk(3) });
    ASSERT_EQ(PartitionTables::Write(1,
                                     "label: dos\nlabel-id: 0xcafe0001\n"
                                     "start=2048, size=4096, type=7, bootable\nstart=8192, size=4096, type=27\n")
                  .toStdString(),
              "");
    ASSERT_EQ(PartitionTables::Write(2,
                                     "label: gpt\nlabel-id: 11223344-5566-7788-99AA-BBCCDDEEFF00\nfirst-lba: 34\n"
                                     "start=2048, size=4096, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B, "
                                     "name=\"EFI\"\nstart=6144, size=8192\n")
                  .toStdString(),
              "");
    QByteArray many = "label: gpt\n";
    for (int i = 0; i < 29; ++i)
        many += "size=2048\n";
    ASSERT_EQ(PartitionTables::Write(3, many).toStdString(), "");

    std::vector<std::uint64_t> buffer;
    ASSERT_EQ(Layout(0, buffer), 0u);
    EXPECT_EQ(View(buffer).PartitionStyle, DWORD(PARTITION_STYLE_RAW));
    EXPECT_EQ(View(buffer).PartitionCount, 0u);

    // MBR: the four primary slots, the unused ones with type 0.
    ASSERT_EQ(Layout(1, buffer), 0u);
    const auto& mbr = View(buffer);
    EXPECT_EQ(mbr.PartitionStyle, DWORD(PARTITION_STYLE_MBR));
    EXPECT_EQ(mbr.Mbr.Signature, 0xcafe0001u);
    ASSERT_EQ(mbr.PartitionCount, 4u);
    EXPECT_EQ(mbr.PartitionEntry[0].Mbr.PartitionType, 0x07);
    EXPECT_TRUE(mbr.PartitionEntry[0].Mbr.BootIndicator);
    EXPECT_EQ(mbr.PartitionEntry[0].StartingOffset.QuadPart, 2048 * 512);
    EXPECT_EQ(mbr.PartitionEntry[1].Mbr.PartitionType, 0x27);
    EXPECT_EQ(mbr.PartitionEntry[1].PartitionLength.QuadPart, 4096 * 512);
    EXPECT_EQ(mbr.PartitionEntry[2].Mbr.PartitionType, 0);
    EXPECT_EQ(mbr.PartitionEntry[3].Mbr.PartitionType, 0);
    EXPECT_NE(std::memcmp(&mbr.PartitionEntry[0].Mbr.PartitionId, &mbr.PartitionEntry[1].Mbr.PartitionId, 16), 0);

    // GPT: used entries only, with the disk's GUID and the usable area.
    ASSERT_EQ(Layout(2, buffer), 0u);
    const auto& gpt = View(buffer);
    EXPECT_EQ(gpt.PartitionStyle, DWORD(PARTITION_STYLE_GPT));
    ASSERT_EQ(gpt.PartitionCount, 2u);
    EXPECT_EQ(gpt.Gpt.DiskId.Data1, 0x11223344u);
    EXPECT_EQ(gpt.Gpt.DiskId.Data4[7], 0x00);
    EXPECT_EQ(gpt.Gpt.MaxPartitionCount, 128u);
    EXPECT_EQ(gpt.Gpt.StartingUsableOffset.QuadPart, 34 * 512);
    EXPECT_EQ(gpt.PartitionEntry[0].Gpt.PartitionType.Data1, 0xC12A7328u);
    EXPECT_EQ(gpt.PartitionEntry[0].Gpt.Name[0], u'E');
    EXPECT_EQ(gpt.PartitionEntry[1].StartingOffset.QuadPart, 6144 * 512);
    EXPECT_EQ(gpt.PartitionEntry[1].PartitionNumber, 2u);

    // A damaged primary header: the backup at the end of the disk answers.
    {
        const HANDLE drive = Open(2, GENERIC_READ | GENERIC_WRITE);
        std::vector<char> sector(512, 0);
        OVERLAPPED at {};
        at.Offset = 512;
        DWORD done = 0;
        ASSERT_TRUE(WriteFile(drive, sector.data(), 512, &done, &at));
        CloseHandle(drive);
    }
    ASSERT_EQ(Layout(2, buffer), 0u);
    EXPECT_EQ(View(buffer).PartitionCount, 2u);

    // 29 entries do not fit the 4096 bytes that hold 28.
    EXPECT_EQ(Layout(3, buffer), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(Layout(3, buffer, 48 + 29 * 144), 0u);
    EXPECT_EQ(View(buffer).PartitionCount, 29u);
}

TEST_F(LayoutMachine, WideVolumeCalls)
{
    SetDrives(machine,
              QJsonArray { Disk(0,
                                QJsonArray {
                                    QJsonObject { { "offset", kMiB },
                                                  { "length", 8 * kMiB },
                                                  { "volumeGuid", "{aaaaaaaa-0000-4000-8000-000000000001}" },
                                                  { "letters", QJsonArray { "E" } },
                                                  { "mountFolders", QJsonArray { "C:\\mnt\\e\\" } },
                                                  { "label", "Daten" },
                                                  { "fileSystem", "FAT32" } },
                                    QJsonObject { { "offset", 9 * kMiB },
                                                  { "length", 8 * kMiB },
                                                  { "volumeGuid", "{aaaaaaaa-0000-4000-8000-000000000002}" },
                                                  { "fileSystem", "RAW" } },
                                }) });
    std::vector<std::wstring> names;
    WCHAR name[MAX_PATH];
    const HANDLE search = FindFirstVolumeW(name, MAX_PATH);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do
        names.emplace_back(name);
    while (FindNextVolumeW(search, name, MAX_PATH));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindVolumeClose(search));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], L"\\\\?\\Volume{aaaaaaaa-0000-4000-8000-000000000001}\\");

    WCHAR label[261] = {};
    WCHAR fileSystem[261] = {};
    ASSERT_TRUE(GetVolumeInformationW(names[0].c_str(), label, 261, nullptr, nullptr, nullptr, fileSystem, 261));
    EXPECT_EQ(std::wstring(label), L"Daten");
    EXPECT_EQ(std::wstring(fileSystem), L"FAT32");
    ASSERT_TRUE(GetVolumeInformationW(L"E:\\", label, 261, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(GetVolumeInformationW(L"E:\\", label, 3, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_LENGTH));
    EXPECT_FALSE(GetVolumeInformationW(names[1].c_str(), label, 261, nullptr, nullptr, nullptr, fileSystem, 261));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_UNRECOGNIZED_VOLUME));

    // Letters first, then folders, each NUL-terminated, then one more NUL.
    WCHAR paths[64];
    DWORD length = 0;
    ASSERT_TRUE(GetVolumePathNamesForVolumeNameW(names[0].c_str(), paths, 64, &length));
    EXPECT_EQ(std::wstring(paths, length), std::wstring(L"E:\\\0C:\\mnt\\e\\\0\0", 15));
    EXPECT_FALSE(GetVolumePathNamesForVolumeNameW(names[0].c_str(), paths, 4, &length));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
    EXPECT_EQ(length, 15u);

    ASSERT_TRUE(DeleteVolumeMountPointW(L"E:\\"));
    EXPECT_FALSE(DeleteVolumeMountPointW(L"E:\\"));
    ASSERT_TRUE(GetVolumePathNamesForVolumeNameW(names[0].c_str(), paths, 64, &length));
    EXPECT_EQ(std::wstring(paths, length), std::wstring(L"C:\\mnt\\e\\\0\0", 11));
}
