/*
 * Restores a small Windows image onto an emulated disk and checks the layout, the files, the boot
 * store and the recovery image, for UEFI and BIOS, along with cancelling and failures. Build must
 * run first; it makes the drives, the image and a bcdboot that only records, which a test removes
 * when it needs a real boot store. prepare_and_restore writes its partitions into the DiskInfo it
 * is given, and DismountAll works on the fixture's target, so a test that restores a copy hands
 * the partitions back first. Results are read through drive letters while mounted, then from raw
 * partitions after dismounting.
 */
#include "reimaging/BootSetup.h"
#include "reimaging/DiskDiscovery.h"
#include "reimaging/Logging.h"

#include "reimaging/ReimagingTestSupport.h"
#include "support/MediumReadBack.h"
#include "support/PartitionTables.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"
#include "support/WimImages.h"

#include "winapi/machine/PathMap.h"
#include "winapi/storage/VolumeApi.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using tov::imaging::DiskInfo;
using tov::imaging::FileSystem;
using tov::imaging::LogLevel;
using tov::imaging::ProgressInfo;
using tov::imaging::Result;

namespace {

using ReimagingTestSupport::kMiB;

// The SSD with an old system volume C: on its only partition.
QJsonObject Ssd(qint64 size)
{
    // The partition's offset and length must agree with the table that Build writes to the medium:
    // 1 MiB is sector 2048 and 200 MiB is 409600 sectors of 512 bytes.
    return QJsonObject {
        { "number", 0 },
        { "personality", "ata" },
        { "bus", "sata" },
        { "model", "Restore SSD" },
        { "serial", "RS0" },
        { "firmware", "1" },
        { "sizeBytes", size },
        { "partitions",
          QJsonArray { QJsonObject {
              { "offset", kMiB }, { "length", 200 * kMiB }, { "letters", QJsonArray { "C" } }, { "label", "Old" } } } }
    };
}

// A machine with the target SSD holding an old system, a stick, an empty card reader,
// an image D:\images\win.wim holding the boot files and the recovery image, and a
// bcdboot that records its arguments.
class RestoreMachine : public ::testing::Test {
protected:
    // May be called again within a test: the drives, the image and the recording bcdboot are then
    // set up anew, but the scratch tree keeps its files and target keeps its partitions. A failed
    // ASSERT leaves only this function, not the test that called it.
    void Build(qint64 ssdSize, bool withRecovery = true, const QString& firmware = QStringLiteral("uefi"))
    {
        // The description is touched only for other firmware; UEFI is what the machine has without
        // it.
        if (firmware != QLatin1String("uefi"))
            machine.SetDescription(QJsonObject { { "firmware", firmware } });
        StorageDrives::Set(machine,
                           QJsonArray { Ssd(ssdSize),
                                        QJsonObject { { "number", 1 },
                                                      { "personality", "usb-generic" },
                                                      { "bus", "usb" },
                                                      { "model", "Stick" },
                                                      { "serial", "ST1" },
                                                      { "firmware", "1" },
                                                      { "sizeBytes", 16 * kMiB },
                                                      { "removable", true } },
                                        QJsonObject { { "number", 2 },
                                                      { "personality", "usb-generic" },
                                                      { "bus", "usb" },
                                                      { "model", "Card Reader" },
                                                      { "serial", "CR2" },
                                                      { "firmware", "1" },
                                                      { "sizeBytes", 16 * kMiB },
                                                      { "removable", true },
                                                      { "medium", false } } });
        ASSERT_EQ(PartitionTables::Write(0,
                                         "label: gpt\nstart=2048, size=409600, "
                                         "type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n")
                      .toStdString(),
                  "");
        const QString tree = scratch.filePath("tree");
        // The files differ in length and fill byte, so one landing in another's place shows up in
        // a comparison. The tree stays in the scratch folder as the reference for what was
        // restored.
        ASSERT_TRUE(WimImages::WriteFile(tree + "/Windows/Boot/EFI/bootmgfw.efi", 3000, 'e'));
        ASSERT_TRUE(WimImages::WriteFile(tree + "/Windows/Boot/PCAT/bootmgr", 2000, 'p'));
        ASSERT_TRUE(WimImages::WriteFile(tree + "/Windows/System32/config/SYSTEM", 4096, 's'));
        if (withRecovery) {
            // The 70000 bytes are what the tests look for on the recovery partition.
            ASSERT_TRUE(WimImages::WriteFile(tree + "/Windows/System32/Recovery/Winre.wim", 70000, 'r'));
        }
        ASSERT_TRUE(QDir().mkpath(machine.Path("drives/D/images")));
        ASSERT_TRUE(WimImages::Capture(tree, machine.Path("drives/D/images/win.wim"), "win"));
        // Succeeds without writing any boot files.
        Bcdboot("exit 0");
        options.imagesPath = "D:\\images";
        options.imageName = "win.wim";
        // Filled in by hand, with no partitions listed, so most tests do not depend on the
        // library's choice of disk.
        target.number = 0;
        target.path = "\\\\.\\PhysicalDrive0";
        target.size = std::uint64_t(ssdSize);
    }

