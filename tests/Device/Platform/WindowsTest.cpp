/*
 * Runs the Windows Platform functions against emulated drives and volumes: enumeration, device
 * details, sector transfers, resets, dismounts and mount points. The fixture installs four drives
 * before each of its tests, and a test that needs other hardware replaces the set. Most tests
 * start from a record holding only a device path, let GetDeviceDetails fill it, and compare it
 * with the JSON the drives were built from. The dismount tests also need an open drive handle and
 * a LockedVolumes object, which collects the volume handles until it is released. Offsets and
 * sizes in the tests depend on the partition layout in Drives.
 */
#include "Device/BasicDevice.h"
#include "Device/Platform/Windows.h"

#include "PlatformTestSupport.h"

#include "support/LogCapture.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include "winapi/base/HandleApi.h"
#include "winapi/storage/VolumeApi.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using Common::DataStructs::ErrorCode;
using Common::DataStructs::StorageDevice;
using Common::DataStructs::Transport;

namespace {

using PlatformTestSupport::kMiB;
constexpr const char* kSystemGuid = "{5a1e0000-0000-4000-8000-000000000001}";
constexpr const char* kSpannedGuid = "{5a1e0000-0000-4000-8000-000000000002}";
// The volume path has no trailing backslash, which is how the partition records spell it. The
// mount point calls further down add one, as Windows wants it there.
const std::string kSystemVolume = std::string("\\\\?\\Volume") + kSystemGuid;
const std::string kSpannedVolume = std::string("\\\\?\\Volume") + kSpannedGuid;

// Describes one extent of a volume. Two drives that carry the same guid share one spanned volume.
// inUse stands for open files on the volume, which keep it from being locked.
QJsonObject Partition(qint64 offset, qint64 length, const char* guid, const QJsonArray& letters, bool inUse = false)
{
    return QJsonObject { { "offset", offset },   { "length", length },     { "volumeGuid", guid },
                         { "letters", letters }, { "fileSystem", "NTFS" }, { "inUse", inUse } };
}

// Four drives: a SATA disk whose first volume also spans onto a 4Kn SAS disk behind a
// SAT bridge, a USB bridge that reports a SCSI bus, and a USB stick without volumes.
QJsonArray Drives()
{
    // The system volume covers 1 to 9 MiB and the spanned one 16 to 24 MiB. The sector tests rely
    // on this: 2 MiB lies inside a volume and 40 MiB outside both.
    QJsonObject ata { { "number", 0 },
                      { "personality", "ata" },
                      { "bus", "sata" },
                      { "model", "Test SATA Disk" },
                      { "serial", "ATA0001" },
                      { "firmware", "FW01" },
                      { "sizeBytes", 64 * kMiB },
                      { "physicalSectorSize", 4096 },
                      { "scsiAddress", QJsonObject { { "port", 2 }, { "path", 0 }, { "target", 1 }, { "lun", 0 } } },
                      { "partitions",
                        QJsonArray { Partition(kMiB, 8 * kMiB, kSystemGuid, { "E" }, true),
                                     Partition(16 * kMiB, 8 * kMiB, kSpannedGuid, { "F" }) } } };
    // The second extent of the spanned volume has no letter of its own. Its mount point has to
    // come from the volume, whose letter F is given on drive 0.
    QJsonObject sat { { "number", 1 },
                      { "personality", "sat" },
                      { "bus", "sas" },
                      { "model", "Bridged Disk" },
                      { "serial", "SAT0001" },
                      { "sizeBytes", 32 * kMiB },
                      { "logicalSectorSize", 4096 },
                      { "partitions", QJsonArray { Partition(kMiB, 4 * kMiB, kSpannedGuid, {}) } } };
    // The bus says SCSI, so the bus type alone would make this a SCSI drive. The parent id, here
    // in lower case, is what names USB.
    QJsonObject bridge { { "number", 2 },
                         { "personality", "usb-generic" },
                         { "bus", "scsi" },
                         { "vendor", "Bridge" },
                         { "model", "Enclosure" },
                         { "serial", "BR0001" },
                         { "sizeBytes", 16 * kMiB },
                         { "removable", false },
                         { "srbType", "scsi" },
                         { "parentId", "usb\\vid_152d&pid_0578\\000000000001" } };
    // Number 5 leaves 3 and 4 free. Enumeration has to step over that gap, and other tests use the
    // two numbers as missing drives.
    QJsonObject stick { { "number", 5 },
                        { "personality", "usb-generic" },
                        { "bus", "usb" },
                        { "vendor", "Test" },
                        { "model", "Stick" },
                        { "serial", "USB5" },
                        { "sizeBytes", 8 * kMiB },
                        { "removable", true },
                        { "parentId", "USB\\VID_1234&PID_5678\\USB5" } };
    return QJsonArray { ata, sat, bridge, stick };
}

// Sets the path alone, which is all that GetDeviceDetails and the dismount calls need to find the
// drive.
StorageDevice Record(const std::string& path)
{
    StorageDevice device;
    device.DevicePath = path;
    return device;
}

using PlatformTestSupport::Block;

class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override { StorageDrives::Set(machine, Drives()); }

    // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. The
    // test therefore goes on after a failure, which is why some callers assert on the handle
    // themselves. The caller closes it.
    HANDLE Open(int number)
    {
        HANDLE handle = INVALID_HANDLE_VALUE;
        EXPECT_EQ(Platform::OpenDevice("\\\\.\\PhysicalDrive" + std::to_string(number), handle), ErrorCode::Success);
        return handle;
    }

    TestMachine machine;
};

// Just enough of a device object for the shared-pointer forms.
struct FakeDevice {
    HANDLE handle = INVALID_HANDLE_VALUE;
    StorageDevice record;
    HANDLE GetHandle() const { return handle; }
    // Returns a reference, so whatever is changed through it ends up in record, where the tests
    // look afterwards.
    StorageDevice& GetStorageDevice() { return record; }
};

} // namespace

TEST_F(WindowsTest, EnumerationListsTheDrivesThatOpen)
{
    // The order counts as well as the content: the vectors are compared element by element, so the
    // drives must come in ascending number.
    const std::vector<std::string> expected { "\\\\.\\PhysicalDrive0", "\\\\.\\PhysicalDrive1", "\\\\.\\PhysicalDrive2",
                                              "\\\\.\\PhysicalDrive5" };
    EXPECT_EQ(Platform::EnumeratePhysicalDrives(), expected);
}

TEST_F(WindowsTest, EnumerationReachesDrive127AndNotBeyond)
{
    QJsonObject last {
        { "number", 127 }, { "personality", "usb-generic" }, { "bus", "usb" }, { "sizeBytes", 8 * kMiB }
    };
    // A copy, so changing its number leaves the first drive at 127. The two differ in nothing
    // else, and only the number can explain why one is listed.
    QJsonObject beyond = last;
    beyond["number"] = 128;
    StorageDrives::Set(machine, QJsonArray { last, beyond });
    EXPECT_EQ(Platform::EnumeratePhysicalDrives(), std::vector<std::string> { "\\\\.\\PhysicalDrive127" });
}

