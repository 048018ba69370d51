/*
 * Exercises the emulated Windows storage calls: opening drives and volumes, control codes, sector
 * transfers, mount points, drive removal and ordinary files. The fixture builds a temporary
 * machine with an image-backed SATA disk 0 carrying F: and a USB stick 1 carrying G:, and some
 * tests replace these drives with their own. Tests go in through the Windows functions and read
 * GetLastError straight after a failure, since a later call could change it. Several also look
 * behind the calls, at the image file, the mounted folders, the saved state and the event log.
 */
#include "StorageTestDrives.h"

#include "StorageTestSupport.h"

#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/NtDdScsi.h"
#include "winapi/storage/StorageErrors.h"
#include "winapi/storage/StorageMachine.h"
#include "winapi/storage/VolumeApi.h"
#include "winapi/storage/WinIoCtl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using StorageTestSupport::kMiB;
// The volume name functions need the closing backslash, while opening the volume as a device needs
// the name without it. Tests below check both rules.
constexpr const char* kImageVolume = "\\\\?\\Volume{11111111-2222-4333-8444-000000000001}\\";
constexpr const char* kStickVolume = "\\\\?\\Volume{11111111-2222-4333-8444-000000000002}\\";
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;

// Sharing for read and write lets several handles to one drive or volume exist together, which the
// lock tests rely on. Access 0 gives a handle good for queries but not for pass-through.
HANDLE Open(const std::string& path, DWORD access = kReadWrite)
{
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH | FILE_ATTRIBUTE_DEVICE, nullptr);
}

// The result comes in three parts: ok and returned are written from the call, and the buffer is
// handed back at its full requested size even on failure. Check ok before reading it.
std::vector<std::uint8_t> Query(HANDLE handle, STORAGE_PROPERTY_ID property, DWORD outSize, BOOL& ok, DWORD& returned)
{
    STORAGE_PROPERTY_QUERY query {};
    query.PropertyId = property;
    query.QueryType = PropertyStandardQuery;
    std::vector<std::uint8_t> out(outSize, 0);
    ok = DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), out.data(), outSize, &returned,
                         nullptr);
    return out;
}

// Splits a 64-bit byte offset into the two halves Windows expects: 0x100000200 becomes Offset
// 0x200 and OffsetHigh 1.
OVERLAPPED At(std::uint64_t offset)
{
    OVERLAPPED overlapped {};
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

// Offset and length are bytes from the start of the drive. The GUID keeps its braces and the
// letter comes without a colon. Two partitions given the same GUID form one volume.
QJsonObject Partition(qint64 offset, qint64 length, const char* guid, const char* letter,
                      const char* fileSystem = "NTFS")
{
    return QJsonObject { { "offset", offset },
                         { "length", length },
                         { "volumeGuid", guid },
                         { "letters", QJsonArray { letter } },
                         { "fileSystem", fileSystem } };
}

class StorageApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        imagePath = machine.Path(QStringLiteral("disk0.img"));
        QFile image(imagePath);
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        // The image is 8 MiB and F: takes 1 to 5 MiB of it. Tests use 2 MiB as an address inside
        // the volume and 6 MiB as one outside, so changing these sizes changes what they prove.
        ASSERT_TRUE(image.resize(8 * kMiB));
        image.close();
        QJsonObject disk = ImageEntry(0, imagePath);
        disk.insert("partitions",
                    QJsonArray { Partition(kMiB, 4 * kMiB, "{11111111-2222-4333-8444-000000000001}", "F") });
        QJsonObject stick = UsbStickEntry(1);
        // Differs from the 512-byte logical sector, so the alignment test can tell the two values
        // apart.
        stick.insert("physicalSectorSize", 4096);
        stick.insert("partitions",
                     QJsonArray { Partition(kMiB, 32 * kMiB, "{11111111-2222-4333-8444-000000000002}", "G", "FAT32") });
        SetDrives(machine, QJsonArray { disk, stick });
    }

    TestMachine machine;
    // Kept so that tests can read the image directly or open it by its own path.
    QString imagePath;
};

} // namespace

TEST_F(StorageApiTest, PhysicalDriveNamesOpenOnlyForDrivesThatExist)
{
    struct Case {
        const char* path;
        bool opens;
    };
    // Names match without regard to case, but the number must be written plainly: "01" and "-1"
    // find nothing, even though drive 1 exists.
    const Case cases[] = {
        { "\\\\.\\PhysicalDrive0", true },   { "\\\\.\\physicaldrive1", true },    { "\\\\.\\PhysicalDrive2", false },
        { "\\\\.\\PhysicalDrive01", false }, { "\\\\.\\PhysicalDrive127", false }, { "\\\\.\\PhysicalDrive128", false },
        { "\\\\.\\PhysicalDrive-1", false },
    };
    for (const Case& c : cases) {
        // Clears the code left by the previous case, so that the check after a failed open sees a
        // fresh one.
        SetLastError(0);
        HANDLE h = Open(c.path);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.path;
        if (h != INVALID_HANDLE_VALUE)
            EXPECT_TRUE(CloseHandle(h));
        else
            EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << c.path;
    }
}

