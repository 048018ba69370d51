/*
 * Checks the drives of the demo machine, both as programs see them through the Windows calls and
 * as files on the host. The fixture writes the demo document into a test machine and reloads it,
 * then the tests open drives by number and query them. The tests without the fixture let
 * WriteDemoDrives, or the machine's own start under a private TMPDIR, lay the files. These follow
 * the stick, drive 3, through being made, changed, erased and laid anew, with Machine::Reload
 * standing for the next program.
 */
#include "StorageTestDrives.h"

#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/machine/Machine.h"
#include "winapi/storage/DemoDrives.h"
#include "winapi/storage/StorageMachine.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/NtDdScsi.h"
#include "winapi/storage/VolumeApi.h"
#include "winapi/storage/WinIoCtl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Gives INVALID_HANDLE_VALUE when the machine has no drive of that number. The caller closes the
// handle.
HANDLE OpenDrive(int number)
{
    const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(number);
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_DEVICE, nullptr);
}

// Sends the ATA command IDENTIFY DEVICE and returns its 512 bytes as 256 words. If the call fails,
// the test is marked as failed but goes on with the words as they are, so the callers need no
// check of their own.
std::array<std::uint16_t, 256> IdentifyWords(HANDLE h)
{
    std::array<std::uint16_t, 256> words {};
    ATA_PASS_THROUGH_DIRECT apt {};
    apt.Length = sizeof(apt);
    apt.AtaFlags = ATA_FLAGS_DATA_IN | ATA_FLAGS_DRDY_REQUIRED;
    apt.DataTransferLength = 512;
    // With the direct form of the call, the data goes to this pointer and not behind the
    // structure. That is why the same structure can serve as input and output.
    apt.DataBuffer = words.data();
    apt.TimeOutValue = 5;
    // Index 6 of the task file is the command register, and 0xEC is IDENTIFY DEVICE.
    apt.CurrentTaskFile[6] = 0xEC;
    DWORD returned = 0;
    EXPECT_TRUE(
        DeviceIoControl(h, IOCTL_ATA_PASS_THROUGH_DIRECT, &apt, sizeof(apt), &apt, sizeof(apt), &returned, nullptr));
    return words;
}

class DemoDrivesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine.WriteFile(QStringLiteral("drives.json"), winapi::storage::DemoDrivesDocument().toJson());
        // The reload comes after the document is written, so the tests see the demo drives and not
        // what the machine had loaded before.
        winapi::Machine::Reload();
    }

    TestMachine machine;
};

} // namespace

TEST_F(DemoDrivesTest, FourDrivesWithTheirBuses)
{
    struct Case {
        int number;
        DWORD bus;
        bool removable;
    };
    // Drives 4 to 6 are left out of the table on purpose; only their neighbours are compared here.
    const Case cases[] = { { 0, BusTypeSata, false },
                           { 1, BusTypeSata, false },
                           { 2, BusTypeSas, false },
                           { 3, BusTypeUsb, true },
                           { 7, BusTypeSata, false } };
    for (const Case& c : cases) {
        HANDLE h = OpenDrive(c.number);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.number << " " << GetLastError();
        STORAGE_PROPERTY_QUERY query {};
        query.PropertyId = StorageDeviceProperty;
        // The descriptor has a fixed head followed by strings, so it needs a buffer larger than
        // the structure. The string offsets in it count from the start of this buffer.
        std::vector<std::uint8_t> out(1000);
        DWORD returned = 0;
        ASSERT_TRUE(DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), out.data(), 1000, &returned,
                                    nullptr));
        const auto* d = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(out.data());
        EXPECT_EQ(d->BusType, c.bus) << c.number;
        EXPECT_EQ(bool(d->RemovableMedia), c.removable) << c.number;
        // A SATA drive behind a SAS controller gives "ATA" as its vendor, filled up with blanks to
        // the eight characters of the SCSI vendor field.
        if (c.bus == BusTypeSas) {
            EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + d->VendorIdOffset), "ATA     ");
        }
        CloseHandle(h);
    }
    // After the SCSI, NVMe and SED drives 4-6 and the restore's disk 7.
    EXPECT_EQ(OpenDrive(8), INVALID_HANDLE_VALUE);
    // Images are sparse: a few hundred MiB each, next to nothing on disk.
    EXPECT_TRUE(QFile::exists(machine.Path(QStringLiteral("images/drive0.img"))));
}