TEST_F(WindowsTest, DetailsFillTheRecord)
{
    struct Case {
        int number;
        const char* name;
        const char* model;
        const char* serial;
        Transport transport;
        bool removable;
        std::uint32_t logical;
        std::uint32_t physical;
        std::uint64_t size;
        bool extendedSrb;
        std::size_t partitions;
    };
    // The rows differ where the derived values do. Drive 0 has 512-byte logical on 4096-byte
    // physical sectors, drive 1 has 4096 for both, and drives 2 and 5 give neither size and are
    // expected to report 512.
    const Case cases[] = {
        { 0, "PhysicalDrive0", "Test SATA Disk", "ATA0001", Transport::Ata, false, 512, 4096, 64 * kMiB, true, 2 },
        { 1, "PhysicalDrive1", "Bridged Disk", "SAT0001", Transport::Scsi, false, 4096, 4096, 32 * kMiB, true, 1 },
        // A SCSI bus behind a USB parent is a USB drive.
        { 2, "PhysicalDrive2", "Enclosure", "BR0001", Transport::Usb, false, 512, 512, 16 * kMiB, false, 0 },
        { 5, "PhysicalDrive5", "Stick", "USB5", Transport::Usb, true, 512, 512, 8 * kMiB, false, 0 },
    };
    for (const Case& c : cases) {
        StorageDevice device = Record("\\\\.\\PhysicalDrive" + std::to_string(c.number));
        // Fatal, because the checks below mean nothing on a record that was not filled. The
        // remaining rows are then skipped too.
        ASSERT_EQ(Platform::GetDeviceDetails(device), ErrorCode::Success) << c.number;
        EXPECT_EQ(device.DeviceName, c.name);
        // Descriptor texts come as the bus gives them, padding and all.
        EXPECT_EQ(device.Model.substr(0, std::strlen(c.model)), c.model) << c.number;
        EXPECT_EQ(device.Serial.substr(0, std::strlen(c.serial)), c.serial) << c.number;
        EXPECT_EQ(device.Transport, ToInt(c.transport)) << c.number;
        EXPECT_EQ(device.Removable, c.removable) << c.number;
        EXPECT_EQ(device.LogicalSectorSize, c.logical) << c.number;
        EXPECT_EQ(device.PhysicalSectorSize, c.physical) << c.number;
        EXPECT_EQ(device.Size, c.size) << c.number;
        // Counted in logical sectors, not physical ones. Drive 1 has 32 MiB / 4096 = 8192, and
        // drive 0 has 64 MiB / 512 = 131072.
        EXPECT_EQ(device.Sectors, c.size / c.logical) << c.number;
        EXPECT_EQ(device.UsesExtendedSrb, c.extendedSrb) << c.number;
        EXPECT_EQ(device.Partitions.size(), c.partitions) << c.number;
    }
}

TEST_F(WindowsTest, DetailsCarryTheScsiAddressAndTheFirmware)
{
    StorageDevice device = Record("\\\\.\\PhysicalDrive0");
    ASSERT_EQ(Platform::GetDeviceDetails(device), ErrorCode::Success);
    // Port, path, target and lun of the JSON address become host, channel, id and lun. The port is
    // 2 and the target 1, so swapping these two would show.
    EXPECT_EQ(device.ScsiHost, 2);
    EXPECT_EQ(device.ScsiChannel, 0);
    EXPECT_EQ(device.ScsiId, 1);
    EXPECT_EQ(device.ScsiLun, 0);
    EXPECT_EQ(device.Firmware.substr(0, 4), "FW01");
}

TEST_F(WindowsTest, DetailsOfAMissingDriveFailAndTouchNothing)
{
    StorageDevice device = Record("\\\\.\\PhysicalDrive3");
    // A marker set beforehand: if the failing call cleared or rewrote the record, this text would
    // be lost.
    device.Model = "kept";
    EXPECT_EQ(Platform::GetDeviceDetails(device), ErrorCode::FileNotFound);
    EXPECT_EQ(device.Model, "kept");
    EXPECT_TRUE(device.DeviceName.empty());
}