    // The arguments are logged before the body runs, so a call is recorded even when the body
    // makes it fail. The body decides the output and the exit code.
    void Bcdboot(const QString& body) const
    {
        machine.AddTool("bcdboot", "echo \"$@\" >> \"$WINAPI_MACHINE/bcdboot.log\"; " + body);
    }

    // Gives the host's path behind a Windows path, for use with QFile.
    QString Letter(const char* path) const { return winapi::PathMap::NativePath(QString::fromLatin1(path)); }
    bool DiskpartRan() const { return !machine.Events().filter(QStringLiteral("diskpart")).isEmpty(); }

    // Releases every letter of the plan, as the end of a restore does.
    void DismountAll()
    {
        for (auto& partition : target.partitions) {
            // The loop runs over a copy, so a dismount that changes the partition's own list
            // cannot upset it.
            const std::vector<std::string> points = partition.mountPoints;
            for (const std::string& point : points)
                EXPECT_EQ(partition.dismount(point), Result {}) << point;
        }
    }

    TestMachine machine;
    QTemporaryDir scratch;
    tov::imaging::RestoreOptions options;
    // The disk to restore to, and the one whose letters DismountAll releases.
    DiskInfo target;
};

} // namespace

// Runs a Debian reader; its standard output, or nothing when it failed.
QByteArray Reader(const QString& program, const QStringList& arguments)
{
    // A program that cannot start, takes over two minutes, crashes or exits with an error gives
    // the same empty result as one that prints nothing. Callers therefore have to expect some
    // output for a failure to be noticed.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps mtools from refusing an image over its geometry checks.
    environment.insert("MTOOLS_SKIP_CHECK", "1");
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

TEST_F(RestoreMachine, UefiRestoreLaysOutAppliesAndPlacesRecovery)
{
    Build(1536 * kMiB);
    // The stand-in's own bcdboot.
    QFile::remove(machine.Path("tools/bcdboot"));
    // Kept to show at the end that the restore wrote nothing to the other disk.
    const auto stickBefore = MediumReadBack::Read(1);
    // The library's own choice: the SSD with its old C:, the stick being removable.
    auto chosen = tov::imaging::select_target_disk("");
    ASSERT_TRUE(std::holds_alternative<DiskInfo>(chosen));
    // Replaces the target that Build filled in, so this test restores to a disk that still lists
    // its old volume.
    target = std::get<DiskInfo>(chosen);
    EXPECT_EQ(target.number, 0u);
    ASSERT_EQ(target.partitions.size(), 1u);
    EXPECT_EQ(target.partitions[0].mountPoints, std::vector<std::string> { "C:\\" });
    std::vector<std::int32_t> stages;
    std::vector<std::pair<LogLevel, std::string>> log;
    // The callback holds references to this test's locals, so it is taken away again right after
    // the restore, before an ASSERT can end the test.
    tov::imaging::set_log_callback([&](LogLevel level, const std::string& text) {
        log.emplace_back(level, text);
    });
    const Result result = tov::imaging::prepare_and_restore(target, options, [&](const ProgressInfo& info) {
        // Repeated reports of one stage are folded into one, which leaves the order of the stages
        // whatever the number of reports.
        if (stages.empty() || stages.back() != info.stage)
            stages.push_back(info.stage);
        return true;
    });
    tov::imaging::set_log_callback({});
    ASSERT_EQ(result, Result {}) << result.message;
    // Stage 5 is not reported in this run.
    EXPECT_EQ(stages, (std::vector<std::int32_t> { 1, 2, 3, 4, 6 }));
    EXPECT_NE(std::find(log.begin(), log.end(),
                        std::make_pair(LogLevel::Info, std::string("Preparing disk for restore (firmware: UEFI)"))),
              log.end());
    // The restore replaced the old single partition in target with the new plan.
    ASSERT_EQ(target.partitions.size(), 4u);
    EXPECT_EQ(target.partitions[3].mountPoints, std::vector<std::string> { "R:\\" });
    EXPECT_EQ(machine.Events().filter(QStringLiteral("bcdboot W:\\Windows")).size(), 1);
    EXPECT_TRUE(QFile::exists(Letter("W:\\Windows\\Boot\\EFI\\bootmgfw.efi")));
    QFile winre(Letter("R:\\Recovery\\WindowsRE\\Winre.wim"));
    ASSERT_TRUE(winre.open(QIODevice::ReadOnly));
    EXPECT_EQ(winre.size(), 70000);
    // A copy: the image's own stays.
    EXPECT_TRUE(QFile::exists(Letter("W:\\Windows\\System32\\Recovery\\Winre.wim")));
    // Closed before DismountAll releases R:, so no open file is left on the volume.
    winre.close();

    // The new partitions are the system's volumes, with their labels and letters.
    struct Seen {
        FileSystem fileSystem;
        const char* label;
        std::vector<std::string> mountPoints;
    };
    // In disk order. The second is the reserved partition, which has no file system, label, letter
    // or volume name.
    const Seen expected[] = {
        { FileSystem::FAT32, "SYSTEM", { "S:\\" } },
        { FileSystem::Other, "", {} },
        { FileSystem::NTFS, "Windows", { "W:\\" } },
        { FileSystem::NTFS, "Recovery Tools", { "R:\\" } },
    };
    const auto listed = [] {
        auto disks = tov::imaging::enumerate_disks();
        // A failed listing gives an empty disk, so the checks on its partitions report it instead
        // of std::get throwing.
        return std::holds_alternative<std::vector<DiskInfo>>(disks) ? std::get<std::vector<DiskInfo>>(disks).front()
                                                                    : DiskInfo {};
    };
    DiskInfo restored = listed();
    // Has to be an ASSERT: the loop below indexes four entries.
    ASSERT_EQ(restored.partitions.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(restored.partitions[i].fileSystem, expected[i].fileSystem);
        EXPECT_EQ(restored.partitions[i].label, expected[i].label);
        EXPECT_EQ(restored.partitions[i].mountPoints, expected[i].mountPoints);
        // Named as Windows names it: by the partition's own GUID.
        EXPECT_EQ(restored.partitions[i].volume, i == 1 ? "" : "\\\\?\\Volume" + restored.partitions[i].id + "\\");
    }

    DismountAll();
    for (const auto& partition : listed().partitions)
        EXPECT_TRUE(partition.mountPoints.empty());
    // Bit 0 of the mask is A:, so R:, S: and W: are bits 17, 18 and 22.
    EXPECT_EQ(GetLogicalDrives() & ((1u << ('S' - 'A')) | (1u << ('W' - 'A')) | (1u << ('R' - 'A'))), 0u);
    const QString dump = PartitionTables::Dump(0);
    EXPECT_TRUE(dump.contains("label: gpt")) << dump.toStdString();
    // Sizes are in sectors of 512 bytes, 2048 to the MiB: 532480 is the 260 MiB EFI partition and
    // 32768 below is the 16 MiB reserved one. The numbers are padded to 12 columns, as the dump
    // prints them.
    EXPECT_TRUE(dump.contains("size=      532480, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("size=       32768, type=E3C9E316-0B5C-4DB8-817D-F92DF00215AE")) << dump.toStdString();
    // Windows gets what the rest leaves. Of 1536 MiB, 1 + 260 + 16 = 277 lie before it and 749
    // after it, together 1026, so 510 MiB or 1044480 sectors remain.
    EXPECT_TRUE(dump.contains(
        QStringLiteral("size=%1, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7").arg((1536 - 1026) * 2048, 12)))
        << dump.toStdString();
    EXPECT_TRUE(dump.contains("type=DE94BBA4-06D1-4D40-A16A-BFD50179D6AC")) << dump.toStdString();
    EXPECT_TRUE(MediumReadBack::Unchanged(MediumReadBack::Read(1), stickBefore));

    // What reached the drive, read with Debian's FAT, hive and NTFS readers.
    const QString efi = scratch.filePath("efi.img");
    ASSERT_EQ(PartitionTables::Extract(0, kMiB, 260 * kMiB, efi).toStdString(), "");
    // With -n the check changes nothing. Reader returns nothing for a non-zero exit, so output
    // here means the file system passed.
    EXPECT_FALSE(Reader("fsck.fat", { "-n", efi }).isEmpty());
    const QString boot = QString::fromUtf8(Reader("mdir", { "-b", "-i", efi, "::/EFI/Microsoft/Boot" }));
    EXPECT_TRUE(boot.contains("bootmgfw.efi") && boot.contains("BCD")) << boot.toStdString();
    EXPECT_TRUE(Reader("mdir", { "-b", "-i", efi, "::/EFI/Boot" }).contains("bootx64.efi"));
    const QString bcd = scratch.filePath("BCD");
    // The result is not looked at here: if the copy fails, the lookup in the store finds nothing
    // and the ASSERT on loader stops the test.
    Reader("mcopy", { "-i", efi, "::/EFI/Microsoft/Boot/BCD", bcd });
    const QString manager = "\\Objects\\{9dea862c-5cdd-4e70-acc1-f32b344d4795}\\Elements\\23000003";
    // The first lookup yields the name of another object in the store, and the second reads that
    // object's path, so both the reference and what it leads to are checked.
    const QString loader = QString::fromUtf8(Reader("hivexget", { bcd, manager, "Element" }).trimmed());
    ASSERT_FALSE(loader.isEmpty());
    EXPECT_EQ(Reader("hivexget", { bcd, "\\Objects\\" + loader + "\\Elements\\12000002", "Element" }).trimmed(),
              "\\Windows\\system32\\winload.efi");

    const QString windowsImage = scratch.filePath("windows.img");
    // 277 MiB is where Windows starts, after the 1 MiB gap, 260 MiB EFI and 16 MiB reserved
    // partitions.
    ASSERT_EQ(PartitionTables::Extract(0, 277 * kMiB, 510 * kMiB, windowsImage).toStdString(), "");
    // Every file of the image's tree, byte for byte.
    const QString tree = scratch.filePath("tree");
    int files = 0;
    for (QDirIterator it(tree, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString inside = QDir(tree).relativeFilePath(file.fileName());
        EXPECT_EQ(Reader("ntfscat", { windowsImage, inside }), file.readAll()) << inside.toStdString();
        ++files;
    }
    // The four files Build wrote: two boot managers, the SYSTEM hive and Winre.wim. The count
    // keeps the loop from passing on a tree that was not found.
    EXPECT_EQ(files, 4);
    EXPECT_TRUE(Reader("ntfsls", { "-p", "/Windows/System32/config", windowsImage }).contains("SYSTEM"));

    const QString recoveryImage = scratch.filePath("recovery.img");
    // Recovery starts where Windows ends, at 277 + 510 = 787 MiB.
    ASSERT_EQ(PartitionTables::Extract(0, 787 * kMiB, 748 * kMiB, recoveryImage).toStdString(), "");
    EXPECT_EQ(Reader("ntfscat", { recoveryImage, "Recovery/WindowsRE/Winre.wim" }).size(), 70000);
}

TEST_F(RestoreMachine, BiosRestoreUsesMbrAndNamesTheSystemPartition)
{
    Build(1100 * kMiB, true, QStringLiteral("bios"));
    QFile::remove(machine.Path("tools/bcdboot"));
    ASSERT_EQ(tov::imaging::prepare_and_restore(target, options, {}), Result {});
    // The whole command line matters here: on BIOS the system partition and the firmware type are
    // passed explicitly.
    EXPECT_EQ(machine.Events().filter(QStringLiteral("bcdboot W:\\Windows /s s: /f BIOS")).size(), 1);
    EXPECT_TRUE(QFile::exists(Letter("S:\\bootmgr")));
    EXPECT_TRUE(QFile::exists(Letter("S:\\Boot\\BCD")));
    // One fewer than on UEFI, as an MBR disk has no reserved partition.
    ASSERT_EQ(target.partitions.size(), 3u);
    // The volumes are named from the disk signature and their offsets, as the partition ids are.
    auto disks = tov::imaging::enumerate_disks();
    ASSERT_TRUE(std::holds_alternative<std::vector<DiskInfo>>(disks));
    const DiskInfo restored = std::get<std::vector<DiskInfo>>(disks).front();
    ASSERT_EQ(restored.partitions.size(), 3u);
    const char* letters[] = { "S:\\", "W:\\", "R:\\" };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(restored.partitions[i].volume, "\\\\?\\Volume" + restored.partitions[i].id + "\\");
        EXPECT_EQ(restored.partitions[i].fileSystem, FileSystem::NTFS);
        EXPECT_EQ(restored.partitions[i].mountPoints, std::vector<std::string> { letters[i] });
    }
    DismountAll();
    QStringList types;
    // Keeps the partition lines of the dump and cuts each one twice: the first section drops the
    // device name before the colon, the second drops the start sector, so size, type and the boot
    // flag remain.
    for (const QString& line : PartitionTables::Dump(0).split('\n'))
        if (line.startsWith("disk"))
            types << line.section(" : ", 1).section(", ", 1);
    // 204800, 512000 and 1533952 sectors are 100, 250 and 749 MiB. With the 1 MiB before the first
    // partition they fill the 1100 MiB disk exactly.
    EXPECT_EQ(types.join('|').toStdString(),
              "size=      204800, type=7, bootable|"
              "size=      512000, type=7|size=     1533952, type=27");
    // The system partition is NTFS with the boot manager and the store.
    const QString systemImage = scratch.filePath("system.img");
    // The system partition starts after the first MiB and is 100 MiB long.
    ASSERT_EQ(PartitionTables::Extract(0, kMiB, 100 * kMiB, systemImage).toStdString(), "");
    QFile bootmgr(scratch.filePath("tree/Windows/Boot/PCAT/bootmgr"));
    ASSERT_TRUE(bootmgr.open(QIODevice::ReadOnly));
    EXPECT_EQ(Reader("ntfscat", { systemImage, "bootmgr" }), bootmgr.readAll());
    EXPECT_TRUE(Reader("ntfsls", { "-p", "/Boot", systemImage }).contains("BCD"));
}

TEST_F(RestoreMachine, CancelAtEachStageLeavesTheDiskWhereItWas)
{
    // The stage at which the callback refuses to go on, and what must have happened by then: the
    // disk partitioned, bcdboot run.
    struct Row {
        std::int32_t stopAt;
        bool partitioned;
        bool bootloader;
    };
    // A stop at 1 comes before the disk is touched, at 4 after the image is applied but before
    // bcdboot, and at 6 after bcdboot but before the recovery image is copied.
    const Row rows[] = { { 1, false, false }, { 4, true, false }, { 6, true, true } };
    // Built once for all rows, so the row for stage 6 starts on the disk that the row for stage 4
    // left partitioned.
    Build(1100 * kMiB);
    QFile::remove(machine.Path("tools/bcdboot"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stopAt);
        // Diskpart and bcdboot are looked up in this log, so what an earlier row ran must not be
        // left in it.
        QFile::remove(machine.Path("events.log"));
        // Only the first row compares the medium, so the others skip reading it.
        const auto before = row.stopAt == 1 ? MediumReadBack::Read(0) : MediumReadBack::Medium {};
        DiskInfo disk = target;
        const Result result = tov::imaging::prepare_and_restore(disk, options, [&](const ProgressInfo& info) {
            // Returning false cancels the restore.
            return info.stage != row.stopAt;
        });
        // A cancelled run has its own code and no text, unlike the bcdboot failure further down,
        // which carries a message.
        EXPECT_EQ(result, (Result { 1003, "", "" }));
        EXPECT_EQ(DiskpartRan(), row.partitioned);
        EXPECT_EQ(machine.Events().filter(QStringLiteral("bcdboot W:\\Windows")).size(), row.bootloader ? 1 : 0);
        // Before partitioning there is no new S: volume to look at.
        if (row.partitioned) {
            EXPECT_EQ(QFile::exists(Letter("S:\\EFI\\Microsoft\\Boot\\BCD")), row.bootloader);
        }
        if (row.stopAt == 1)
            EXPECT_TRUE(MediumReadBack::Unchanged(MediumReadBack::Read(0), before));
        else
            EXPECT_TRUE(QFile::exists(Letter("W:\\Windows\\Boot\\PCAT\\bootmgr")));
        // Even the latest stop comes before the recovery image is copied.
        EXPECT_FALSE(QFile::exists(Letter("R:\\Recovery\\WindowsRE\\Winre.wim")));
        // The letters belong to the copy that was restored. Handing them to target lets
        // DismountAll free S:, W: and R: for the next row.
        target.partitions = disk.partitions;
        DismountAll();
    }
}

TEST_F(RestoreMachine, FailuresAndWarnings)
{
    // The image is captured without Winre.wim for the first of the three cases.
    Build(1100 * kMiB, false);
    std::vector<std::pair<LogLevel, std::string>> log;
    tov::imaging::set_log_callback([&](LogLevel level, const std::string& text) {
        log.emplace_back(level, text);
    });
    // No recovery image in the image: still a success, with the warning.
    DiskInfo disk = target;
    EXPECT_EQ(tov::imaging::prepare_and_restore(disk, options, {}), Result {});
    EXPECT_NE(std::find(log.begin(), log.end(),
                        std::make_pair(LogLevel::Warning,
                                       std::string("Winre.wim not found in the applied image. The recovery "
                                                   "environment will not be available"))),
              log.end());
    target.partitions = disk.partitions;
    DismountAll();

    // A recovery folder already there is not written into.
    disk = target;
    log.clear();
    // Adds Winre.wim to the same tree and captures the image again, so this time there is a
    // recovery image to copy.
    Build(1100 * kMiB);
    EXPECT_EQ(tov::imaging::prepare_and_restore(disk, options,
                                                [&](const ProgressInfo& info) {
                                                    // Stage 6 is reported when R: is mounted but the
                                                    // copy has not begun, so a folder made here is in
                                                    // place when the restore wants to create it.
                                                    if (info.stage == 6)
                                                        QDir().mkpath(Letter("R:\\Recovery\\WindowsRE"));
                                                    return true;
                                                }),
              Result {});
    EXPECT_NE(std::find(log.begin(), log.end(),
                        std::make_pair(LogLevel::Warning,
                                       std::string("Failed to install Windows recovery environment, couldn't create "
                                                   "destination directory"))),
              log.end());
    // The restore still counts as a success, so the absent file and the warning are the signs that
    // the copy was given up.
    EXPECT_FALSE(QFile::exists(Letter("R:\\Recovery\\WindowsRE\\Winre.wim")));
    target.partitions = disk.partitions;
    DismountAll();

    // Takes the place of the succeeding bcdboot. What it prints, with the newline that echo adds,
    // must come back in the result's message.
    Bcdboot("echo 'Failure when attempting to copy boot files.'; exit 1");
    disk = target;
    EXPECT_EQ(tov::imaging::prepare_and_restore(disk, options, {}),
              (Result { 1000, "bcdboot failed: Failure when attempting to copy boot files.\n", "" }));
    // The partitions were made and mounted before bcdboot failed, so their letters have to be
    // released here as well.
    target.partitions = disk.partitions;
    DismountAll();
    tov::imaging::set_log_callback({});
}

TEST_F(RestoreMachine, DiskTooSmallIsLeftUntouched)
{
    // By the layout the UEFI test checks, everything but Windows takes 1026 MiB. 1100 MiB leaves
    // Windows 74, while 1024 leaves nothing.
    Build(1024 * kMiB);
    const auto before = MediumReadBack::Read(0);
    EXPECT_EQ(tov::imaging::prepare_and_restore(target, options, {}).code, 8003);
    // The size has to be refused before diskpart is started; the medium is compared as well, in
    // case something else wrote to it.
    EXPECT_FALSE(DiskpartRan());
    EXPECT_TRUE(MediumReadBack::Unchanged(MediumReadBack::Read(0), before));
}

namespace {

// The name a symbolic link or junction leads to, from its $REPARSE_POINT attribute.
QString ReparseTarget(const QByteArray& reparse)
{
    // Reads a little-endian 16-bit value, or 0 past the end. An empty buffer, as Reader gives on
    // failure, thus yields tag 0, offset 16 and length 0; 16 is beyond its size, so the result is
    // an empty name and not a read out of bounds.
    const auto word = [&](int at) {
        return at + 2 <= reparse.size()
            ? static_cast<quint16>(static_cast<quint8>(reparse[at]) | (static_cast<quint8>(reparse[at + 1]) << 8))
            : quint16 { 0 };
    };
    const quint32 tag = word(0) | (quint32 { word(2) } << 16);
    // A symbolic link's buffer has flags before its names, a junction's has none.
    const int names = tag == 0xA000000Cu ? 20 : 16;
    // The words at 8 and 10 are the offset and length of the substitute name, the offset counted
    // from where the names begin.
    const int offset = names + word(8);
    const int length = word(10);
    if (offset + length > reparse.size())
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(reparse.constData() + offset), length / 2);
}

} // namespace

TEST_F(RestoreMachine, ImageTempFolderAndItsOwnLinksReachTheWindowsPartition)
{
    Build(1536 * kMiB);
    QFile::remove(machine.Path("tools/bcdboot"));
    // The absolute links below are made with this path. Resolving it first keeps them inside the
    // captured tree even when the temporary folder is itself reached through a link.
    const QString tree = QFileInfo(scratch.filePath("tree")).canonicalFilePath();
    ASSERT_TRUE(WimImages::WriteFile(tree + "/temp/keep.txt", 40, 'k'));
    ASSERT_TRUE(WimImages::WriteFile(tree + "/temp/sub/n.txt", 20, 'n'));
    ASSERT_TRUE(QDir().mkpath(tree + "/Users/Public"));
    // Four kinds of link: absolute to a folder and to a file inside the tree, relative inside the
    // tree, and one that leads out of the tree.
    ASSERT_TRUE(QFile::link(tree + "/Users", tree + "/Documents and Settings"));
    ASSERT_TRUE(QFile::link(tree + "/Windows/System32/config/SYSTEM", tree + "/Windows/SYSTEM.hive"));
    ASSERT_TRUE(QFile::link("System32/config", tree + "/Windows/config"));
    ASSERT_TRUE(QFile::link("/etc/passwd", tree + "/Windows/passwd"));
    const QString wim = machine.Path("drives/D/images/win.wim");
    // Build has already captured the tree without these additions, so that image is removed and a
    // new one made.
    ASSERT_TRUE(QFile::remove(wim));
    ASSERT_TRUE(WimImages::Capture(tree, wim, "win"));

    ASSERT_EQ(tov::imaging::prepare_and_restore(target, options, {}), Result {});
    DismountAll();

    const QString windows = scratch.filePath("windows.img");
    // The same offsets as in the UEFI test, which hold because the disk has the same 1536 MiB.
    ASSERT_EQ(PartitionTables::Extract(0, 277 * kMiB, 510 * kMiB, windows).toStdString(), "");
    QFile keep(tree + "/temp/keep.txt");
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    EXPECT_EQ(Reader("ntfscat", { windows, "temp/keep.txt" }), keep.readAll());
    EXPECT_TRUE(Reader("ntfsls", { "-p", "/temp/sub", windows }).contains("n.txt"));
    // The links into the image lead into the volume, as the restored Windows names it.
    const std::pair<const char*, const char*> links[] = {
        { "Documents and Settings", "\\??\\C:\\Users" },
        { "Windows/SYSTEM.hive", "\\??\\C:\\Windows\\System32\\config\\SYSTEM" },
        { "Windows/config", "System32\\config" },
    };
    // 0xC0 is the type of the $REPARSE_POINT attribute. Absolute targets must come back under C:,
    // though the volume was W: during the restore, and the relative one stays relative with its
    // slashes turned.
    for (const auto& [link, leadsTo] : links)
        EXPECT_EQ(ReparseTarget(Reader("ntfscat", { "-a", "0xC0", windows, link })).toStdString(), leadsTo) << link;
    // The link that leads out of the image is not restored. A failed listing would pass this check
    // too, so the next line makes sure that the same folder can be listed.
    EXPECT_FALSE(Reader("ntfsls", { "-p", "/Windows", windows }).contains("passwd"));
    EXPECT_TRUE(Reader("ntfsls", { "-p", "/Windows", windows }).contains("SYSTEM.hive"));
}
