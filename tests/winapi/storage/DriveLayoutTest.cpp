/*
 * Checks the storage calls of the Windows API in two ways: through handles and volume names on a
 * simulated machine, and by running the partition table decoder directly on a byte array. The
 * fixture tests first describe their disks in JSON and hand them to SetDrives; where a table is
 * needed, a text script is then written to the drive, and the layout is read back with an I/O
 * control. The decoder tests skip handles and build table sectors by hand, which allows broken
 * chains of extended boot records. Expected offsets are written as a sector number times 512, so
 * they can be compared with the scripts and slots that produced them.
 */
#include "StorageTestDrives.h"

#include "StorageTestSupport.h"

#include "support/PartitionTables.h"

#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/storage/DriveLayout.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/StorageErrors.h"
#include "winapi/storage/VolumeApi.h"
#include "winapi/storage/WinIoCtl.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace {

using StorageTestSupport::kMiB;

// The serial is derived from the number, so disks built for one machine differ in both. 64 MiB is
// 131072 sectors of 512 bytes, and every table written in the tests has to fit in that.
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

// Access 0 asks for neither reading nor writing, which is enough for the I/O controls sent here; a
// test that writes sectors must pass the access itself. The caller closes the handle.
HANDLE OpenDisk(int number, DWORD access = 0)
{
    const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(number);
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The layout of the drive, or the error of the call (0 on success).
DWORD Layout(int number, std::vector<std::uint64_t>& buffer, DWORD bytes = 4096)
{
    // Elements of 64 bits give the buffer the alignment the layout structure needs for its 64-bit
    // offsets. The division rounds down, so one element is added: 4096 bytes become 513 elements.
    // The call is still told only `bytes`, so the spare room does not hide a size error.
    buffer.assign(bytes / 8 + 1, 0);
    const HANDLE drive = OpenDisk(number);
    DWORD returned = 0;
    const BOOL ok
        = DeviceIoControl(drive, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.data(), bytes, &returned, nullptr);
    // Taken before CloseHandle, which may set the last error itself.
    const DWORD error = ok ? 0 : GetLastError();
    CloseHandle(drive);
    return error;
}

// The result points into the buffer and copies nothing. The next Layout call on the same buffer
// overwrites or reallocates it, so a reference from here must not be used after that.
const DRIVE_LAYOUT_INFORMATION_EX& View(const std::vector<std::uint64_t>& buffer)
{
    return *reinterpret_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(buffer.data());
}

// A disk in memory for the decoder alone: 4096 sectors of 512 bytes.
class MemoryDisk {
public:
    // Sector 0 is signed from the start, so a disk without any slot still carries an empty MBR.
    MemoryDisk()
        : bytes(4096 * 512, 0)
    {
        Signature(0);
    }

    // A signed table sector (MBR or EBR) at lba.
    void Signature(std::uint64_t lba)
    {
        bytes[lba * 512 + 510] = 0x55;
        bytes[lba * 512 + 511] = 0xAA;
    }

    // Writes one 16-byte entry of the table that begins at byte 446 of the sector; slot 1, for
    // example, lies at 462. `start` is stored as given, so in an extended boot record the caller
    // passes a relative sector. The sector is signed as a side effect, so a test that wants it
    // unsigned must clear the signature after its last Slot call.
    void Slot(std::uint64_t lba, int slot, std::uint8_t type, std::uint32_t start, std::uint32_t count)
    {
        std::uint8_t* p = bytes.data() + lba * 512 + 446 + 16 * slot;
        p[4] = type;
        // Copied in host byte order, which matches the on-disk format on a little-endian machine.
        std::memcpy(p + 8, &start, 4);
        std::memcpy(p + 12, &count, 4);
        Signature(lba);
    }

    // Runs the decoder on the array through a read callback, with no drive or handle involved. The
    // check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
    winapi::storage::DriveLayout Decode() const
    {
        winapi::storage::DriveLayout layout;
        const auto read = [this](std::uint64_t offset, std::span<std::uint8_t> out) {
            // A read past the end fails as it would on a real disk, so a link that leads off the
            // disk cannot read outside the array.
            if (offset + out.size() > bytes.size())
                return false;
            std::memcpy(out.data(), bytes.data() + offset, out.size());
            return true;
        };
        EXPECT_TRUE(winapi::storage::DriveLayout::Decode(read, 512, bytes.size(), layout));
        return layout;
    }

    // Public so that a test can damage single bytes after the slots are written.
    std::vector<std::uint8_t> bytes;
};

// gtest constructs the fixture anew for each test, so each one has its own machine and must call
// SetDrives before it opens a drive or volume.
class LayoutMachine : public ::testing::Test {
protected:
    TestMachine machine;
};

} // namespace