TEST_F(WindowsTest, AVolumeSpanningTwoDrivesIsListedOnEachWithItsOwnExtent)
{
    StorageDevice first = Record("\\\\.\\PhysicalDrive0");
    StorageDevice second = Record("\\\\.\\PhysicalDrive1");
    ASSERT_EQ(Platform::GetDeviceDetails(first), ErrorCode::Success);
    ASSERT_EQ(Platform::GetDeviceDetails(second), ErrorCode::Success);
    // Returns the end iterator when the path is absent. The result may only be compared with the
    // end of the same record's list, so each check below names its own device.
    const auto find = [](const StorageDevice& device, const std::string& path) {
        return std::find_if(device.Partitions.begin(), device.Partitions.end(),
                            [&](const Common::DataStructs::VolumeExtent& e) {
                                return e.VolumePath == path;
                            });
    };
    const auto onFirst = find(first, kSpannedVolume);
    const auto onSecond = find(second, kSpannedVolume);
    ASSERT_NE(onFirst, first.Partitions.end());
    ASSERT_NE(onSecond, second.Partitions.end());
    // Each record must show the extent on its own drive: 8 MiB at 16 MiB here, 4 MiB at 1 MiB on
    // the second. The mount point belongs to the volume and is the same on both.
    EXPECT_EQ(onFirst->StartingOffset, std::uint64_t(16 * kMiB));
    EXPECT_EQ(onFirst->Length, std::uint64_t(8 * kMiB));
    EXPECT_EQ(onSecond->StartingOffset, std::uint64_t(kMiB));
    EXPECT_EQ(onSecond->Length, std::uint64_t(4 * kMiB));
    EXPECT_EQ(onFirst->MountPoints, std::vector<std::string> { "F:\\" });
    EXPECT_EQ(onSecond->MountPoints, std::vector<std::string> { "F:\\" });
    EXPECT_EQ(find(second, kSystemVolume), second.Partitions.end());
}

TEST_F(WindowsTest, SectorsRoundTripAndBadTransfersFail)
{
    HANDLE handle = Open(0);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    Block out(8192);
    Block in(8192);
    // Neighbouring bytes differ by 7 modulo 256, so data shifted by less than 256 bytes would not
    // match. The pattern repeats every 256 bytes, which makes the 512-byte sectors alike.
    for (std::size_t i = 0; i < out.size; ++i)
        out.bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::uint64_t free = 40 * kMiB; // outside both volumes
    ASSERT_EQ(Platform::Write(handle, free, out.bytes, 8192), ErrorCode::Success);
    ASSERT_EQ(Platform::Read(handle, free, in.bytes, 8192), ErrorCode::Success);
    EXPECT_EQ(std::memcmp(in.bytes, out.bytes, 8192), 0);

    struct Case {
        const char* name;
        bool write;
        std::uint64_t offset;
        std::uint32_t size;
        ErrorCode expected;
    };
    // Each row breaks one rule. 2 MiB falls into the system volume at 1 to 9 MiB, 100 and 1000 are
    // no multiples of 512, and 64 MiB is the drive's size and so the first offset past its end.
    const Case cases[] = {
        { "write into a mounted volume", true, 2 * kMiB, 4096, ErrorCode::AccessDenied },
        { "offset not a whole sector", false, free + 100, 4096, ErrorCode::InvalidParameter },
        { "size not a whole sector", false, free, 1000, ErrorCode::InvalidParameter },
        { "beyond the end", false, 64 * kMiB, 4096, ErrorCode::InvalidRange },
    };
    for (const Case& c : cases) {
        const ErrorCode code = c.write ? Platform::Write(handle, c.offset, out.bytes, c.size)
                                       : Platform::Read(handle, c.offset, in.bytes, c.size);
        EXPECT_EQ(code, c.expected) << c.name;
    }
    EXPECT_EQ(Platform::CloseDevice(handle), ErrorCode::Success);
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
    // A closed handle is refused with a Windows error outside the table.
    EXPECT_EQ(Platform::Read(handle, free, in.bytes, 4096), ErrorCode::Unknown);
}

