#include "reimaging/DiskDiscovery.h"
#include "reimaging/DiskText.h"
#include "reimaging/Logging.h"

#include "reimaging/ReimagingTestSupport.h"
#include "support/PartitionTables.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include "winapi/storage/VolumeApi.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using tov::imaging::DiskInfo;
using tov::imaging::FileSystem;
using tov::imaging::LogLevel;
using tov::imaging::PartitionStyle;
using tov::imaging::PartitionType;
using tov::imaging::Result;

namespace {

using ReimagingTestSupport::kMiB;

// The library's log while the test runs.
class ImagingLog {
public:
    ImagingLog()
    {
        tov::imaging::set_log_callback([this](LogLevel level, const std::string& text) {
            lines.emplace_back(level, text);
        });
    }
    ~ImagingLog() { tov::imaging::set_log_callback({}); }

    bool Has(LogLevel level, const std::string& prefix) const
    {
        return std::any_of(lines.begin(), lines.end(), [&](const auto& line) {
            return line.first == level && line.second.rfind(prefix, 0) == 0;
        });
    }

    std::vector<std::pair<LogLevel, std::string>> lines;
};

QJsonObject SataEntry(int number, qint64 size, const QJsonArray& partitions = {})
{
    return QJsonObject {
        { "number", number },
        { "personality", "ata" },
        { "bus", "sata" },
        { "model", QStringLiteral("Test SSD %1").arg(number) },
        { "serial", QStringLiteral("SSD%1").arg(number) },
        { "firmware", "1.0" },
        { "sizeBytes", size },
        { "partitions", partitions },
    };
}

QJsonObject UsbEntry(int number, qint64 size, bool removable)
{
    return QJsonObject {
        { "number", number },       { "personality", "usb-generic" },
        { "bus", "usb" },           { "vendor", "Stick" },
        { "model", "Flash" },       { "serial", QStringLiteral("USB%1").arg(number) },
        { "firmware", "1.0" },      { "sizeBytes", size },
        { "removable", removable }, { "parentId", QStringLiteral("usb\\VID_1234&PID_5678\\USB%1").arg(number) },
    };
}

QJsonObject Volume(qint64 offset, qint64 length, const char* letter, const char* label, const char* fileSystem,
                   const QJsonArray& folders = {})
{
    QJsonObject volume { { "offset", offset },
                         { "length", length },
                         { "label", label },
                         { "fileSystem", fileSystem },
                         { "mountFolders", folders } };
    if (*letter)
        volume.insert("letters", QJsonArray { letter });
    return volume;
}

// The test machine of the restore: an SSD with an old system, a stick, an empty card
// reader, and a disk with more partitions than the layout buffer holds.
class DiskMachine : public ::testing::Test {
protected:
    static constexpr qint64 kSsdSize = 1536 * kMiB;

    void SetUp() override
    {
        QJsonObject reader = UsbEntry(2, 32 * kMiB, true);
        reader.insert("medium", false);
        reader.insert("model", "Card Reader");
        StorageDrives::Set(machine,
                           QJsonArray {
                               SataEntry(0, kSsdSize,
                                         QJsonArray { Volume(1 * kMiB, 100 * kMiB, "", "", "FAT32"),
                                                      Volume(101 * kMiB, 1000 * kMiB, "C", "Windows", "NTFS"),
                                                      Volume(1101 * kMiB, 400 * kMiB, "D", "Data", "NTFS",
                                                             QJsonArray { "C:\\data\\" }) }),
                               UsbEntry(1, 64 * kMiB, true),
                               reader,
                               SataEntry(3, 64 * kMiB),
                           });
        ASSERT_EQ(PartitionTables::Write(0,
                                         "label: gpt\n"
                                         "label-id: 0A1B2C3D-0001-0002-0304-05060708090A\n"
                                         "start=2048, size=204800, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B, "
                                         "uuid=00000001-0000-4000-8000-000000000001\n"
                                         "start=206848, size=2048000, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, "
                                         "uuid=00000001-0000-4000-8000-000000000002\n"
                                         "start=2254848, size=819200, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, "
                                         "uuid=00000001-0000-4000-8000-000000000003\n")
                      .toStdString(),
                  "");
        ASSERT_EQ(PartitionTables::Write(1,
                                         "label: dos\nlabel-id: 0x12345678\n"
                                         "start=2048, size=20480, type=ef\n"
                                         "start=22528, size=20480, type=27\n"
                                         "start=43008, size=40960, type=5\n"
                                         "start=45056, size=8192, type=7\n")
                      .toStdString(),
                  "");
        QByteArray many = "label: gpt\n";
        for (int i = 0; i < 40; ++i)
            many += "size=2048, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n";
        ASSERT_EQ(PartitionTables::Write(3, many).toStdString(), "");
    }