TEST_F(LayoutMachine, MediaCheckFailsForAnEmptyReader)
{
    QJsonObject reader = Disk(1);
    // The drive itself stays present: it must still open below, and only the media check may fail.
    reader.insert("medium", false);
    SetDrives(machine, QJsonArray { Disk(0), reader });
    for (int number : { 0, 1 }) {
        const HANDLE drive = OpenDisk(number);
        ASSERT_NE(drive, INVALID_HANDLE_VALUE);
        DWORD returned = 0;
        const BOOL ok = DeviceIoControl(drive, IOCTL_STORAGE_CHECK_VERIFY2, nullptr, 0, nullptr, 0, &returned, nullptr);
        EXPECT_EQ(ok, number == 0 ? TRUE : FALSE);
        if (number == 1) {
            // Read before CloseHandle and only for the failing drive, since a successful call need
            // not reset the last error.
            EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
        }
        CloseHandle(drive);
    }
}

TEST_F(LayoutMachine, LayoutIsDecodedFromTheSectors)
{
    SetDrives(machine, QJsonArray { Disk(0), Disk(1), Disk(2), Disk(3) });
    // Write returns an error text, and an empty one means success; comparing it as a string puts
    // the reason into the test output. Types in the script are hexadecimal: type=27 is expected
    // back as 0x27.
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
    // 29 partitions of 2048 sectors take 59392 sectors, well within the disk. The count is one
    // more than the default buffer of Layout can hold.
    QByteArray many = "label: gpt\n";
    for (int i = 0; i < 29; ++i)
        many += "size=2048\n";
    ASSERT_EQ(PartitionTables::Write(3, many).toStdString(), "");

    std::vector<std::uint64_t> buffer;
    ASSERT_EQ(Layout(0, buffer), 0u);
    // Disk 0 never had a table written, and that is a successful answer with no entries, not an
    // error.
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
    // Both partitions share the disk signature, so their ids can differ only through something of
    // their own, such as the offset.
    EXPECT_NE(std::memcmp(&mbr.PartitionEntry[0].Mbr.PartitionId, &mbr.PartitionEntry[1].Mbr.PartitionId, 16), 0);

    // GPT: used entries only, with the disk's GUID and the usable area.
    ASSERT_EQ(Layout(2, buffer), 0u);
    const auto& gpt = View(buffer);
    EXPECT_EQ(gpt.PartitionStyle, DWORD(PARTITION_STYLE_GPT));
    ASSERT_EQ(gpt.PartitionCount, 2u);
    EXPECT_EQ(gpt.Gpt.DiskId.Data1, 0x11223344u);
    // The last byte of the GUID text, checked together with Data1 to cover both ends of the mixed
    // byte order.
    EXPECT_EQ(gpt.Gpt.DiskId.Data4[7], 0x00);
    EXPECT_EQ(gpt.Gpt.MaxPartitionCount, 128u);
    EXPECT_EQ(gpt.Gpt.StartingUsableOffset.QuadPart, 34 * 512);
    EXPECT_EQ(gpt.PartitionEntry[0].Gpt.PartitionType.Data1, 0xC12A7328u);
    EXPECT_EQ(gpt.PartitionEntry[0].Gpt.Name[0], u'E');
    EXPECT_EQ(gpt.PartitionEntry[1].StartingOffset.QuadPart, 6144 * 512);
    EXPECT_EQ(gpt.PartitionEntry[1].PartitionNumber, 2u);

    // A damaged primary header: the backup at the end of the disk answers.
    {
        // Zeroes sector 1, where the primary GPT header lies. The handle needs write access here
        // and is closed before the layout is read again.
        const HANDLE drive = OpenDisk(2, GENERIC_READ | GENERIC_WRITE);
        std::vector<char> sector(512, 0);
        OVERLAPPED at {};
        // On a handle opened without the overlapped flag, the structure only supplies the
        // position: byte 512.
        at.Offset = 512;
        DWORD done = 0;
        ASSERT_TRUE(WriteFile(drive, sector.data(), 512, &done, &at));
        CloseHandle(drive);
    }
    ASSERT_EQ(Layout(2, buffer), 0u);
    EXPECT_EQ(View(buffer).PartitionCount, 2u);

    // 29 entries do not fit the 4096 bytes that hold 28.
    EXPECT_EQ(Layout(3, buffer), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // 48 bytes of header plus 144 per entry: 28 entries need 4080 bytes and fit in 4096, while 29
    // need 4224, the exact size passed here.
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
    // The first name came from FindFirstVolumeW, so it is stored before the next one is requested.
    // The loop ends on any failure, and the last error checked right after it, before the search
    // is closed, tells the end of the list from a real error.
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
    // "Daten" needs six characters with its NUL, so room for three fails.
    EXPECT_FALSE(GetVolumeInformationW(L"E:\\", label, 3, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_LENGTH));
    // A RAW volume is still enumerated and has a name, but without a recognized file system there
    // is no information to give.
    EXPECT_FALSE(GetVolumeInformationW(names[1].c_str(), label, 261, nullptr, nullptr, nullptr, fileSystem, 261));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_UNRECOGNIZED_VOLUME));

    // Letters first, then folders, each NUL-terminated, then one more NUL.
    WCHAR paths[64];
    DWORD length = 0;
    ASSERT_TRUE(GetVolumePathNamesForVolumeNameW(names[0].c_str(), paths, 64, &length));
    // The length is explicit because the text contains NULs: "E:\" with its NUL is 4, the folder
    // with its NUL is 10, and the closing NUL makes 15.
    EXPECT_EQ(std::wstring(paths, length), std::wstring(L"E:\\\0C:\\mnt\\e\\\0\0", 15));
    EXPECT_FALSE(GetVolumePathNamesForVolumeNameW(names[0].c_str(), paths, 4, &length));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
    // On failure the length reports the room needed, not the 4 characters offered.
    EXPECT_EQ(length, 15u);

    ASSERT_TRUE(DeleteVolumeMountPointW(L"E:\\"));
    // The letter is already gone, so deleting it twice fails. The folder remains, and the length
    // drops by 4 to 11.
    EXPECT_FALSE(DeleteVolumeMountPointW(L"E:\\"));
    ASSERT_TRUE(GetVolumePathNamesForVolumeNameW(names[0].c_str(), paths, 64, &length));
    EXPECT_EQ(std::wstring(paths, length), std::wstring(L"C:\\mnt\\e\\\0\0", 11));
}