// The two drives are told apart by bits of their IDENTIFY words. The SSD has to offer the erase
// commands, and the HDD the two features that can hide sectors from the host.
TEST_F(DemoDrivesTest, SsdHasSecurityAndSanitizeAndHddHasHiddenAreas)
{
    HANDLE ssd = OpenDrive(0);
    ASSERT_NE(ssd, INVALID_HANDLE_VALUE);
    const auto ssdWords = IdentifyWords(ssd);
    EXPECT_TRUE(ssdWords[128] & 0x0001) << "security supported";
    // Word 59 carries the sanitize bits: bit 12 for the feature set, bit 13 for crypto scramble
    // and bit 15 for block erase.
    EXPECT_TRUE(ssdWords[59] & 0x1000) << "sanitize supported";
    EXPECT_TRUE(ssdWords[59] & 0x2000) << "crypto scramble";
    EXPECT_TRUE(ssdWords[59] & 0x8000) << "block erase";
    // Word 217 is the rotation rate, where the value 1 stands for a medium that does not rotate.
    EXPECT_EQ(ssdWords[217], 1) << "solid state";
    CloseHandle(ssd);

    HANDLE hdd = OpenDrive(1);
    ASSERT_NE(hdd, INVALID_HANDLE_VALUE);
    const auto hddWords = IdentifyWords(hdd);
    EXPECT_TRUE(hddWords[82] & 0x0400) << "HPA feature set";
    EXPECT_TRUE(hddWords[83] & 0x0800) << "DCO";
    // Words 100 to 103 hold the count of sectors, lowest word first. Each word is widened to 64
    // bits before its shift, because a 16-bit value would be promoted to int only and could not be
    // shifted by 32 or 48.
    const std::uint64_t reported = std::uint64_t(hddWords[100]) | std::uint64_t(hddWords[101]) << 16
        | std::uint64_t(hddWords[102]) << 32 | std::uint64_t(hddWords[103]) << 48;
    std::uint8_t geometry[40] = {};
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(hdd, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, geometry, 40, &returned, nullptr));
    const auto size = reinterpret_cast<const DISK_GEOMETRY_EX*>(geometry)->DiskSize.QuadPart;
    // Windows gives the size in bytes and the drive gives it in 512-byte sectors. Both must
    // describe the same visible part: a full 320 MiB would be 655360 sectors, and the hidden area
    // keeps the count below that.
    EXPECT_EQ(std::uint64_t(size), reported * 512);
    EXPECT_LT(size, 320ll * 1024 * 1024) << "the host area hides the top of the drive";
    CloseHandle(hdd);
}

TEST_F(DemoDrivesTest, VolumesOfTheDemoDrives)
{
    // Bit 0 stands for A:, so C:, D: and E: are bits 2, 3 and 4: 4 + 8 + 16 = 0x1C. Other letters
    // are masked out and may exist or not.
    EXPECT_EQ(GetLogicalDrives() & 0x1C, 0x1Cu) << "C:, D: and E:";
    HANDLE c = CreateFileA("\\\\.\\C:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(c, INVALID_HANDLE_VALUE);
    STORAGE_DEVICE_NUMBER number {};
    DWORD returned = 0;
    ASSERT_TRUE(
        DeviceIoControl(c, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number), &returned, nullptr));
    // The volume handle answers with the number of the disk it lies on, which ties C: to drive 0.
    EXPECT_EQ(number.DeviceNumber, 0u);
    CloseHandle(c);
}

