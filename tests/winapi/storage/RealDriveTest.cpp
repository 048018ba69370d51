/*
 * Runs the Windows storage calls against drives backed by something real on the host: a plain
 * image file or a Linux loop device. Data written through the drive handle must come back
 * unchanged for aligned and unaligned buffers, and for the loop device it must also be found in
 * the image underneath. Pass-through commands have to be refused on both kinds of backing. The
 * loop device test needs the right to create such devices and skips itself where that fails.
 */
#include "StorageTestDrives.h"

#include "StorageTestSupport.h"

#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/NtDdScsi.h"
#include "winapi/storage/WinIoCtl.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using StorageTestSupport::kMiB;

// Memory from aligned_alloc must go back through free, not through the delete that unique_ptr uses
// by default.
struct AlignedFree {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

// Creates a file of the given size that reads as zeroes. An empty string signals failure, which
// callers have to check before using the path.
QString MakeImage(const TestMachine& machine, const QString& name, qint64 size)
{
    const QString path = machine.Path(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return {};
    return path;
}

HANDLE OpenDrive0()
{
    return CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH | FILE_ATTRIBUTE_DEVICE,
                       nullptr);
}

// Writes a pattern at `offset` from an aligned and from an unaligned buffer and reads it back.
void WriteAndReadBack(HANDLE h, std::uint64_t offset)
{
    constexpr DWORD kLength = 64 * 1024;
    // The size given to aligned_alloc should be a multiple of the alignment: 64 KiB + 4096 is 17 *
    // 4096. The extra page leaves room for the shifted buffer.
    std::unique_ptr<std::uint8_t, AlignedFree> aligned(
        static_cast<std::uint8_t*>(std::aligned_alloc(4096, kLength + 4096)));
    // The shift is part of the pattern, so the second pass cannot succeed on data left by the
    // first: byte 1 is 13, then 21. The pass with shift 8 runs last, and its bytes are what stays
    // on the drive.
    for (std::size_t shift : { std::size_t(0), std::size_t(8) }) {
        std::uint8_t* data = aligned.get() + shift;
        for (DWORD i = 0; i < kLength; ++i)
            data[i] = static_cast<std::uint8_t>(i * 13 + shift);
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD done = 0;
        ASSERT_TRUE(WriteFile(h, data, kLength, &done, &at)) << GetLastError();
        EXPECT_EQ(done, kLength);
        // Reading to an odd address makes the read buffer unaligned in both passes.
        std::vector<std::uint8_t> back(kLength + 1);
        ASSERT_TRUE(ReadFile(h, back.data() + 1, kLength, &done, &at)) << GetLastError();
        EXPECT_EQ(std::memcmp(back.data() + 1, data, kLength), 0) << "shift " << shift;
    }
}

// Ties a loop device to a scope: attached in the constructor, detached in the destructor.
class LoopDevice {
public:
    explicit LoopDevice(const QString& image)
    {
        QProcess losetup;
        losetup.start(QStringLiteral("losetup"), { QStringLiteral("--find"), QStringLiteral("--show"), image });
        // The --show option makes losetup print the chosen device name. On any failure the name
        // stays empty, which callers test for and which makes the destructor do nothing.
        if (losetup.waitForFinished(30000) && losetup.exitStatus() == QProcess::NormalExit && losetup.exitCode() == 0)
            m_device = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
    }
    ~LoopDevice()
    {
        if (!m_device.isEmpty())
            QProcess::execute(QStringLiteral("losetup"), { QStringLiteral("--detach"), m_device });
    }
    QString Device() const { return m_device; }

private:
    QString m_device;
};

} // namespace