TEST_F(StorageApiTest, DriveNumbersReachUpTo127)
{
    // Both drives are described here, so the failure to open 128 comes from the limit on the
    // number and not from a missing drive.
    SetDrives(machine, QJsonArray { UsbStickEntry(127, 8 * kMiB), UsbStickEntry(128, 8 * kMiB) });
    HANDLE h = Open("\\\\.\\PhysicalDrive127");
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(Open("\\\\.\\PhysicalDrive128"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(StorageApiTest, DeviceDescriptorOfAUsbStick)
{
    HANDLE h = Open("\\\\.\\PhysicalDrive1");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    BOOL ok = FALSE;
    DWORD returned = 0;
    const auto out = Query(h, StorageDeviceProperty, 1000, ok, returned);
    ASSERT_TRUE(ok) << GetLastError();
    // The descriptor lies at the start of the buffer, and its string offsets are counted from
    // there.
    const auto* d = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(out.data());
    // Holds because 1000 bytes are enough for the descriptor with its strings. The size needed and
    // the size returned are then the same.
    EXPECT_EQ(d->Size, returned);
    EXPECT_EQ(d->BusType, BusTypeUsb);
    EXPECT_TRUE(d->RemovableMedia);
    // Vendor and product are padded with blanks to 8 and 16 characters, the widths of the SCSI
    // INQUIRY fields. The serial number is not padded.
    EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + d->VendorIdOffset), "Test    ");
    EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + d->ProductIdOffset), "Stick           ");
    EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + d->SerialNumberOffset), "USB1");
    CloseHandle(h);
}

TEST_F(StorageApiTest, AdapterAlignmentGeometryAddressAndNumber)
{
    struct Case {
        const char* path;
        DWORD bus;
        BYTE srbType;
        DWORD physicalSector;
        std::int64_t size;
        DWORD number;
    };
    // The request block type differs with the bus. It decides whether the extended SCSI
    // pass-through is accepted, as the error test shows for the USB stick.
    const Case cases[] = {
        { "\\\\.\\PhysicalDrive0", BusTypeSata, SRB_TYPE_STORAGE_REQUEST_BLOCK, 512, 8 * kMiB, 0 },
        { "\\\\.\\PhysicalDrive1", BusTypeUsb, SRB_TYPE_SCSI_REQUEST_BLOCK, 4096, 64 * kMiB, 1 },
    };
    for (const Case& c : cases) {
        HANDLE h = Open(c.path);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.path;
        BOOL ok = FALSE;
        DWORD returned = 0;
        auto out = Query(h, StorageAdapterProperty, 256, ok, returned);
        ASSERT_TRUE(ok) << c.path;
        const auto* adapter = reinterpret_cast<const STORAGE_ADAPTER_DESCRIPTOR*>(out.data());
        EXPECT_EQ(adapter->BusType, c.bus) << c.path;
        EXPECT_EQ(adapter->SrbType, c.srbType) << c.path;
        EXPECT_GT(adapter->MaximumTransferLength, 0u);

        out = Query(h, StorageAccessAlignmentProperty, 256, ok, returned);
        ASSERT_TRUE(ok);
        const auto* alignment = reinterpret_cast<const STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR*>(out.data());
        EXPECT_EQ(alignment->BytesPerLogicalSector, 512u);
        EXPECT_EQ(alignment->BytesPerPhysicalSector, c.physicalSector) << c.path;

        // A raw buffer of 40 bytes, read through the structure once the call has filled it.
        std::uint8_t geometry[40] = {};
        ASSERT_TRUE(DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, geometry, sizeof(geometry),
                                    &returned, nullptr));
        EXPECT_EQ(reinterpret_cast<const DISK_GEOMETRY_EX*>(geometry)->DiskSize.QuadPart, c.size) << c.path;
        EXPECT_EQ(reinterpret_cast<const DISK_GEOMETRY_EX*>(geometry)->Geometry.BytesPerSector, 512u);

        SCSI_ADDRESS address {};
        ASSERT_TRUE(
            DeviceIoControl(h, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &address, sizeof(address), &returned, nullptr));
        EXPECT_EQ(address.Length, sizeof(SCSI_ADDRESS));
        // The emulated adapter port carries the same number as the drive.
        EXPECT_EQ(address.PortNumber, c.number);

        STORAGE_DEVICE_NUMBER number {};
        ASSERT_TRUE(DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number), &returned,
                                    nullptr));
        EXPECT_EQ(number.DeviceType, FILE_DEVICE_DISK);
        EXPECT_EQ(number.DeviceNumber, c.number);
        // Partition 0 stands for the whole disk. Volume handles report 1 in the test for extents.
        EXPECT_EQ(number.PartitionNumber, 0u);
        CloseHandle(h);
    }
}