TEST(DemoDrivesFileTest, WrittenOnceAndLeftAloneAfterwards)
{
    // Calls WriteDemoDrives twice on one folder with a change by the user in between. The second
    // call must report success and still leave the changed file alone.
    QTemporaryDir dir;
    ASSERT_TRUE(winapi::storage::WriteDemoDrives(dir.path()));
    const QString path = QDir(dir.path()).filePath(QStringLiteral("drives.json"));
    ASSERT_TRUE(QFile::exists(path));
    QFile file(path);
    // Opening for writing alone truncates the file, so the short text replaces the whole document.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"drives\": []}");
    file.close();
    ASSERT_TRUE(winapi::storage::WriteDemoDrives(dir.path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{\"drives\": []}"));
}

// The demo stick is ready for a medium builder: its table and FAT volume read back with
// sfdisk and fsck.fat, as a stick bought in a shop would.
TEST(DemoDrivesFileTest, TheStickHasATableAndAFatVolume)
{
    QTemporaryDir dir;
    ASSERT_TRUE(winapi::storage::WriteDemoDrives(dir.path()));
    const QString image = QDir(dir.path()).filePath(QStringLiteral("images/drive3.img"));
    ASSERT_TRUE(QFile::exists(image));
    EXPECT_EQ(QFileInfo(image).size(), 192 * 1024 * 1024);

    QProcess table;
    table.start(QStringLiteral("sfdisk"), { QStringLiteral("-d"), image });
    ASSERT_TRUE(table.waitForFinished(30000));
    const QString layout = QString::fromUtf8(table.readAllStandardOutput());
    EXPECT_TRUE(layout.contains(QStringLiteral("label: dos"))) << layout.toStdString();
    // The numbers are 512-byte sectors: 2048 + 391168 = 393216, which is 192 MiB. The partition so
    // runs from 1 MiB to the very end of the image.
    EXPECT_TRUE(layout.contains(QStringLiteral("start=        2048, size=      391168, type=c")))
        << layout.toStdString();

    const QString volume = QDir(dir.path()).filePath(QStringLiteral("fat.img"));
    QProcess cut;
    // fsck.fat expects a file system at the start of its file, not a partition table. With blocks
    // of 1 MiB, skipping one block cuts off everything ahead of the partition.
    cut.start(QStringLiteral("dd"),
              { "if=" + image, "of=" + volume, QStringLiteral("bs=1M"), QStringLiteral("skip=1"),
                QStringLiteral("status=none") });
    ASSERT_TRUE(cut.waitForFinished(30000));
    QProcess check;
    check.start(QStringLiteral("fsck.fat"), { QStringLiteral("-n"), volume });
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();

    // Made once: a stick the user changed stays as it is.
    QFile file(image);
    // ReadWrite keeps the rest of the image, where WriteOnly would empty it. Only the first
    // sector, the one with the table, gets the marker bytes.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(QByteArray(512, '\x11'));
    file.close();
    // With drives.json gone, the next call cannot stop at the document that is already there. The
    // marker must survive all the same, so the image is protected on its own account.
    QFile::remove(QDir(dir.path()).filePath(QStringLiteral("drives.json")));
    ASSERT_TRUE(winapi::storage::WriteDemoDrives(dir.path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(512), QByteArray(512, '\x11'));
}

// An erased demo stick has no table, so no partition for its volume: the builder, which
// offers only a stick whose volume matches a partition of its layout, leaves it out. With
// its image removed, the next program on the demo machine lays it anew, as a shop sells
// it, and forgets what the machine kept of the stick's volumes (a stick the builder made).
TEST(DemoDrivesFileTest, ARemovedStickImageIsLaidAnewWithItsVolume)
{
    QTemporaryDir temp;
    // Both variables are kept so that they can be put back at the end. The private TMPDIR with no
    // machine named makes Reload set up a demo machine in a folder of this test alone.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    const QByteArray oldMachine = qgetenv(winapi::Machine::EnvironmentVariable);
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    qunsetenv(winapi::Machine::EnvironmentVariable);
    winapi::Machine::Reload();
    const QString root = winapi::Machine::Current()->Root();
    const QString image = QDir(root).filePath(QStringLiteral("images/drive3.img"));

    // The partitions of the stick's layout, as (offset, length) pairs.
    const auto partitions = [] {
        std::vector<std::pair<std::int64_t, std::int64_t>> found;
        // Opens the drive anew on each call, so the answer reflects the state at that moment, also
        // after a reload.
        HANDLE stick = OpenDrive(3);
        EXPECT_NE(stick, INVALID_HANDLE_VALUE);
        std::vector<std::uint8_t> buffer(4096);
        DWORD returned = 0;
        if (DeviceIoControl(stick, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.data(), DWORD(buffer.size()),
                            &returned, nullptr)) {
            const auto* layout = reinterpret_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(buffer.data());
            // An MBR entry of type 0 is an unused slot and no partition, so it is left out.
            // Entries of another style are kept without this check.
            for (DWORD i = 0; i < layout->PartitionCount; ++i)
                if (layout->PartitionEntry[i].PartitionStyle != PARTITION_STYLE_MBR
                    || layout->PartitionEntry[i].Mbr.PartitionType != 0)
                    found.emplace_back(layout->PartitionEntry[i].StartingOffset.QuadPart,
                                       layout->PartitionEntry[i].PartitionLength.QuadPart);
        }
        CloseHandle(stick);
        return found;
    };
    // The stick as it is first laid: one partition at 1 MiB with a length of 191 MiB, which fills
    // the 192 MiB.
    const std::vector<std::pair<std::int64_t, std::int64_t>> shop { { 1024 * 1024, 191 * 1024 * 1024 } };
    EXPECT_EQ(partitions(), shop) << "as made";

    // Erased: its first sectors overwritten, as an erasure leaves them.
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Two MiB of zeros cover the table in the first sector as well as the start of the FAT
        // volume at 1 MiB.
        file.write(QByteArray(2 * 1024 * 1024, '\0'));
    }
    EXPECT_TRUE(partitions().empty()) << "an erased stick has no partition for its volume";

    // A stick the builder made: its volume, and the described one taken away, kept by the machine.
    const QString builderGuid = QStringLiteral("{7e5a0000-0000-4000-8000-000000000b11}");
    // The same place as the demo volume, with the numbers kept as text: 1048576 is 1 MiB and
    // 200278016 is 191 MiB.
    const QJsonArray extent { QJsonObject {
        { "disk", 3 }, { "offset", "1048576" }, { "length", "200278016" }, { "partition", 1 } } };
    // Two kept entries lie on the same extent: the builder's volume on E:, and a note that the
    // demo's own volume was removed. If either outlived the reload, E: would lead to the wrong
    // volume or to none.
    winapi::Machine::Current()->WriteState(
        "volumes",
        QJsonObject {
            { builderGuid,
              QJsonObject { { "extents", extent },
                            { "mountPoints", QJsonArray { "E:\\" } },
                            { "fileSystem", "FAT32" },
                            { "folder", QDir(root).filePath("volumes/builder") } } },
            { "{6d0c1a52-0000-4000-8000-000000000004}", QJsonObject { { "removed", true }, { "extents", extent } } } });

    ASSERT_TRUE(QFile::remove(image));
    // Stands for the next program on the machine, which finds the image missing.
    winapi::Machine::Reload();
    EXPECT_EQ(partitions(), shop) << "laid anew";
    const auto volume = winapi::storage::StorageMachine::Current()->FindVolumeByMountPoint(QStringLiteral("E:\\"));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->guid, "{6d0c1a52-0000-4000-8000-000000000004}");
    ASSERT_EQ(volume->extents.size(), 1u);
    EXPECT_EQ(volume->extents[0].diskNumber, 3);
    EXPECT_EQ(volume->extents[0].offset, 1024u * 1024u);
    EXPECT_EQ(volume->extents[0].length, 191u * 1024u * 1024u);
    // The builder's entry must be gone from the stored state too, or a later start could bring it
    // back.
    EXPECT_FALSE(winapi::Machine::Current()->ReadState("volumes").contains(builderGuid));

    qputenv("TMPDIR", oldTemp);
    if (!oldMachine.isEmpty())
        qputenv(winapi::Machine::EnvironmentVariable, oldMachine);
    // Leaves the machine in the temporary folder, which is deleted when this test returns, so that
    // later tests do not work on it.
    winapi::Machine::Reload();
}