TEST(RealDriveTest, ImageFileEntryReadsWritesAndRefusesPassThrough)
{
    TestMachine machine;
    const QString image = MakeImage(machine, QStringLiteral("real.img"), 4 * kMiB);
    ASSERT_FALSE(image.isEmpty());
    SetDrives(machine, QJsonArray { ImageEntry(0, image) });
    HANDLE h = OpenDrive0();
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    WriteAndReadBack(h, kMiB);

    std::uint8_t identify[512] = {};
    ATA_PASS_THROUGH_DIRECT apt {};
    apt.Length = sizeof(apt);
    apt.AtaFlags = ATA_FLAGS_DATA_IN;
    apt.DataTransferLength = 512;
    apt.DataBuffer = identify;
    // Index 6 of the task file is the command register, and 0xEC is IDENTIFY DEVICE.
    apt.CurrentTaskFile[6] = 0xEC;
    DWORD returned = 0;
    // An image file has no ATA device behind it, so the command is refused instead of being
    // answered with made-up data.
    EXPECT_FALSE(
        DeviceIoControl(h, IOCTL_ATA_PASS_THROUGH_DIRECT, &apt, sizeof(apt), &apt, sizeof(apt), &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    EXPECT_FALSE(DeviceIoControl(h, IOCTL_STORAGE_RESET_DEVICE, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    CloseHandle(h);
}

TEST(RealDriveTest, MissingRealPathLeavesNoDrive)
{
    TestMachine machine;
    // The path is never created, so the entry must yield no drive at all rather than an empty one.
    SetDrives(machine, QJsonArray { ImageEntry(0, machine.Path(QStringLiteral("absent.img"))) });
    EXPECT_EQ(OpenDrive0(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(RealDriveTest, LoopDeviceOpensAsPhysicalDrive0)
{
    TestMachine machine;
    const QString image = MakeImage(machine, QStringLiteral("loop.img"), 16 * kMiB);
    ASSERT_FALSE(image.isEmpty());
    // Declared after the machine and therefore destroyed first, so the device is detached before
    // the machine goes away.
    LoopDevice loop(image);
    if (loop.Device().isEmpty())
        GTEST_SKIP() << "loop devices are not available here";
    SetDrives(machine, QJsonArray { ImageEntry(0, loop.Device(), QStringLiteral("scsi")) });
    HANDLE h = OpenDrive0();
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();

    std::uint8_t geometry[40] = {};
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, geometry, sizeof(geometry), &returned,
                                nullptr));
    // The size must come from the device itself, matching the 16 MiB given to the image.
    EXPECT_EQ(reinterpret_cast<const DISK_GEOMETRY_EX*>(geometry)->DiskSize.QuadPart, 16 * kMiB);
    STORAGE_PROPERTY_QUERY query {};
    query.PropertyId = StorageAccessAlignmentProperty;
    STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR alignment {};
    ASSERT_TRUE(DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), &alignment, sizeof(alignment),
                                &returned, nullptr));
    EXPECT_EQ(alignment.BytesPerLogicalSector, 512u);
    // Only a lower bound, since the physical sector size can depend on the storage under the
    // image.
    EXPECT_GE(alignment.BytesPerPhysicalSector, 512u);

    WriteAndReadBack(h, 3 * kMiB);

    // A loop device is no SCSI device: SG_IO refuses, and so does the pass-through.
    std::uint8_t inquiry[36] = {};
    // One buffer holds the request and, right behind it, the room for sense data that
    // SenseInfoOffset points to.
    std::vector<std::uint8_t> raw(120, 0);
    auto* sptd = reinterpret_cast<SCSI_PASS_THROUGH_DIRECT*>(raw.data());
    sptd->Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    sptd->CdbLength = 6;
    // INQUIRY in its 6-byte form; byte 4 is the allocation length, here 36.
    sptd->Cdb[0] = 0x12;
    sptd->Cdb[4] = sizeof(inquiry);
    sptd->DataIn = SCSI_IOCTL_DATA_IN;
    sptd->DataTransferLength = sizeof(inquiry);
    sptd->DataBuffer = inquiry;
    sptd->SenseInfoOffset = sizeof(SCSI_PASS_THROUGH_DIRECT);
    EXPECT_FALSE(
        DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH_DIRECT, raw.data(), 120, raw.data(), 120, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    CloseHandle(h);

    // The bytes went through the loop device into the file the test made.
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.seek(3 * kMiB));
    const QByteArray onDisk = file.read(16);
    // Expects what the last pass of WriteAndReadBack left, with shift 8: the bytes start 8, 21, 34
    // and the sixteenth is 203.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<std::uint8_t>(onDisk[i]), static_cast<std::uint8_t>(i * 13 + 8)) << i;
}