    TestMachine machine;
};

const DiskInfo* FindDisk(const std::vector<DiskInfo>& disks, std::uint32_t number)
{
    for (const DiskInfo& disk : disks)
        if (disk.number == number)
            return &disk;
    return nullptr;
}

} // namespace

TEST_F(DiskMachine, EnumerationListsDisksLayoutsAndVolumes)
{
    ImagingLog log;
    auto result = tov::imaging::enumerate_disks();
    ASSERT_TRUE(std::holds_alternative<std::vector<DiskInfo>>(result)) << std::get<Result>(result).message;
    const auto& disks = std::get<std::vector<DiskInfo>>(result);
    ASSERT_EQ(disks.size(), 2u);

    const DiskInfo* ssd = FindDisk(disks, 0);
    ASSERT_NE(ssd, nullptr);
    EXPECT_EQ(ssd->path, "\\\\.\\PhysicalDrive0");
    EXPECT_EQ(ssd->model, "Test SSD 0");
    EXPECT_EQ(ssd->serial, "SSD0");
    EXPECT_EQ(ssd->size, std::uint64_t(kSsdSize));
    EXPECT_FALSE(ssd->removable);
    EXPECT_EQ(ssd->partitionStyle, PartitionStyle::GPT);
    EXPECT_EQ(ssd->identifier, "{0a1b2c3d-0001-0002-0304-05060708090a}");
    ASSERT_EQ(ssd->partitions.size(), 3u);
    const auto& efi = ssd->partitions[0];
    EXPECT_EQ(efi.type, PartitionType::System);
    EXPECT_EQ(efi.id, "{00000001-0000-4000-8000-000000000001}");
    EXPECT_EQ(efi.offset, std::uint64_t(kMiB));
    EXPECT_EQ(efi.size, std::uint64_t(100 * kMiB));
    EXPECT_EQ(efi.fileSystem, FileSystem::FAT32);
    EXPECT_TRUE(efi.mountPoints.empty());
    EXPECT_EQ(efi.volume.rfind("\\\\?\\Volume{", 0), 0u);
    EXPECT_EQ(efi.volume.back(), '\\');
    const auto& windows = ssd->partitions[1];
    EXPECT_EQ(windows.type, PartitionType::Basic);
    EXPECT_EQ(windows.label, "Windows");
    EXPECT_EQ(windows.fileSystem, FileSystem::NTFS);
    EXPECT_EQ(windows.mountPoints, std::vector<std::string> { "C:\\" });
    // A letter and a folder: both are mount points of the one partition.
    EXPECT_EQ(ssd->partitions[2].mountPoints, (std::vector<std::string> { "D:\\", "C:\\data\\" }));
    EXPECT_EQ(ssd->partitions[2].label, "Data");

    // Only the used MBR slots, the extended partition's logical drive among them; the
    // descriptor's texts arrive trimmed.
    const DiskInfo* stick = FindDisk(disks, 1);
    ASSERT_NE(stick, nullptr);
    EXPECT_TRUE(stick->removable);
    EXPECT_EQ(stick->vendor, "Stick");
    EXPECT_EQ(stick->model, "Flash");
    EXPECT_EQ(stick->partitionStyle, PartitionStyle::MBR);
    EXPECT_EQ(stick->identifier, "305419896");
    ASSERT_EQ(stick->partitions.size(), 4u);
    EXPECT_EQ(stick->partitions[0].type, PartitionType::System);
    EXPECT_EQ(stick->partitions[1].type, PartitionType::Recovery);
    EXPECT_EQ(stick->partitions[1].offset, 22528u * 512);
    EXPECT_EQ(stick->partitions[2].offset, 43008u * 512);
    EXPECT_EQ(stick->partitions[3].offset, 45056u * 512);
    EXPECT_EQ(stick->partitions[3].size, 8192u * 512);
    EXPECT_EQ(stick->partitions[3].type, PartitionType::Basic);
    EXPECT_NE(stick->partitions[0].id, stick->partitions[1].id);
    // An MBR partition's id: the signature's bytes, then its offset (big-endian).
    EXPECT_EQ(stick->partitions[3].id, "{12345678-0000-0000-0000-000001600000}");

    EXPECT_TRUE(log.Has(LogLevel::Debug, "Device verification failed (21, possibly empty card reader), skipping: "));
    EXPECT_TRUE(log.Has(LogLevel::Warning, "Failed to get drive layout (122), skipping: "));
    EXPECT_TRUE(log.Has(LogLevel::Debug, "Found 2 disk(s)"));
}