TEST_F(WindowsTest, AShortTransferIsAnError)
{
    QJsonArray drives = Drives();
    // Index 3 is the position in the array, not the drive number: it holds the stick, drive 5.
    // toObject gives a copy, so the changed object has to be stored back before the drives are set
    // again.
    QJsonObject stick = drives[3].toObject();
    stick["faults"] = QJsonObject { { "shortTransferBytes", 4096 } };
    drives[3] = stick;
    StorageDrives::Set(machine, drives);
    HANDLE handle = Open(5);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    Block block(8192);
    // The drive stops after 4096 of the 8192 bytes, and both directions must report that instead
    // of passing for success. The 4096-byte read after them fits the limit and succeeds.
    EXPECT_EQ(Platform::Read(handle, 0, block.bytes, 8192), ErrorCode::DeviceError);
    EXPECT_EQ(Platform::Write(handle, 0, block.bytes, 8192), ErrorCode::DeviceError);
    EXPECT_EQ(Platform::Read(handle, 0, block.bytes, 4096), ErrorCode::Success);
    // Stopped by the end of the medium rather than by the drive.
    EXPECT_EQ(Platform::Read(handle, 8 * kMiB - 4096, block.bytes, 8192), ErrorCode::InvalidRange);
    Platform::CloseDevice(handle);
}

TEST_F(WindowsTest, OpeningAndClosing)
{
    // Starts with a value that is not the invalid one, so the check after the failed open proves
    // that OpenDevice overwrote it.
    HANDLE handle = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(Platform::OpenDevice("\\\\.\\PhysicalDrive4", handle), ErrorCode::FileNotFound);
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
    // Closing a handle that was never opened counts as success, so cleanup code need not test it
    // first.
    EXPECT_EQ(Platform::CloseDevice(handle), ErrorCode::Success);
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);

    auto device = std::make_shared<FakeDevice>();
    device->handle = Open(1);
    EXPECT_EQ(Platform::ResetDevice(device), ErrorCode::Success);
    EXPECT_EQ(Platform::ResetDevice(std::shared_ptr<FakeDevice>()), ErrorCode::InvalidParameter);
    Platform::CloseDevice(device->handle);
}

TEST_F(WindowsTest, DismountLocksWhatItCanAndKeepsTheHandles)
{
    auto device = std::make_shared<FakeDevice>();
    device->record = Record("\\\\.\\PhysicalDrive0");
    // Fills the partition list before the dismount, so the count checked afterwards shows that the
    // dismount left both entries in the record.
    ASSERT_EQ(Platform::GetDeviceDetails(device->record), ErrorCode::Success);
    device->handle = Open(0);
    // Must outlive the raw write below: the handles it holds belong to the dismounted volumes and
    // are given up in Release.
    Platform::LockedVolumes locked;
    // The system volume has open files: it cannot be locked, but it is dismounted.
    EXPECT_EQ(Platform::DismountDevice(device, locked), ErrorCode::Success);
    // Both handles are kept, including the one for the system volume that could not be locked.
    EXPECT_EQ(locked.Count(), 2u);
    EXPECT_EQ(device->record.Partitions.size(), 2u);
    const QStringList events = machine.Events();
    EXPECT_EQ(events.filter(QStringLiteral("dismount")).size(), 2) << events.join('\n').toStdString();

    // Dismounted, the volumes no longer keep raw writes out.
    Block block(4096);
    // The same offset is refused with AccessDenied in the sector test while the volume is mounted.
    // The write comes before Release, while the volume handles are still held.
    EXPECT_EQ(Platform::Write(device->handle, 2 * kMiB, block.bytes, 4096), ErrorCode::Success);
    locked.Release();
    Platform::CloseDevice(device->handle);
}

// Having no volume is a success and not an error. The container stays empty, so there is nothing
// to release.
TEST_F(WindowsTest, DismountOfADriveWithoutVolumesAddsNoHandle)
{
    HANDLE handle = Open(5);
    StorageDevice device = Record("\\\\.\\PhysicalDrive5");
    Platform::LockedVolumes locked;
    EXPECT_EQ(Platform::DismountDevice(handle, device, locked), ErrorCode::Success);
    EXPECT_TRUE(locked.Empty());
    Platform::CloseDevice(handle);
}