TEST_F(StorageApiTest, IoctlErrorReplies)
{
    HANDLE h = Open("\\\\.\\PhysicalDrive1");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Opened without read or write access, to separate requests that need access from those that
    // do not.
    HANDLE queryOnly = Open("\\\\.\\PhysicalDrive1", 0);
    ASSERT_NE(queryOnly, INVALID_HANDLE_VALUE);
    std::uint8_t small[4] = {};
    std::uint8_t buffer[512] = {};
    STORAGE_PROPERTY_QUERY query {};
    query.PropertyId = StorageDeviceProperty;
    ATA_PASS_THROUGH_DIRECT apt {};
    apt.Length = sizeof(apt);
    apt.AtaFlags = ATA_FLAGS_DATA_IN;
    apt.DataTransferLength = sizeof(buffer);
    apt.DataBuffer = buffer;
    // Element 6 of the task file is the command register, and 0xEC is IDENTIFY DEVICE. The request
    // is well formed, so its refusal is due to the drive or the handle.
    apt.CurrentTaskFile[6] = 0xEC;
    std::vector<std::uint8_t> ex(160, 0);
    reinterpret_cast<SCSI_PASS_THROUGH_DIRECT_EX*>(ex.data())->Length = sizeof(SCSI_PASS_THROUGH_DIRECT_EX);
    // A complete NVMe command header, so that the refusal comes from the drive not being NVMe and
    // not from a malformed request.
    std::vector<std::uint8_t> protocol(144, 0);
    auto* command = reinterpret_cast<STORAGE_PROTOCOL_COMMAND*>(protocol.data());
    command->Version = STORAGE_PROTOCOL_STRUCTURE_VERSION;
    command->Length = sizeof(STORAGE_PROTOCOL_COMMAND);
    command->ProtocolType = ProtocolTypeNvme;
    command->CommandLength = STORAGE_PROTOCOL_COMMAND_LENGTH_NVME;
    STORAGE_PROPERTY_QUERY unknown {};
    // A value without a named property, to reach the reply for unknown ones.
    unknown.PropertyId = STORAGE_PROPERTY_ID(99);

    struct Case {
        const char* name;
        HANDLE handle;
        DWORD code;
        void* in;
        DWORD inLength;
        void* out;
        DWORD outLength;
        DWORD error;
    };
    // The same ATA request appears twice. The handle without access gets ERROR_ACCESS_DENIED and
    // the full one ERROR_INVALID_FUNCTION, so access is judged before the question whether the
    // bridge can carry ATA.
    const Case cases[] = {
        { "unknown control code", h, 0x00221234, nullptr, 0, nullptr, 0, ERROR_INVALID_FUNCTION },
        { "query without input", h, IOCTL_STORAGE_QUERY_PROPERTY, nullptr, 0, buffer, 512, ERROR_INVALID_PARAMETER },
        { "descriptor into 4 bytes", h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), small, 4,
          ERROR_INSUFFICIENT_BUFFER },
        { "unknown property", h, IOCTL_STORAGE_QUERY_PROPERTY, &unknown, sizeof(unknown), buffer, 512,
          ERROR_NOT_SUPPORTED },
        { "geometry into 4 bytes", h, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, small, 4,
          ERROR_INSUFFICIENT_BUFFER },
        { "ATA through a USB bridge", h, IOCTL_ATA_PASS_THROUGH_DIRECT, &apt, sizeof(apt), &apt, sizeof(apt),
          ERROR_INVALID_FUNCTION },
        { "pass-through without write access", queryOnly, IOCTL_ATA_PASS_THROUGH_DIRECT, &apt, sizeof(apt), &apt,
          sizeof(apt), ERROR_ACCESS_DENIED },
        { "extended request on a SCSI request block adapter", h, IOCTL_SCSI_PASS_THROUGH_DIRECT_EX, ex.data(), 160,
          ex.data(), 160, ERROR_INVALID_FUNCTION },
        { "NVMe command to a USB stick", h, IOCTL_STORAGE_PROTOCOL_COMMAND, protocol.data(), 144, protocol.data(), 144,
          ERROR_NOT_SUPPORTED },
        { "extents of a disk", h, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer, 512,
          ERROR_INVALID_FUNCTION },
    };
    for (const Case& c : cases) {
        // Without this, the code of the case before could satisfy the check for this one.
        SetLastError(0);
        DWORD returned = 0;
        EXPECT_FALSE(DeviceIoControl(c.handle, c.code, c.in, c.inLength, c.out, c.outLength, &returned, nullptr))
            << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    DWORD returned = 0;
    // Property queries need no access rights, so the handle that was refused above works here.
    EXPECT_TRUE(DeviceIoControl(queryOnly, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), buffer, 512, &returned,
                                nullptr));
    CloseHandle(queryOnly);
    CloseHandle(h);
    // Uses the closed handle on purpose. No handle is opened in between, so the old value cannot
    // name a new object.
    EXPECT_FALSE(
        DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), buffer, 512, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(StorageApiTest, UpdateResetAndExistsQueries)
{
    HANDLE disk = Open("\\\\.\\PhysicalDrive1");
    HANDLE volume = Open("\\\\.\\G:");
    ASSERT_NE(disk, INVALID_HANDLE_VALUE);
    ASSERT_NE(volume, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    // Both the disk and the volume handle accept this request, and the disk handle stays usable
    // after the reset that follows.
    EXPECT_TRUE(DeviceIoControl(disk, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_TRUE(DeviceIoControl(volume, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_TRUE(DeviceIoControl(disk, IOCTL_STORAGE_RESET_DEVICE, nullptr, 0, nullptr, 0, &returned, nullptr));

    struct Case {
        STORAGE_PROPERTY_ID property;
        bool exists;
    };
    // An exists query has no output buffer: success or failure of the call is itself the answer.
    // The protocol-specific property is the one the USB stick lacks.
    const Case cases[] = { { StorageDeviceProperty, true },
                           { StorageAdapterProperty, true },
                           { StorageAccessAlignmentProperty, true },
                           { StorageAdapterProtocolSpecificProperty, false } };
    for (const Case& c : cases) {
        STORAGE_PROPERTY_QUERY query {};
        query.PropertyId = c.property;
        query.QueryType = PropertyExistsQuery;
        EXPECT_EQ(bool(DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), nullptr, 0, &returned,
                                       nullptr)),
                  c.exists)
            << c.property;
    }
    // A volume answers the disk queries of the drive it lies on.
    BOOL ok = FALSE;
    const auto out = Query(volume, StorageDeviceProperty, 512, ok, returned);
    ASSERT_TRUE(ok);
    EXPECT_EQ(reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(out.data())->BusType, BusTypeUsb);
    CloseHandle(volume);
    CloseHandle(disk);
}

TEST_F(StorageApiTest, ScsiInquiryThroughThePlainRequest)
{
    HANDLE h = Open("\\\\.\\PhysicalDrive1");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::uint8_t inquiry[96] = {};
    // Holds the 56-byte request followed by 64 bytes for sense, 120 in total. SenseInfoOffset
    // below points at the second part.
    std::vector<std::uint8_t> raw(120, 0);
    auto* sptd = reinterpret_cast<SCSI_PASS_THROUGH_DIRECT*>(raw.data());
    sptd->Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    sptd->CdbLength = 6;
    sptd->Cdb[0] = 0x12;
    // The allocation length in the command and DataTransferLength both state the buffer size, one
    // for the drive and one for the system.
    sptd->Cdb[4] = sizeof(inquiry);
    sptd->DataIn = SCSI_IOCTL_DATA_IN;
    sptd->DataTransferLength = sizeof(inquiry);
    sptd->DataBuffer = inquiry;
    sptd->SenseInfoLength = 64;
    sptd->SenseInfoOffset = sizeof(SCSI_PASS_THROUGH_DIRECT);
    sptd->TimeOutValue = 5;
    DWORD returned = 0;
    ASSERT_TRUE(
        DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH_DIRECT, raw.data(), 120, raw.data(), 120, &returned, nullptr));
    EXPECT_EQ(sptd->ScsiStatus, 0);
    // The vendor field takes bytes 8 to 15 of the INQUIRY data and has no terminator, hence the
    // explicit length.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inquiry + 8), 8), "Test    ");

    // ATA PASS-THROUGH is not carried by this bridge: CHECK CONDITION with sense, not a failed call.
    std::memset(raw.data() + 36, 0, 16);
    sptd->CdbLength = 16;
    sptd->Cdb[0] = 0x85;
    // Protocol 4 is PIO data in, shifted past bit 0, which stays clear for a 28-bit command.
    sptd->Cdb[1] = 4 << 1;
    sptd->Cdb[2] = 0x0E;
    sptd->Cdb[14] = 0xEC;
    // The buffer of the INQUIRY has to be detached, since this request reuses the structure but
    // moves no data.
    sptd->DataTransferLength = 0;
    sptd->DataBuffer = nullptr;
    sptd->DataIn = SCSI_IOCTL_DATA_UNSPECIFIED;
    // Set again because the field also carries a result, and the first call may have left another
    // value in it.
    sptd->SenseInfoLength = 64;
    ASSERT_TRUE(
        DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH_DIRECT, raw.data(), 120, raw.data(), 120, &returned, nullptr));
    EXPECT_EQ(sptd->ScsiStatus, 2);
    ASSERT_GT(sptd->SenseInfoLength, 2);
    // The sense area begins right behind the 56-byte request.
    const std::uint8_t* sense = raw.data() + 56;
    // The format decides where the key sits: response codes 72h and 73h (descriptor) have it in
    // byte 1, 70h and 71h (fixed) in byte 2. The mask 0x7F drops the top bit, which is not part of
    // the code. Key 5 is ILLEGAL REQUEST.
    const std::uint8_t key = (sense[0] & 0x7F) >= 0x72 ? sense[1] & 0x0F : sense[2] & 0x0F;
    EXPECT_EQ(key, 0x05);
    CloseHandle(h);
}

TEST_F(StorageApiTest, PositionedReadAndWriteReachTheImage)
{
    HANDLE h = Open("\\\\.\\PhysicalDrive0");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // F: ends at 5 MiB, so this write needs no lock or dismount.
    const std::uint64_t offset = 6 * kMiB; // outside the volume
    std::vector<std::uint8_t> data(4096);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, data.data(), 4096, &written, &at)) << GetLastError();
    EXPECT_EQ(written, 4096u);
    std::vector<std::uint8_t> back(4096, 0);
    DWORD read = 0;
    // Filled in again so that the read does not depend on what the write left in the structure.
    at = At(offset);
    ASSERT_TRUE(ReadFile(h, back.data(), 4096, &read, &at));
    EXPECT_EQ(back, data);
    CloseHandle(h);

    // Reads the file behind the drive after the handle is closed. This shows that the bytes
    // reached the image at the same offset, which reading back through the handle alone would not.
    QFile image(imagePath);
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    ASSERT_TRUE(image.seek(static_cast<qint64>(offset)));
    const QByteArray onDisk = image.read(4096);
    EXPECT_EQ(std::memcmp(onDisk.constData(), data.data(), 4096), 0);
}