// An erased demo stick is as a real one: once its writer closes it (Windows reads the table
// again), the stick without a table has no volume, and its letter E: names nothing, not
// even the folder the volume showed: a report saved to E:\reports fails. The machine's
// later programs find it so too.
TEST(DemoDrivesFileTest, AnErasedStickHasNoVolumeAndItsLetterNamesNothing)
{
    QTemporaryDir temp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    const QByteArray oldMachine = qgetenv(winapi::Machine::EnvironmentVariable);
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    qunsetenv(winapi::Machine::EnvironmentVariable);
    winapi::Machine::Reload();
    // Letters count from A: as bit 0, so E: is bit 4.
    constexpr DWORD kLetterE = 1u << 4;
    // Tries to create a file and returns the error, or ERROR_SUCCESS. The error is fetched before
    // the handle is closed, since a later call could change it.
    const auto save = [](const char* path) {
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        return error;
    };
    auto storage = winapi::storage::StorageMachine::Current();
    ASSERT_NE(storage->FindVolumeByMountPoint(QStringLiteral("E:\\")), nullptr);
    EXPECT_EQ(GetLogicalDrives() & kLetterE, kLetterE);
    // Shows that saving to E: works beforehand, so the failure after the erasure has a cause.
    EXPECT_EQ(save("E:\\before.xml"), DWORD(ERROR_SUCCESS));

    // A write of the table's sectors alone changes nothing until the writer closes the drive.
    HANDLE stick = OpenDrive(3);
    ASSERT_NE(stick, INVALID_HANDLE_VALUE);
    // One MiB covers the table but stops just ahead of the volume at 1 MiB. The file system is
    // still whole, so the volume can only go because its partition is gone.
    std::vector<std::uint8_t> zeros(1024 * 1024, 0);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(stick, zeros.data(), DWORD(zeros.size()), &done, nullptr));
    EXPECT_NE(storage->FindVolumeByMountPoint(QStringLiteral("E:\\")), nullptr);
    DWORD returned = 0;
    // The update request and the close come together before the next look, so the test does not
    // tell which of the two makes the machine read the table again.
    ASSERT_TRUE(DeviceIoControl(stick, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &returned, nullptr));
    CloseHandle(stick);

    // The first pass looks at the machine as it is loaded, and the reload at the end of the pass
    // makes the second one a new program.
    for (const char* when : { "in the erasing program", "in the machine's next program" }) {
        // Fetched again in each pass, because a pointer from before the reload belongs to the
        // earlier program.
        storage = winapi::storage::StorageMachine::Current();
        EXPECT_EQ(storage->FindVolumeByMountPoint(QStringLiteral("E:\\")), nullptr) << when;
        // The range from 0 to the largest number spans the whole of disk 3, so no volume may be
        // left anywhere on it.
        EXPECT_TRUE(storage->VolumesOverlapping(3, 0, UINT64_MAX).empty()) << when;
        EXPECT_EQ(GetLogicalDrives() & kLetterE, 0u) << when;
        EXPECT_EQ(save("E:\\report.xml"), DWORD(ERROR_PATH_NOT_FOUND)) << when;
        // An error code alone would not prove that nothing was written, so the host folder that
        // stood behind E: is checked as well.
        EXPECT_FALSE(QFile::exists(QDir(winapi::Machine::Current()->Root()).filePath("drives/E/report.xml"))) << when;
        winapi::Machine::Reload();
    }

    qputenv("TMPDIR", oldTemp);
    if (!oldMachine.isEmpty())
        qputenv(winapi::Machine::EnvironmentVariable, oldMachine);
    winapi::Machine::Reload();
}