// The volume walk finds nothing to list on a machine without volumes; that is no failure.
TEST(WindowsWithoutVolumesTest, DetailsOfADriveOnAMachineWithoutVolumesAreComplete)
{
    TestMachine machine;
    StorageDrives::Set(machine,
                       QJsonArray { QJsonObject { { "number", 0 },
                                                  { "personality", "ata" },
                                                  { "bus", "sata" },
                                                  { "model", "Bare Disk" },
                                                  { "serial", "BARE0001" },
                                                  { "sizeBytes", 8 * kMiB } } });
    // Created before the call, so that it captures what GetDeviceDetails logs. The end of an empty
    // volume search must not show up there as an unknown error.
    LogCapture log;
    StorageDevice device = Record("\\\\.\\PhysicalDrive0");
    EXPECT_EQ(Platform::GetDeviceDetails(device), ErrorCode::Success);
    EXPECT_TRUE(device.Partitions.empty());
    EXPECT_FALSE(log.Contains("unknown error code"));
}

TEST_F(WindowsTest, DismountRetriesEveryVolumeAndReportsTheFirstFailure)
{
    StorageDevice device = Record("\\\\.\\PhysicalDrive0");
    ASSERT_EQ(Platform::GetDeviceDetails(device), ErrorCode::Success);
    ASSERT_EQ(device.Partitions.size(), 2u);
    HANDLE handle = Open(0);
    // With the drive gone its volume list cannot be re-read: the known list is used.
    // The system volume lies only on it and cannot be opened; the spanned one still can.
    ASSERT_TRUE(StorageDrives::SetPresent(0, false));
    Platform::LockedVolumes locked;
    const ErrorCode code = Platform::DismountDevice(handle, device, locked);
    EXPECT_NE(code, ErrorCode::Success);
    // Still two entries: the failed re-read must not empty the list the dismount falls back on.
    EXPECT_EQ(device.Partitions.size(), 2u);
    // One handle for the spanned volume, which can still be opened through its other drive. The
    // failure on the system volume must neither stop the loop before it nor add a handle.
    ASSERT_EQ(locked.Count(), 1u);
    const QStringList events = machine.Events();
    // Narrows the events to this volume first and to dismounts second. The guid is lowered to
    // match the spelling in the events.
    EXPECT_EQ(events.filter(QString::fromLatin1(kSpannedGuid).toLower()).filter(QStringLiteral("dismount")).size(), 1)
        << events.join('\n').toStdString();
    locked.Release();
    Platform::CloseDevice(handle);
}

TEST_F(WindowsTest, DismountRereadsTheVolumeList)
{
    HANDLE handle = Open(0);
    StorageDevice device = Record("\\\\.\\PhysicalDrive0");
    // A path that names no volume. Had it been used, the dismount would have failed; instead the
    // call succeeds and holds the drive's two real volumes.
    device.Partitions.push_back({ "bogus", 0, 0, {} });
    // The list is re-read from the drive, so a stale bogus entry never reaches the volumes.
    Platform::LockedVolumes locked;
    EXPECT_EQ(Platform::DismountDevice(handle, device, locked), ErrorCode::Success);
    EXPECT_EQ(locked.Count(), 2u);
    locked.Release();
    Platform::CloseDevice(handle);
}

TEST_F(WindowsTest, MountPointsAndFreeLetters)
{
    const std::string letter = Platform::GetFreeDriveLetter();
    // Letter, colon and backslash. The length is checked first because letter[0] is used below.
    ASSERT_EQ(letter.size(), 3u);
    // Bit 0 stands for A, bit 1 for B and so on. The returned letter's bit must be clear and every
    // lower bit set, which makes it the lowest free letter.
    const DWORD used = GetLogicalDrives();
    const int index = letter[0] - 'A';
    EXPECT_FALSE(used & (1u << index));
    for (int i = 0; i < index; ++i)
        EXPECT_TRUE(used & (1u << i)) << char('A' + i);

    EXPECT_EQ(Platform::SetVolumeMountPoint(letter, kSpannedVolume + "\\"), ErrorCode::Success);
    // The old entry shows whether the call replaces the vector's content or adds to it.
    std::vector<std::string> paths { "stale" };
    EXPECT_EQ(Platform::GetVolumePathNames(kSpannedVolume + "\\", paths), ErrorCode::Success);
    EXPECT_NE(std::find(paths.begin(), paths.end(), letter), paths.end());
    EXPECT_NE(std::find(paths.begin(), paths.end(), "F:\\"), paths.end());
    EXPECT_EQ(std::find(paths.begin(), paths.end(), "stale"), paths.end());
    // The letter is now taken, so the search has to move on. After the deletion below it is the
    // lowest free one again, and deleting it a second time fails.
    EXPECT_NE(Platform::GetFreeDriveLetter(), letter);

    EXPECT_EQ(Platform::DeleteVolumeMountPoint(letter), ErrorCode::Success);
    EXPECT_NE(Platform::DeleteVolumeMountPoint(letter), ErrorCode::Success);
    EXPECT_EQ(Platform::GetFreeDriveLetter(), letter);
    // F already belongs to the spanned volume, so it cannot be given to another one.
    EXPECT_NE(Platform::SetVolumeMountPoint("F:\\", kSystemVolume + "\\"), ErrorCode::Success);
}