TEST_F(LayoutMachine, LogicalDrivesFollowTheExtendedChain)
{
    SetDrives(machine, QJsonArray { Disk(0) });
    // The extended partition starts at 8192. The logical drives at 10240 and 16384 each have their
    // boot record 2048 sectors earlier, at 8192 and 14336.
    ASSERT_EQ(PartitionTables::Write(0,
                                     "label: dos\nlabel-id: 0x0badcafe\n"
                                     "start=2048, size=4096, type=7\nstart=8192, size=40960, type=5\n"
                                     "start=10240, size=4096, type=7\nstart=16384, size=4096, type=b\n")
                  .toStdString(),
              "");
    std::vector<std::uint64_t> buffer;
    ASSERT_EQ(Layout(0, buffer), 0u);
    const auto& mbr = View(buffer);
    // The primary slots, then four slots per extended boot record: the logical drive, the
    // link to the next record, two empty ones.
    ASSERT_EQ(mbr.PartitionCount, 12u);
    // One expected entry, in sectors. `number` is 0 for extended partitions, links and empty
    // slots; only the others are counted, and the recognized flag must agree with that.
    struct Row {
        int index;
        int type;
        qint64 sector;
        qint64 sectors;
        DWORD number;
        DWORD hidden;
    };
    // Indexes 4 to 7 come from the record at 8192 and 8 to 11 from the one at 14336. Hidden
    // sectors are the start as stored in the slot: a logical drive counts from its own record
    // (16384 - 14336 = 2048), a link from the extended partition (14336 - 8192 = 6144). The link
    // covers 2048 + 4096 = 6144 sectors.
    const Row rows[] = {
        { 0, 0x07, 2048, 4096, 1, 2048 },
        { 1, 0x05, 8192, 40960, 0, 8192 },
        { 2, 0, 0, 0, 0, 0 },
        { 4, 0x07, 10240, 4096, 2, 2048 },
        { 5, 0x05, 14336, 6144, 0, 6144 },
        { 6, 0, 0, 0, 0, 0 },
        { 8, 0x0b, 16384, 4096, 3, 2048 },
        { 9, 0, 0, 0, 0, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        const PARTITION_INFORMATION_EX& entry = mbr.PartitionEntry[row.index];
        EXPECT_EQ(entry.Mbr.PartitionType, row.type);
        EXPECT_EQ(entry.StartingOffset.QuadPart, row.sector * 512);
        EXPECT_EQ(entry.PartitionLength.QuadPart, row.sectors * 512);
        EXPECT_EQ(entry.PartitionNumber, row.number);
        EXPECT_EQ(entry.Mbr.RecognizedPartition, row.number != 0);
        EXPECT_EQ(entry.Mbr.HiddenSectors, row.hidden);
    }
    // A logical drive's id, as a primary's, comes from the signature and its own offset.
    winapi::storage::DriveLayout::Entry expected;
    expected.id = winapi::storage::DriveLayout::MbrPartitionId(0x0badcafe, 10240 * 512);
    EXPECT_EQ(std::memcmp(&mbr.PartitionEntry[4].Mbr.PartitionId, expected.id.data(), 16), 0);
}

// A broken chain must neither hang the decoder nor make it fail: what was read up to the break is
// kept. The expected size is therefore 4 primary slots plus 4 for each record accepted.
TEST(DriveLayoutDecoder, ChainsThatEndEarly)
{
    struct Row {
        const char* name;
        std::function<void(MemoryDisk&)> build;
        std::size_t entries;
    };
    // The extended partition spans sectors 100 to 3099; its first record is at 100.
    const Row rows[] = {
        { "a record linking to itself",
          [](MemoryDisk& d) {
              d.Slot(100, 0, 0x07, 10, 20);
              // Links count from the start of the extended partition, so 0 leads back to sector
              // 100. That record is counted once: 4 + 4 = 8.
              d.Slot(100, 1, 0x05, 0, 50);
          },
          8 },
        { "two records linking to each other",
          [](MemoryDisk& d) {
              d.Slot(100, 0, 0x07, 10, 20);
              // 100 + 100 leads to sector 200, whose link of 0 returns to 100. Both records count,
              // giving 12.
              d.Slot(100, 1, 0x0f, 100, 50);
              d.Slot(200, 0, 0x07, 10, 20);
              d.Slot(200, 1, 0x05, 0, 50);
          },
          12 },
        { "a link just past the extended partition",
          [](MemoryDisk& d) {
              // 100 + 3000 is sector 3100, the first one outside the partition.
              d.Slot(100, 1, 0x05, 3000, 50);
          },
          8 },
        { "a link beyond the disk",
          [](MemoryDisk& d) {
              d.Slot(100, 1, 0x05, 0xFFFFFF00u, 50);
          },
          8 },
        { "a record without its signature",
          [](MemoryDisk& d) {
              d.Slot(100, 1, 0x05, 100, 50);
              d.Slot(200, 0, 0x07, 10, 20);
              // Must follow the Slot call, which signs the sector. With the mark gone, the record
              // at 200 adds no entries despite its filled slot.
              d.bytes[200 * 512 + 510] = 0;
          },
          8 },
        { "no record at the start", [](MemoryDisk&) {}, 4 },
        { "a chain longer than any tool makes",
          [](MemoryDisk& d) {
              // Records at sectors 100 to 3098 each link to the next, so no sector repeats and
              // none lies outside the partition. Only the record limit can end this early; a limit
              // above 2999 would need a longer chain here.
              for (std::uint32_t i = 0; i < 2999; ++i) {
                  d.Slot(100 + i, 0, 0x83, 0, 1);
                  d.Slot(100 + i, 1, 0x05, i + 1, 1);
              }
          },
          4 + 4 * winapi::storage::DriveLayout::kMaxExtendedRecords },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryDisk disk;
        // Written before the case's own slots, so that a case can start from a finished primary
        // table.
        disk.Slot(0, 0, 0x05, 100, 3000);
        row.build(disk);
        const auto layout = disk.Decode();
        EXPECT_EQ(layout.style, winapi::storage::DriveLayout::Style::Mbr);
        EXPECT_EQ(layout.entries.size(), row.entries);
    }

    // A second extended partition among the primary slots is not followed.
    MemoryDisk twice;
    twice.Slot(0, 0, 0x05, 100, 100);
    twice.Slot(0, 1, 0x0f, 300, 100);
    twice.Slot(100, 0, 0x07, 1, 10);
    twice.Slot(300, 0, 0x07, 1, 10);
    const auto layout = twice.Decode();
    // Four primary slots plus the one record at sector 100; following the partition at 300 as well
    // would give 12.
    ASSERT_EQ(layout.entries.size(), 8u);
    // The record's sector 100 plus the relative start 1. The extended partitions take no number,
    // so this logical drive is the first.
    EXPECT_EQ(layout.entries[4].offset, 101u * 512);
    EXPECT_EQ(layout.entries[4].number, 1u);
}

TEST_F(LayoutMachine, MountFoldersKeepTheirNonAsciiNames)
{
    SetDrives(machine,
              QJsonArray { Disk(0,
                                QJsonArray { QJsonObject { { "offset", kMiB },
                                                           { "length", 8 * kMiB },
                                                           { "volumeGuid", "{aaaaaaaa-0000-4000-8000-000000000003}" },
                                                           { "fileSystem", "NTFS" } } }) });
    // The folder is created on the host side before the volume is mounted on it. The literal is
    // split because a hexadecimal escape takes in every hex digit after it, and the "e" that
    // follows would become part of it.
    ASSERT_TRUE(QDir().mkpath(machine.Path(QString::fromUtf8("drives/C/mnt/donn\xc3\xa9"
                                                             "es"))));
    const wchar_t* volume = L"\\\\?\\Volume{aaaaaaaa-0000-4000-8000-000000000003}\\";
    // The narrow forms take UTF-8, as the path names they give back.
    ASSERT_TRUE(SetVolumeMountPointA("C:\\mnt\\donn\xc3\xa9"
                                     "es\\",
                                     "\\\\?\\Volume{aaaaaaaa-0000-4000-8000-000000000003}\\"));
    WCHAR paths[64];
    DWORD length = 0;
    ASSERT_TRUE(GetVolumePathNamesForVolumeNameW(volume, paths, 64, &length));
    EXPECT_EQ(std::wstring(paths), L"C:\\mnt\\donn\u00e9es\\");
    EXPECT_TRUE(DeleteVolumeMountPointW(L"C:\\mnt\\donn\u00e9es\\"));
    ASSERT_TRUE(GetVolumePathNamesForVolumeNameW(volume, paths, 64, &length));
    // With no letter or folder left the call still succeeds, and the list consists of its closing
    // NUL.
    EXPECT_EQ(length, 1u);
}