TEST_F(DiskMachine, TargetIsTheFirstFixedDisk)
{
    ImagingLog log;
    auto target = tov::imaging::select_target_disk("");
    ASSERT_TRUE(std::holds_alternative<DiskInfo>(target));
    const DiskInfo& disk = std::get<DiskInfo>(target);
    EXPECT_EQ(disk.number, 0u);
    EXPECT_TRUE(log.Has(LogLevel::Debug, "Filtering out removable disk: [Disk: Number=1, "));
    EXPECT_TRUE(log.Has(LogLevel::Debug, "Found 1 valid target disk(s) after filtering"));
    EXPECT_TRUE(log.Has(LogLevel::Info, "Restoring to " + tov::imaging::format_disk(disk)));

    // Unlogged, the same choice, past the empty card reader, formats none of those lines.
    tov::imaging::set_log_callback({});
    const std::uint64_t before = tov::imaging::log_texts_built();
    EXPECT_TRUE(std::holds_alternative<DiskInfo>(tov::imaging::select_target_disk("")));
    EXPECT_EQ(tov::imaging::log_texts_built(), before);
}

TEST(ImagingTargetDisk, ChoiceAmongDisks)
{
    struct Row {
        const char* name;
        QJsonArray drives;
        std::string targetDisk;
        std::int32_t code;
        std::uint32_t number;
        LogLevel level;
        std::string line;
    };
    const Row rows[] = {
        { "named exactly", QJsonArray { SataEntry(0, 64 * kMiB), SataEntry(1, 64 * kMiB) }, "\\\\.\\PhysicalDrive1", 0,
          1, LogLevel::Info, "Restoring to [Disk: Number=1, Path=\\\\.\\PhysicalDrive1, " },
        { "name differing in case", QJsonArray { SataEntry(0, 64 * kMiB) }, "\\\\.\\physicaldrive0", 8000, 0,
          LogLevel::Warning, "Target disk '\\\\.\\physicaldrive0' couldn't be found among valid targets!" },
        // A USB disk that does not call itself removable is still never a target.
        { "only a USB disk", QJsonArray { UsbEntry(0, 64 * kMiB, false) }, "", 8000, 0, LogLevel::Warning,
          "No valid target disks were found (all disks are removable)!" },
        { "no disks", QJsonArray {}, "", 8000, 0, LogLevel::Warning, "No disks were found!" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestMachine machine;
        StorageDrives::Set(machine, row.drives);
        ImagingLog log;
        auto target = tov::imaging::select_target_disk(row.targetDisk);
        if (row.code == 0) {
            ASSERT_TRUE(std::holds_alternative<DiskInfo>(target));
            EXPECT_EQ(std::get<DiskInfo>(target).number, row.number);
        } else {
            ASSERT_TRUE(std::holds_alternative<Result>(target));
            EXPECT_EQ(std::get<Result>(target).code, row.code);
        }
        EXPECT_TRUE(log.Has(row.level, row.line));
        tov::imaging::set_log_callback({});
        const std::uint64_t before = tov::imaging::log_texts_built();
        tov::imaging::select_target_disk(row.targetDisk);
        EXPECT_EQ(tov::imaging::log_texts_built(), before) << "unlogged";
    }
}

TEST(ImagingDiskText, GuidAndDiskForms)
{
    EXPECT_EQ(tov::imaging::format_guid(
                  { 0x3d, 0x2c, 0x1b, 0x0a, 0x01, 0x00, 0x02, 0x00, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a }),
              "{0a1b2c3d-0001-0002-0304-05060708090a}");
    DiskInfo disk;
    disk.number = 2;
    disk.path = "\\\\.\\PhysicalDrive2";
    disk.vendor = "V";
    disk.model = "M";
    disk.serial = "S";
    disk.identifier = "7";
    disk.size = 512;
    disk.partitions.resize(1);
    struct Row {
        PartitionStyle style;
        bool removable;
        const char* tail;
    };
    const Row rows[] = {
        { PartitionStyle::MBR, true, "Removable=true, PartitionType=MBR, Partitions=1]" },
        { PartitionStyle::Raw, false, "Removable=false, PartitionType=Raw, Partitions=1]" },
        { static_cast<PartitionStyle>(9), false, "Removable=false, PartitionType=Invalid, Partitions=1]" },
    };
    for (const Row& row : rows) {
        disk.partitionStyle = row.style;
        disk.removable = row.removable;
        EXPECT_EQ(tov::imaging::format_disk(disk),
                  std::string("[Disk: Number=2, Path=\\\\.\\PhysicalDrive2, Vendor=V, Model=M, Serial=S, "
                              "Identifier=7, Size=512, ")
                      + row.tail);
    }
}

TEST(ImagingDismount, AVolumeInUseGoesToMountvolAndKeepsItsLetter)
{
    TestMachine machine;
    QJsonObject windows = Volume(kMiB, 20 * kMiB, "W", "Windows", "NTFS");
    windows.insert("inUse", true);
    StorageDrives::Set(machine, QJsonArray { SataEntry(0, 64 * kMiB, QJsonArray { windows }) });
    tov::imaging::PartitionInfo partition;
    partition.mountPoints = { "w:\\" };
    ImagingLog log;
    // The system refuses, and so does the built-in mountvol: 1000, the list kept.
    EXPECT_EQ(partition.dismount("w:/"), (Result { 1000, "Failed to dismount volume from: w:\\", "" }));
    EXPECT_EQ(partition.mountPoints, std::vector<std::string> { "w:\\" });
    EXPECT_TRUE(
        log.Has(LogLevel::Warning, "DeleteVolumeMountPointW failed for w:\\ (5); attempting mountvol fallback"));
    EXPECT_TRUE(log.Has(LogLevel::Warning, "mountvol w: /d (exit 1): Access is denied."));
    EXPECT_EQ(machine.Events().filter(QStringLiteral("mountvol w: /d")).size(), 1);
    EXPECT_NE(GetLogicalDrives() & (1u << ('W' - 'A')), 0u);
    {
        // Unlogged, the same refusal formats neither line.
        tov::imaging::set_log_callback({});
        const std::uint64_t before = tov::imaging::log_texts_built();
        EXPECT_EQ(partition.dismount("w:/").code, 1000);
        EXPECT_EQ(tov::imaging::log_texts_built(), before);
    }

    // A mountvol that succeeds ends the dismount as the system call would.
    machine.AddTool("mountvol", "exit 0");
    EXPECT_EQ(partition.dismount("w:/"), Result {});
    EXPECT_TRUE(partition.mountPoints.empty());
}

TEST(ImagingDismount, LettersFoldersAndTheMountvolFallback)
{
    TestMachine machine;
    StorageDrives::Set(machine,
                       QJsonArray { SataEntry(0, 64 * kMiB,
                                              QJsonArray { Volume(kMiB, 20 * kMiB, "W", "Windows", "NTFS",
                                                                  QJsonArray { "C:\\mnt\\w\\" }) }) });
    tov::imaging::PartitionInfo partition;
    partition.mountPoints = { "w:\\", "C:\\mnt\\w\\", "Q:\\" };

    // "w:/" is "w:\": the system removes it and so does the list.
    EXPECT_EQ(partition.dismount("w:/"), Result {});
    EXPECT_EQ(partition.mountPoints, (std::vector<std::string> { "C:\\mnt\\w\\", "Q:\\" }));
    EXPECT_EQ(partition.dismount("C:\\mnt\\w"), Result {});
    EXPECT_EQ(partition.mountPoints, std::vector<std::string> { "Q:\\" });

    // Not a letter: the system's error, no fallback.
    const Result folder = partition.dismount("x");
    EXPECT_NE(folder.code, 0);
    EXPECT_EQ(folder.detail, "Failed to dismount volume from: x\\");

    // A letter the system will not release goes to mountvol.
    machine.AddTool("mountvol", "echo \"$@\" >> \"$WINAPI_MACHINE/mountvol.log\"; echo busy; exit 1");
    ImagingLog log;
    const Result refused = partition.dismount("Q:");
    EXPECT_EQ(refused, (Result { 1000, "Failed to dismount volume from: Q:\\", "" }));
    EXPECT_EQ(partition.mountPoints, std::vector<std::string> { "Q:\\" });
    EXPECT_TRUE(log.Has(LogLevel::Warning, "DeleteVolumeMountPointW failed for Q:\\ ("));
    EXPECT_TRUE(log.Has(LogLevel::Warning, "mountvol Q: /d (exit 1): busy"));
    EXPECT_EQ(machine.ReadFile("mountvol.log"), "Q: /d\n");

    machine.AddTool("mountvol", "exit 0");
    EXPECT_EQ(partition.dismount("Q:"), Result {});
    EXPECT_TRUE(partition.mountPoints.empty());
}