TEST_F(WindowsTest, AVolumeWithMoreExtentsThanTheFirstBufferHolds)
{
    // 500 bytes hold 20 extents; this volume has 24, so the list is asked for again, larger.
    constexpr const char* kWideGuid = "{5a1e0000-0000-4000-8000-0000000000ff}";
    QJsonArray drives;
    // An extent takes 24 bytes after an 8-byte header. 20 of them need 488 bytes and 21 need 512,
    // so 24 drives, at 584 bytes, overrun the first buffer.
    for (int number = 0; number < 24; ++number)
        drives.append(QJsonObject { { "number", number },
                                    { "personality", "usb-generic" },
                                    { "bus", "usb" },
                                    { "sizeBytes", 2 * kMiB },
                                    { "partitions",
                                      QJsonArray { Partition(kMiB, kMiB / 2, kWideGuid,
                                                             number == 0 ? QJsonArray { "W" } : QJsonArray {}) } } });
    StorageDrives::Set(machine, drives);
    // The first and the last drive. Number 23 lies beyond the first 20 extents, and it must show
    // the mount point W although only drive 0 was given the letter.
    for (int number : { 0, 23 }) {
        StorageDevice device = Record("\\\\.\\PhysicalDrive" + std::to_string(number));
        ASSERT_EQ(Platform::GetDeviceDetails(device), ErrorCode::Success) << number;
        ASSERT_EQ(device.Partitions.size(), 1u) << number;
        EXPECT_EQ(device.Partitions[0].VolumePath, std::string("\\\\?\\Volume") + kWideGuid) << number;
        EXPECT_EQ(device.Partitions[0].StartingOffset, std::uint64_t(kMiB)) << number;
        EXPECT_EQ(device.Partitions[0].MountPoints, std::vector<std::string> { "W:\\" }) << number;
    }
}

TEST_F(WindowsTest, DeviceObjectsResetAndDismountThroughTheirHandle)
{
    StorageDevice record = Record("\\\\.\\PhysicalDrive0");
    ASSERT_EQ(Platform::GetDeviceDetails(record), ErrorCode::Success);
    // The same calls as with FakeDevice, now through the IDevice interface of a real device
    // object.
    std::shared_ptr<IDevice> device = std::make_shared<BasicDevice>(record);
    // Has to come first, because the reset and the dismount work on the handle that the device
    // object holds.
    ASSERT_EQ(device->Open(), ErrorCode::Success);
    EXPECT_EQ(Platform::ResetDevice(device), ErrorCode::Success);
    Platform::LockedVolumes locked;
    EXPECT_EQ(Platform::DismountDevice(device, locked), ErrorCode::Success);
    EXPECT_EQ(locked.Count(), 2u);
    EXPECT_EQ(device->GetStorageDevice().Partitions.size(), 2u);
    locked.Release();
    // An empty pointer is refused as a bad parameter before anything is read through it.
    EXPECT_EQ(Platform::DismountDevice(std::shared_ptr<IDevice>(), locked), ErrorCode::InvalidParameter);
}