TEST_F(StorageApiTest, TransfersWithoutAnOverlappedFollowTheFilePointer)
{
    HANDLE h = Open("\\\\.\\PhysicalDrive0");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<std::uint8_t> data(1024);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i / 512 + 1);
    OVERLAPPED at = At(6 * kMiB);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, data.data(), 1024, &done, &at));
    at = At(6 * kMiB);
    std::vector<std::uint8_t> sector(512, 0);
    // A read at a given position also moves the file pointer, here to 6 MiB + 512.
    ASSERT_TRUE(ReadFile(h, sector.data(), 512, &done, &at));
    EXPECT_EQ(sector[0], 1);
    // Without an OVERLAPPED the read goes on from the file pointer and must deliver the second
    // sector.
    ASSERT_TRUE(ReadFile(h, sector.data(), 512, &done, nullptr));
    EXPECT_EQ(sector[0], 2);
    CloseHandle(h);
}

TEST_F(StorageApiTest, SectorIoErrors)
{
    HANDLE h = Open("\\\\.\\PhysicalDrive0");
    HANDLE readOnly = Open("\\\\.\\PhysicalDrive0", GENERIC_READ);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<std::uint8_t> buffer(4096, 0);
    struct Case {
        const char* name;
        HANDLE handle;
        bool write;
        std::uint64_t offset;
        DWORD length;
        DWORD error;
    };
    // Where two reasons could refuse a transfer, the case leaves one. The read-only handle writes
    // at 6 MiB, outside F:, so the mounted volume is not the cause. The crossing case starts in
    // the last sector, and the whole transfer fails even though its first half would fit.
    const Case cases[] = {
        { "offset inside a sector", h, false, 100, 512, ERROR_INVALID_PARAMETER },
        { "length not whole sectors", h, false, 0, 100, ERROR_INVALID_PARAMETER },
        { "past the end", h, false, 8 * kMiB, 512, ERROR_SECTOR_NOT_FOUND },
        { "crossing the end", h, true, 8 * kMiB - 512, 1024, ERROR_SECTOR_NOT_FOUND },
        { "write on a read-only handle", readOnly, true, 6 * kMiB, 512, ERROR_ACCESS_DENIED },
        { "write into the mounted volume", h, true, 2 * kMiB, 512, ERROR_ACCESS_DENIED },
    };
    for (const Case& c : cases) {
        OVERLAPPED at = At(c.offset);
        DWORD done = 0;
        // Each case must set its own error code.
        SetLastError(0);
        const BOOL ok = c.write ? WriteFile(c.handle, buffer.data(), c.length, &done, &at)
                                : ReadFile(c.handle, buffer.data(), c.length, &done, &at);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    CloseHandle(readOnly);
    CloseHandle(h);
}

TEST_F(StorageApiTest, VolumesAreListedWithTheirMountPoints)
{
    char name[MAX_PATH] = {};
    HANDLE find = FindFirstVolumeA(name, sizeof(name));
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // The first name comes with the search handle, and the loop adds the others.
    std::vector<std::string> names { name };
    while (FindNextVolumeA(find, name, sizeof(name)))
        names.push_back(name);
    // The loop ends on any failure. This code is what shows that the list was complete.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindVolumeClose(find));
    // The order counts too: the volume of drive 0 comes before that of drive 1.
    EXPECT_EQ(names, (std::vector<std::string> { kImageVolume, kStickVolume }));

    char paths[64] = {};
    DWORD length = 0;
    ASSERT_TRUE(GetVolumePathNamesForVolumeNameA(kImageVolume, paths, sizeof(paths), &length));
    // The result is a list of strings closed by an extra zero: three characters for the path, its
    // terminator and the final one make 5.
    EXPECT_EQ(length, 5u);
    EXPECT_STREQ(paths, "F:\\");
    EXPECT_EQ(paths[4], '\0');
    EXPECT_FALSE(GetVolumePathNamesForVolumeNameA(kImageVolume, paths, 3, &length));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    // A buffer that is too small still yields the length needed, so a caller can allocate it and
    // ask again.
    EXPECT_EQ(length, 5u);
    std::string stripped(kImageVolume);
    // The volume name without its closing backslash is refused as invalid.
    stripped.pop_back();
    EXPECT_FALSE(GetVolumePathNamesForVolumeNameA(stripped.c_str(), paths, sizeof(paths), &length));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    // Ten characters cannot hold a volume name, so the search fails before it begins.
    EXPECT_FALSE(FindFirstVolumeA(name, 10) != INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);

    const DWORD drives = GetLogicalDrives();
    // Bit 0 stands for A:, so F: is bit 5 (0x20) and G: is bit 6 (0x40).
    EXPECT_TRUE(drives & (1u << ('F' - 'A')));
    EXPECT_TRUE(drives & (1u << ('G' - 'A')));
    EXPECT_FALSE(drives & (1u << ('H' - 'A')));
}

TEST_F(StorageApiTest, VolumeHandlesGiveExtentsAndDeviceNumbers)
{
    struct Case {
        const char* path;
        DWORD disk;
        std::int64_t offset;
        std::int64_t length;
    };
    // Device names of volumes come without a closing backslash, either by GUID or by letter, and
    // the letter may be in lower case.
    const Case cases[] = {
        { "\\\\?\\Volume{11111111-2222-4333-8444-000000000001}", 0, kMiB, 4 * kMiB },
        { "\\\\.\\G:", 1, kMiB, 32 * kMiB },
        { "\\\\.\\f:", 0, kMiB, 4 * kMiB },
    };
    for (const Case& c : cases) {
        HANDLE v = Open(c.path);
        ASSERT_NE(v, INVALID_HANDLE_VALUE) << c.path;
        std::uint8_t out[500] = {};
        DWORD returned = 0;
        ASSERT_TRUE(
            DeviceIoControl(v, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, out, sizeof(out), &returned, nullptr));
        const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(out);
        // Must hold before Extents[0] is read.
        ASSERT_EQ(extents->NumberOfDiskExtents, 1u);
        EXPECT_EQ(extents->Extents[0].DiskNumber, c.disk) << c.path;
        EXPECT_EQ(extents->Extents[0].StartingOffset.QuadPart, c.offset);
        EXPECT_EQ(extents->Extents[0].ExtentLength.QuadPart, c.length);
        STORAGE_DEVICE_NUMBER number {};
        ASSERT_TRUE(DeviceIoControl(v, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number), &returned,
                                    nullptr));
        EXPECT_EQ(number.DeviceNumber, c.disk);
        // Partitions are counted from 1, so a volume handle can be told from a whole disk, which
        // reports 0.
        EXPECT_EQ(number.PartitionNumber, 1u);
        CloseHandle(v);
    }
    for (const char* missing : { "\\\\?\\Volume{00000000-0000-0000-0000-000000000000}", "\\\\.\\H:" }) {
        EXPECT_EQ(Open(missing), INVALID_HANDLE_VALUE) << missing;
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    }
    // The closing backslash makes the name mean the root folder of the volume and not the device,
    // and that open is refused.
    EXPECT_EQ(Open(kImageVolume), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(StorageApiTest, RawWritesIntoAVolumeNeedItLockedOrDismounted)
{
    HANDLE disk = Open("\\\\.\\PhysicalDrive0");
    ASSERT_NE(disk, INVALID_HANDLE_VALUE);
    std::vector<std::uint8_t> data(512, 0xA5);
    // Tries one sector at 2 MiB, inside F:, through the disk handle. The same attempt is repeated
    // after each change of lock or mount state, with a new OVERLAPPED for each try.
    auto writeIntoVolume = [&] {
        OVERLAPPED at = At(2 * kMiB);
        DWORD done = 0;
        return WriteFile(disk, data.data(), 512, &done, &at);
    };
    EXPECT_FALSE(writeIntoVolume());
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    HANDLE volume = Open("\\\\.\\F:");
    ASSERT_NE(volume, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    // The lock belongs to the volume handle, yet it opens the way for writes through the separate
    // disk handle.
    ASSERT_TRUE(DeviceIoControl(volume, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_TRUE(writeIntoVolume()) << GetLastError();
    // A second handle cannot take the lock while the first holds it.
    HANDLE other = Open("\\\\.\\F:");
    EXPECT_FALSE(DeviceIoControl(other, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Unlocking works just for the handle that holds the lock. Another handle is told that nothing
    // is locked, although the volume is.
    EXPECT_FALSE(DeviceIoControl(other, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
    CloseHandle(other);
    ASSERT_TRUE(DeviceIoControl(volume, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    // Giving up the lock closes the range again at once, with the volume handle still open.
    EXPECT_FALSE(writeIntoVolume());

    // A dismount alone, without a lock, is enough to permit raw writes for as long as this handle
    // stays open.
    ASSERT_TRUE(DeviceIoControl(volume, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_TRUE(writeIntoVolume());
    CloseHandle(volume);
    // Closing the handle that dismounted it lets the file system mount again.
    EXPECT_FALSE(writeIntoVolume());
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(disk);
    // The dismount also leaves a trace in the event log of the machine.
    EXPECT_TRUE(machine.Events().filter(QStringLiteral("dismount")).size() >= 1);
}

TEST_F(StorageApiTest, VolumeInUseCannotBeLockedButCanBeDismounted)
{
    QJsonObject stick = UsbStickEntry(0);
    QJsonObject partition = Partition(kMiB, 8 * kMiB, "{11111111-2222-4333-8444-000000000003}", "K");
    // Marks the volume as busy. That must defeat the lock but not the dismount.
    partition.insert("inUse", true);
    stick.insert("partitions", QJsonArray { partition });
    // Replaces both drives of the fixture, so drive 0 is a stick with K: from here on.
    SetDrives(machine, QJsonArray { stick });
    HANDLE volume = Open("\\\\.\\K:");
    ASSERT_NE(volume, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    EXPECT_FALSE(DeviceIoControl(volume, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(DeviceIoControl(volume, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    CloseHandle(volume);
}

TEST_F(StorageApiTest, MountPointsComeAndGo)
{
    ASSERT_TRUE(SetVolumeMountPointA("M:\\", kStickVolume)) << GetLastError();
    EXPECT_TRUE(GetLogicalDrives() & (1u << ('M' - 'A')));
    char paths[64] = {};
    DWORD length = 0;
    ASSERT_TRUE(GetVolumePathNamesForVolumeNameA(kStickVolume, paths, sizeof(paths), &length));
    // A new letter is added to the old one. The list holds both strings one after the other, and
    // the second begins at index 4, after "G:\" and its terminator.
    EXPECT_STREQ(paths, "G:\\");
    EXPECT_STREQ(paths + 4, "M:\\");
    HANDLE v = Open("\\\\.\\M:");
    EXPECT_NE(v, INVALID_HANDLE_VALUE);
    CloseHandle(v);

    // A folder mount point shows the volume's files.
    QDir().mkpath(machine.Path(QStringLiteral("drives/F/mnt/stick")));
    // Written straight into the folder behind G:, to be looked for later through the other mount
    // points.
    QFile marker(machine.Path(QStringLiteral("drives/G/marker.txt")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    ASSERT_TRUE(SetVolumeMountPointA("F:\\mnt\\stick\\", kStickVolume)) << GetLastError();
    // The mounted folder leads to the files of the stick, so the marker appears below F: without
    // having been copied there.
    EXPECT_TRUE(QFile::exists(machine.Path(QStringLiteral("drives/F/mnt/stick/marker.txt"))));

    struct Case {
        const char* mountPoint;
        const char* volume;
        DWORD error;
    };
    // Mount point and volume name each need the closing backslash. A well-formed but unknown GUID,
    // a letter that is taken and a folder that does not exist have error codes of their own.
    const Case failures[] = {
        { "N:", kStickVolume, ERROR_INVALID_NAME },
        { "N:\\", "\\\\?\\Volume{11111111-2222-4333-8444-000000000002}", ERROR_INVALID_NAME },
        { "N:\\", "\\\\?\\Volume{99999999-2222-4333-8444-000000000002}\\", ERROR_FILE_NOT_FOUND },
        { "F:\\", kStickVolume, ERROR_DIR_NOT_EMPTY },
        { "F:\\nowhere\\", kStickVolume, ERROR_PATH_NOT_FOUND },
    };
    for (const Case& c : failures) {
        EXPECT_FALSE(SetVolumeMountPointA(c.mountPoint, c.volume)) << c.mountPoint;
        EXPECT_EQ(GetLastError(), c.error) << c.mountPoint;
    }

    ASSERT_TRUE(DeleteVolumeMountPointA("M:\\"));
    // Removing one letter takes away its bit while the volume remains mounted elsewhere.
    EXPECT_FALSE(GetLogicalDrives() & (1u << ('M' - 'A')));
    ASSERT_TRUE(DeleteVolumeMountPointA("F:\\mnt\\stick\\"));
    // The folder is cut off from the stick, so the marker is no longer visible there.
    EXPECT_FALSE(QFile::exists(machine.Path(QStringLiteral("drives/F/mnt/stick/marker.txt"))));
    // The letter is already gone, so a second removal must fail.
    EXPECT_FALSE(DeleteVolumeMountPointA("M:\\"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // Removing the last letter keeps the files with the volume.
    ASSERT_TRUE(DeleteVolumeMountPointA("G:\\"));
    EXPECT_FALSE(GetLogicalDrives() & (1u << ('G' - 'A')));
    ASSERT_TRUE(SetVolumeMountPointA("N:\\", kStickVolume));
    // Looks in the folder the volume itself reports, which shows that the marker survived the time
    // without any letter.
    EXPECT_TRUE(QFile::exists(
        winapi::storage::StorageMachine::Current()->FindVolumeByGuid("{11111111-2222-4333-8444-000000000002}")->folder
        + QStringLiteral("/marker.txt")));

    // The filter matches the text anywhere in a line. Three mounts and three removals have
    // succeeded so far.
    const QStringList events = machine.Events().filter(QStringLiteral("mount"));
    EXPECT_GE(events.size(), 5);
    // The mount state outlives a reload of the machine.
    winapi::Machine::Reload();
    // N: is now the sole mount point, and it must still be there after the reload.
    ASSERT_TRUE(GetVolumePathNamesForVolumeNameA(kStickVolume, paths, sizeof(paths), &length));
    EXPECT_STREQ(paths, "N:\\");
}

TEST_F(StorageApiTest, VolumeSpanningTwoDrivesHasAnExtentOnEach)
{
    QJsonObject a = UsbStickEntry(0);
    QJsonObject b = UsbStickEntry(1);
    a.insert("partitions", QJsonArray { Partition(kMiB, 8 * kMiB, "{11111111-2222-4333-8444-00000000000a}", "S") });
    // The same GUID and letter as on the first drive, which makes the two partitions one volume.
    b.insert("partitions", QJsonArray { Partition(2 * kMiB, 4 * kMiB, "{11111111-2222-4333-8444-00000000000a}", "S") });
    SetDrives(machine, QJsonArray { a, b });
    HANDLE v = Open("\\\\.\\S:");
    ASSERT_NE(v, INVALID_HANDLE_VALUE);
    // Room for the 8-byte header and one 24-byte extent, but the volume has two.
    std::uint8_t out[32] = {};
    DWORD returned = 0;
    EXPECT_FALSE(
        DeviceIoControl(v, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, out, sizeof(out), &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    // The count is filled in even when the extents do not fit, so a caller can work out the size:
    // 8 + 2 * 24 = 56.
    EXPECT_EQ(reinterpret_cast<const VOLUME_DISK_EXTENTS*>(out)->NumberOfDiskExtents, 2u);
    std::uint8_t big[56] = {};
    ASSERT_TRUE(
        DeviceIoControl(v, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, big, sizeof(big), &returned, nullptr));
    const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(big);
    // Extents follow the order of the drives, so the second one lies on drive 1.
    EXPECT_EQ(extents->Extents[1].DiskNumber, 1u);
    EXPECT_EQ(extents->Extents[1].StartingOffset.QuadPart, 2 * kMiB);
    STORAGE_DEVICE_NUMBER number {};
    // A volume on two drives has no single device number, so the call fails instead of choosing
    // one.
    EXPECT_FALSE(
        DeviceIoControl(v, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number), &returned, nullptr));
    CloseHandle(v);
}

TEST_F(StorageApiTest, RemovedDriveFailsItsOpenHandlesAndLeavesTheEnumeration)
{
    HANDLE disk = Open("\\\\.\\PhysicalDrive1");
    ASSERT_NE(disk, INVALID_HANDLE_VALUE);
    // One drive backed by an image file and one without must behave alike when removed, so both
    // handles are opened first.
    HANDLE image = Open("\\\\.\\PhysicalDrive0");
    ASSERT_NE(image, INVALID_HANDLE_VALUE);
    const auto storage = winapi::storage::StorageMachine::Current();
    ASSERT_TRUE(storage->SetDrivePresent(1, false));
    ASSERT_TRUE(storage->SetDrivePresent(0, false));
    for (HANDLE h : { disk, image }) {
        std::vector<std::uint8_t> buffer(512);
        OVERLAPPED at = At(0);
        DWORD done = 0;
        EXPECT_FALSE(ReadFile(h, buffer.data(), 512, &done, &at));
        // Transfers and the device number report that the device is not connected, while the
        // property query below reports that there is no such device. Callers may depend on this
        // difference.
        EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
        // Starts as TRUE so that the check proves that the query changed it.
        BOOL ok = TRUE;
        DWORD returned = 0;
        Query(h, StorageDeviceProperty, 256, ok, returned);
        EXPECT_FALSE(ok);
        EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVICE);
        STORAGE_DEVICE_NUMBER number {};
        EXPECT_FALSE(DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number), &returned,
                                     nullptr));
        EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    }
    EXPECT_EQ(Open("\\\\.\\PhysicalDrive1"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The volume disappears together with its drive, so its letter can no longer be opened.
    EXPECT_EQ(Open("\\\\.\\F:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    char name[MAX_PATH];
    // With both drives gone there is no volume left, and the search fails at its first step
    // instead of returning an empty result.
    EXPECT_EQ(FindFirstVolumeA(name, sizeof(name)), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);

    // The drive can be opened again under its old number. The old handles still have to be closed
    // separately.
    ASSERT_TRUE(storage->SetDrivePresent(1, true));
    HANDLE again = Open("\\\\.\\PhysicalDrive1");
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
    CloseHandle(disk);
    CloseHandle(image);
}

// The pulled drives are machine state (state/pulled.json): another process on the machine
// that pulls a drive or puts it back writes that file, and this one takes it on at its next call.
TEST_F(StorageApiTest, DrivesPulledByAnotherProcessOfTheMachine)
{
    // The text is placed between the brackets of a JSON list: "1" gives [1] and "" an empty list.
    // The result is true just when the file was opened, written and committed.
    const auto pulledBy = [this](const char* numbers) {
        // As the other process's StorageMachine writes it: a new file in place of the old.
        QDir().mkpath(machine.Path(QStringLiteral("state")));
        // QSaveFile writes to a temporary file and puts it in place on commit, so a reader does
        // not find a half-written list.
        QSaveFile file(machine.Path(QStringLiteral("state/pulled.json")));
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray("{ \"pulled\": [") + numbers + "] }") > 0
            && file.commit();
    };
    HANDLE stick = Open("\\\\.\\PhysicalDrive1");
    ASSERT_NE(stick, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(pulledBy("1"));
    // Nothing is reloaded by hand: this open has to notice the changed file by itself.
    EXPECT_EQ(Open("\\\\.\\PhysicalDrive1"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    std::vector<std::uint8_t> buffer(512);
    OVERLAPPED at = At(0);
    DWORD done = 0;
    // The handle was opened before the pull, and it must fail as well.
    EXPECT_FALSE(ReadFile(stick, buffer.data(), 512, &done, &at));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    CloseHandle(stick);
    // The other drive is not in the list and stays usable.
    HANDLE image = Open("\\\\.\\PhysicalDrive0");
    EXPECT_NE(image, INVALID_HANDLE_VALUE);
    CloseHandle(image);

    // Put back, and the image disk pulled instead (same size of file: the replaced file counts).
    ASSERT_TRUE(pulledBy("0"));
    stick = Open("\\\\.\\PhysicalDrive1");
    EXPECT_NE(stick, INVALID_HANDLE_VALUE);
    CloseHandle(stick);
    EXPECT_EQ(Open("\\\\.\\PhysicalDrive0"), INVALID_HANDLE_VALUE);

    // A drive the emulator removed by itself stays removed when another drive comes back.
    winapi::storage::StorageMachine::Current()->FindDrive(1)->emulated->Remove();
    // The empty list brings back drive 0. Drive 1 was removed on the emulated drive itself and not
    // through the list, so it must stay away.
    ASSERT_TRUE(pulledBy(""));
    image = Open("\\\\.\\PhysicalDrive0");
    EXPECT_NE(image, INVALID_HANDLE_VALUE);
    CloseHandle(image);
    EXPECT_EQ(Open("\\\\.\\PhysicalDrive1"), INVALID_HANDLE_VALUE);
}

// This process's pulls are written for the others, and a process started later sees them.
TEST_F(StorageApiTest, PulledDrivesOutlastTheProcessThatPulledThem)
{
    // Drive 0 is pulled and put back, drive 1 just pulled. The saved list must therefore end as
    // [1], without a trace of drive 0.
    ASSERT_TRUE(winapi::storage::StorageMachine::Current()->SetDrivePresent(1, false));
    ASSERT_TRUE(winapi::storage::StorageMachine::Current()->SetDrivePresent(0, false));
    ASSERT_TRUE(winapi::storage::StorageMachine::Current()->SetDrivePresent(0, true));
    // Reads the file itself, since that is what another process would see.
    const QJsonArray pulled
        = QJsonDocument::fromJson(machine.ReadFile(QStringLiteral("state/pulled.json")))["pulled"].toArray();
    EXPECT_EQ(pulled, QJsonArray { 1 });
    // A reload loads the drives afresh, as a process started now would.
    winapi::Machine::Reload();
    EXPECT_EQ(Open("\\\\.\\PhysicalDrive1"), INVALID_HANDLE_VALUE);
    HANDLE image = Open("\\\\.\\PhysicalDrive0");
    EXPECT_NE(image, INVALID_HANDLE_VALUE);
    CloseHandle(image);
    // The pull is also recorded in the event log.
    EXPECT_TRUE(machine.Events().join('\n').contains("remove PhysicalDrive1"));
}

TEST_F(StorageApiTest, OrdinaryFilesOpenThroughThePathMap)
{
    // A path with a drive letter is mapped into the machine folder, here to drives/C/report.txt,
    // which is read back below.
    HANDLE f = CreateFileA("C:\\report.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(f, "hello", 5, &written, nullptr));
    CloseHandle(f);
    EXPECT_EQ(machine.ReadFile(QStringLiteral("drives/C/report.txt")), QByteArray("hello"));
    // CREATE_NEW must refuse a file that exists, where CREATE_ALWAYS above would have replaced it.
    EXPECT_EQ(CreateFileA("C:\\report.txt", GENERIC_READ, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(CreateFileA("C:\\missing.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(StorageApiTest, FilesOfThisComputerOpenOnlyWhenTheDescriptionNamesThem)
{
    // Lies in the machine folder, but no drive entry names it. It differs from the disk image in
    // that respect alone.
    const QString unnamed = machine.Path(QStringLiteral("unnamed.img"));
    QFile image(unnamed);
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write("untouched");
    image.close();
    struct Case {
        std::string path;
        DWORD access;
        bool opens;
    };
    const Case cases[] = {
        // The real drive of drives.json, under its own name.
        { imagePath.toStdString(), kReadWrite, true },  { unnamed.toStdString(), kReadWrite, false },
        { unnamed.toStdString(), GENERIC_READ, false }, { "/dev/loop0", kReadWrite, false },
        { "/etc/passwd", GENERIC_READ, false },         { "relative\\file.txt", GENERIC_READ, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A marker value, so that an open which fails without setting a code is noticed.
        SetLastError(0xDEAD);
        HANDLE h = CreateFileA(c.path.c_str(), c.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        // The image opens because a drive entry names it. The other paths must be refused even for
        // reading.
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        else
            EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    }
    // Refused before it is opened: a created file would exist now.
    const QString created = machine.Path(QStringLiteral("created.txt"));
    EXPECT_EQ(CreateFileA(created.toLocal8Bit().constData(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_FALSE(QFile::exists(created));
    // The refused attempts must also have left the contents alone.
    EXPECT_EQ(machine.ReadFile(QStringLiteral("unnamed.img")), QByteArray("untouched"));

    // The process's own scratch files, in its temporary folder outside the machine, open as
    // a Windows program's do; a new one is made there.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // If the scratch folder lay inside the machine, the next open would not show that outside
    // temporary files are allowed.
    ASSERT_FALSE(scratch.path().startsWith(machine.Path(QString())));
    const QString made = scratch.filePath(QStringLiteral("made.bin"));
    // CREATE_NEW succeeds just for a file that does not exist yet, so the file found afterwards
    // was made by this call.
    HANDLE h = CreateFileA(made.toLocal8Bit().constData(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(h);
    EXPECT_TRUE(QFile::exists(made));
}
