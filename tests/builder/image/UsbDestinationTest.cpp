#include "builder/image/UsbDestination.h"

#include "builder/image/DismInitializer.h"

#include "support/DriveClaimHolder.h"
#include "support/HostBootFolder.h"
#include "support/LogCapture.h"
#include "support/PartitionTables.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"
#include "support/WimImages.h"

#include "winapi/storage/BootSect.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr qint64 MiB = 1024 * 1024;
const UsbDestination::Pauses noPauses { 0, 0, 30000 };

struct Tool {
    int code = -1;
    QString out;
};

Tool Host(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MTOOLS_SKIP_CHECK", "1");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return { process.exitCode(), QString::fromUtf8(process.readAll()) };
}

// A stick of the machine: an emulated USB drive with one FAT partition lettered, or a
// real entry over an image file when a path is given.
QJsonObject Stick(int number, const QString& letter, qint64 size = 64 * MiB, const QString& image = {},
                  bool removable = true, const QJsonObject& faults = {})
{
    QJsonObject entry { { "number", number },      { "bus", removable ? "usb" : "sata" },      { "vendor", "Test" },
                        { "model", "Stick" },      { "serial", QString("USB%1").arg(number) }, { "firmware", "1.0" },
                        { "removable", removable } };
    if (image.isEmpty()) {
        entry.insert("personality", removable ? "usb-generic" : "ata");
        entry.insert("sizeBytes", size);
    } else {
        entry.insert("kind", "real");
        entry.insert("path", image);
    }
    if (!faults.isEmpty())
        entry.insert("faults", faults);
    if (!letter.isEmpty())
        entry.insert("partitions",
                     QJsonArray { QJsonObject {
                         { "offset", MiB },
                         { "length", size - MiB },
                         { "volumeGuid",
                           QString("{5a5a0000-0000-4000-8000-0000000000%1}").arg(number, 2, 10, QLatin1Char('0')) },
                         { "letters", QJsonArray { letter } },
                         { "fileSystem", "FAT32" } } });
    return entry;
}

// A sparse image file with one FAT partition in its table.
QString StickImage(const TestMachine& machine, const QString& name, qint64 size)
{
    const QString path = machine.Path(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
    file.close();
    EXPECT_EQ(
        Host("sfdisk", { "--no-reread", "--no-tell-kernel", "-q", path }, "label: dos\nstart=2048, type=c\n").code, 0);
    return path;
}

class UsbDestinationTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(winapi::storage::BootSect::MbrCodeFile)) << "syslinux-common is missing";
        ASSERT_TRUE(HostBootFolder().Write(machine));
        image.workingDirectory = work.path();
        image.architecture = ::Architecture::Amd64;
        ASSERT_TRUE(QDir().mkpath(work.filePath("media/sources")));
        QFile wim(work.filePath("media/sources/boot.wim"));
        ASSERT_TRUE(wim.open(QIODevice::WriteOnly));
        QByteArray bytes(int(3 * MiB), '\0');
        for (char& byte : bytes)
            byte = char(QRandomGenerator::global()->generate());
        wim.write(bytes);
    }

    // Drives for the test, their tables laid on emulated sticks through the raw calls.
    void Drives(const QJsonArray& drives) { LayDrives(machine, drives); }

    // The volumes come after the tables: a mounted volume takes no writes.
    static void LayDrives(TestMachine& machine, const QJsonArray& drives)
    {
        QJsonArray bare;
        for (const QJsonValue& drive : drives) {
            QJsonObject entry = drive.toObject();
            entry.remove("partitions");
            entry.remove("faults");
            bare << entry;
        }
        // Letters a clean took from an earlier case's volumes come back with the new list.
        QFile::remove(machine.Path("state/volumes.json"));
        StorageDrives::Set(machine, bare);
        for (const QJsonValue& drive : drives) {
            const QJsonObject entry = drive.toObject();
            if (entry.value("kind").toString() != "real") {
                ASSERT_EQ(PartitionTables::Write(entry.value("number").toInt(), "label: dos\nstart=2048, type=c\n"),
                          QString());
            }
        }
        StorageDrives::Set(machine, drives);
    }

    QStringList Diskparts() const { return machine.Events().filter(QRegularExpression("^diskpart select disk")); }

    TestMachine machine;
    QTemporaryDir work;
    WorkingImage image;
};

} // namespace

TEST_F(UsbDestinationTest, AStickImageGetsOneActiveFat32PartitionWithTheContent)
{
    const QString stick = StickImage(machine, "stick.img", 64 * MiB);
    Drives({ Stick(0, "E", 64 * MiB, stick) });
    LogCapture log;
    UsbDestination destination(noPauses);
    const ErrorStatus saved = destination.save(image, "E:\\");
    ASSERT_EQ(saved.code, 0) << saved.detail.toStdString();

    const QString table = Host("sfdisk", { "-d", stick }).out;
    EXPECT_TRUE(table.contains("label: dos")) << table.toStdString();
    const QStringList partitions = table.split('\n').filter(QRegularExpression("^\\S+ : start="));
    ASSERT_EQ(partitions.size(), 1) << table.toStdString();
    EXPECT_TRUE(partitions.first().contains("start=        2048, size=      129024, type=c, bootable"))
        << table.toStdString();

    const QString volume = stick + "@@1M";
    const Tool label = Host("mlabel", { "-s", "-i", volume, "::" });
    EXPECT_TRUE(label.out.contains("CORVANE_WIN")) << label.out.toStdString();
    const QString fat = machine.Path("fat.img");
    ASSERT_EQ(Host("dd", { "if=" + stick, "of=" + fat, "bs=1M", "skip=1", "status=none" }).code, 0);
    const Tool check = Host("fsck.fat", { "-n", fat });
    EXPECT_EQ(check.code, 0) << check.out.toStdString();
    const Tool listing = Host("mdir", { "-/", "-b", "-i", volume, "::" });
    for (const char* file : { "::/bootmgr.efi", "::/EFI/Boot/bootx64.efi", "::/sources/boot.wim" })
        EXPECT_TRUE(listing.out.contains(file, Qt::CaseInsensitive)) << file << "\n" << listing.out.toStdString();
    const QString copied = machine.Path("boot.wim");
    ASSERT_EQ(Host("mcopy", { "-i", volume, "::/sources/boot.wim", copied }).code, 0);
    EXPECT_EQ(Host("cmp", { copied, work.filePath("media/sources/boot.wim") }).code, 0);

    QFile stickFile(stick);
    ASSERT_TRUE(stickFile.open(QIODevice::ReadOnly));
    QFile mbr(winapi::storage::BootSect::MbrCodeFile);
    ASSERT_TRUE(mbr.open(QIODevice::ReadOnly));
    EXPECT_EQ(stickFile.read(winapi::storage::BootSect::MbrCodeBytes), mbr.readAll());

    // The script's lines, in order, as diskpart ran them.
    const QStringList script { "select disk 0",      "clean",
                               "convert mbr",        "create partition primary",
                               "select partition 1", "format fs=fat32 label=\"CORVANE_WIN\" quick",
                               "assign letter E:",   "active" };
    QStringList ran;
    for (const QString& event : machine.Events())
        if (event.startsWith("diskpart ") && !event.startsWith("diskpart flush"))
            ran << event.mid(9);
    EXPECT_EQ(ran, script);
    EXPECT_TRUE(log.Contains("USB device created successfully at \"E:\\\\\""));
}

TEST_F(UsbDestinationTest, ADiskOver32GiBGetsA32768MiBPartition)
{
    const QString stick = StickImage(machine, "large.img", 40 * 1024 * MiB);
    Drives({ Stick(0, "E", 40 * 1024 * MiB, stick) });
    LogCapture log;
    UsbDestination destination(noPauses);
    const ErrorStatus saved = destination.save(image, "E:\\");
    ASSERT_EQ(saved.code, 0) << saved.detail.toStdString();
    EXPECT_TRUE(log.Contains("Size of the volume will be limited to 32GB"));
    EXPECT_EQ(machine.Events().filter("diskpart create partition primary size=32768").size(), 1);
    const QString table = Host("sfdisk", { "-d", stick }).out;
    EXPECT_TRUE(table.contains(QString("start=        2048, size=%1, type=c, bootable").arg(32768 * 2048, 12)))
        << table.toStdString();
}

TEST_F(UsbDestinationTest, LabelsTheUsbRuleTakesAndOnesItRefuses)
{
    Drives({ Stick(0, "E") });
    // diskpart records its script and stops there.
    machine.AddTool("diskpart", "cp \"$2\" \"$(dirname \"$0\")/../script.txt\"; exit 1");
    const struct {
        const char* requested;
        const char* used;
        const char* logged;
    } cases[] = {
        { "Boot Media", "Boot Media", nullptr },
        { "", "CORVANE_WIN", nullptr },
        { "Boot-Media-2024", "CORVANE_WIN", "Provided label may not exceed the maximum of 11 characters" },
        { "Boot.Media", "CORVANE_WIN", "Provided label may only consist of letters" },
    };
    for (const auto& c : cases) {
        LogCapture log;
        UsbDestination destination(noPauses);
        image.volumeLabel = c.requested;
        EXPECT_EQ(destination.save(image, "E:\\").code, ErrorStatus::UsbFormatFailed) << c.requested;
        EXPECT_EQ(destination.volumeLabel, c.used);
        EXPECT_TRUE(machine.ReadFile("script.txt").contains(QString("label=\"%1\" quick").arg(c.used).toUtf8()))
            << machine.ReadFile("script.txt").toStdString();
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << c.requested;
            EXPECT_TRUE(log.Contains("Overriding invalid volume label with \"CORVANE_WIN\"")) << c.requested;
        }
    }
}

TEST_F(UsbDestinationTest, DrivesAreWrittenTogetherAndFailuresGatheredInLocationOrder)
{
    // A write fault where the file system begins makes diskpart's format fail.
    const QJsonObject fault { { "writeErrors", QJsonArray { 2048 } } };
    struct Case {
        const char* name;
        bool eFails;
        bool fFails;
        const char* location;
        int code;
        QStringList failed; // in the order the detail names them
    };
    const Case cases[] = {
        { "F fails", false, true, "F:\\,E:\\", 35, { "F:\\" } },
        { "both fail", true, true, "F:\\,E:\\", 35, { "E:\\", "F:\\" } },
        { "trailing comma", true, false, "E:\\,", 35, { "E:\\" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drives({ Stick(0, "E", 64 * MiB, {}, true, c.eFails ? fault : QJsonObject()),
                 Stick(1, "F", 64 * MiB, {}, true, c.fFails ? fault : QJsonObject()) });
        UsbDestination destination(noPauses);
        const ErrorStatus saved = destination.save(image, c.location);
        EXPECT_EQ(saved.code, c.code);
        qsizetype at = -1;
        for (const QString& device : c.failed) {
            const qsizetype found = saved.detail.indexOf(
                "USB Destination " + device + " encountered error: Failed to properly format USB device: ");
            EXPECT_GT(found, at) << saved.detail.toStdString();
            at = found;
        }
        EXPECT_EQ(saved.detail.count("encountered error"), c.failed.size()) << saved.detail.toStdString();
        if (!c.eFails) {
            const QString volume = machine.Path("e.img");
            QFile::remove(volume);
            ASSERT_EQ(PartitionTables::Extract(0, MiB, 63 * MiB, volume), QString());
            EXPECT_EQ(Host("mdir", { "-b", "-i", volume, "::/sources" }).out.trimmed(), "::/sources/boot.wim");
        }
    }

    // Alone, a location no volume is mounted at is not available.
    UsbDestination alone(noPauses);
    EXPECT_EQ(alone.save(image, "G:\\").code, ErrorStatus::DestinationUnavailable);
}

TEST_F(UsbDestinationTest, TwoDrivesRunTheirToolsAtTheSameTime)
{
    Drives({ Stick(0, "E"), Stick(1, "F") });
    // Each diskpart waits for the other to have started: one after the other, both time out.
    machine.AddTool("diskpart", R"(dir=$(dirname "$0")/..
disk=$(sed -n 's/^select disk //p' "$2")
touch "$dir/started-$disk"
i=0
while [ ! -e "$dir/started-0" ] || [ ! -e "$dir/started-1" ]; do
  i=$((i+1)); [ $i -gt 400 ] && { echo "alone"; exit 1; }
  sleep 0.05
done
echo "together"; exit 1)");
    UsbDestination destination(noPauses);
    const ErrorStatus saved = destination.save(image, "F:\\,E:\\,F:\\");
    EXPECT_EQ(saved.code, ErrorStatus::UsbCreateFailed);
    EXPECT_EQ(saved.detail.count("together"), 2) << saved.detail.toStdString();
    EXPECT_EQ(saved.detail.count("alone"), 0) << saved.detail.toStdString();
    // F: given twice is written once: three diskpart attempts per drive.
    EXPECT_EQ(machine.Events().filter(QRegularExpression("^tool diskpart")).size(), 6);
}

TEST_F(UsbDestinationTest, RefusalsRunNothingAndLeaveTheMediumAlone)
{
    QTemporaryDir elsewhere;
    struct Case {
        const char* name;
        QJsonObject drive;
        QString location;
        QString workingDirectory;
        QString systemDrive;
    };
    const Case cases[] = {
        { "no drive root", Stick(0, "E"), "E:\\x", {}, {} },
        { "bare letter", Stick(0, "C"), "C:", {}, {} },
        { "fixed disk", Stick(0, "E", 64 * MiB, {}, false), "E:\\", {}, {} },
        { "system drive", Stick(0, "E"), "E:\\", {}, "E:" },
        { "working folder", Stick(0, "E"), "E:\\", "E:\\build", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drives({ c.drive });
        const QByteArray before = machine.ReadFile("images/drive0.img").left(int(2 * MiB));
        qputenv("SystemDrive", c.systemDrive.toLocal8Bit());
        WorkingImage target = image;
        if (!c.workingDirectory.isEmpty()) {
            target.workingDirectory = c.workingDirectory;
            ASSERT_TRUE(machine.WriteFile("drives/E/build/media/bootmgr.efi", "boot"));
        }
        UsbDestination destination(noPauses);
        const ErrorStatus saved = destination.save(target, c.location);
        qunsetenv("SystemDrive");
        EXPECT_EQ(saved.code, ErrorStatus::DestinationUnavailable) << saved.detail.toStdString();
        EXPECT_FALSE(saved.detail.isEmpty());
        EXPECT_TRUE(Diskparts().isEmpty());
        EXPECT_TRUE(machine.Events().filter("bootsect").isEmpty());
        EXPECT_EQ(machine.ReadFile("images/drive0.img").left(int(2 * MiB)), before);
    }
}

// A stick another program of the suite holds (an eraser that lists it) is left to it, and
// the refusal names that program and its process; once it has ended the stick is written.
TEST_F(UsbDestinationTest, AStickAnotherProgramHoldsIsLeftToIt)
{
    Drives({ Stick(0, "E") });
    const QByteArray before = machine.ReadFile("images/drive0.img").left(int(2 * MiB));
    {
        DriveClaimHolder eraser("\\\\.\\PhysicalDrive0");
        ASSERT_EQ(eraser.Answer(), "held");
        UsbDestination destination(noPauses);
        const ErrorStatus saved = destination.save(image, "E:\\");
        EXPECT_EQ(saved.code, ErrorStatus::DestinationUnavailable);
        EXPECT_TRUE(saved.detail.contains(
            QStringLiteral("\\\\.\\PhysicalDrive0 is in use by another program (drive_claim_holder, process %1)")
                .arg(eraser.Pid())))
            << saved.detail.toStdString();
        EXPECT_TRUE(Diskparts().isEmpty());
        EXPECT_EQ(machine.ReadFile("images/drive0.img").left(int(2 * MiB)), before);
    }
    UsbDestination destination(noPauses);
    EXPECT_EQ(destination.save(image, "E:\\").code, ErrorStatus::Success);
    EXPECT_FALSE(Diskparts().isEmpty());
}

// A stick no firmware could start is refused as an ISO is, before any drive is touched: an
// arm64 image with this amd64 host's boot files (36), an arm64 build whose boot image the
// builder does not carry (46), also when the content brings boot files of its own.
TEST_F(UsbDestinationTest, AnImageOfAnotherArchitectureLeavesTheStickAlone)
{
    const QString tree = work.filePath("tree");
    ASSERT_TRUE(WimImages::WriteFile(tree + "/Windows/System32/winpeshl.ini", 16));
    const QString arm64 = work.filePath("arm64.wim");
    ASSERT_TRUE(WimImages::Capture(tree, arm64, "Windows PE"));
    ASSERT_TRUE(WimImages::SetProperties(arm64, 1, { QStringLiteral("WINDOWS/ARCH=12") }));
    struct Case {
        const char* name;
        ::Architecture build;
        bool ownBootFiles;
        int code;
        const char* detail;
    };
    const Case cases[] = {
        { "arm64 image, host boot files", ::Architecture::Amd64, false, ErrorStatus::BootloadersUnavailable,
          "host boot files are amd64, image is arm64" },
        { "arm64 image, own boot files", ::Architecture::Amd64, true, ErrorStatus::BootImageMissing,
          "arm64 (the build setting QM_BOOT_IMAGE_EFI_ARM64 names its image)" },
        { "arm64 build", ::Architecture::Arm64, true, ErrorStatus::BootImageMissing,
          "arm64 (the build setting QM_BOOT_IMAGE_EFI_ARM64 names its image)" },
    };
    Drives({ Stick(0, "E") });
    const QByteArray before = machine.ReadFile("images/drive0.img");
    // The image's architecture is read as the build reads it, in a servicing session.
    const DismInitializer dism { QString() };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(work.filePath("media/bootmgr.efi"));
        if (c.ownBootFiles) {
            ASSERT_TRUE(WimImages::WriteFile(work.filePath("media/bootmgr.efi"), 16));
        }
        WorkingImage target = image;
        target.wimPath = arm64;
        target.architecture = c.build;
        UsbDestination destination(noPauses);
        const ErrorStatus saved = destination.save(target, "E:\\");
        EXPECT_EQ(saved.code, c.code) << saved.detail.toStdString();
        EXPECT_EQ(saved.detail, c.detail);
        EXPECT_TRUE(Diskparts().isEmpty());
        EXPECT_TRUE(machine.Events().filter("bootsect").isEmpty());
        EXPECT_FALSE(QFileInfo::exists(work.filePath("media/EFI/Boot/bootx64.efi")));
        EXPECT_TRUE(machine.ReadFile("images/drive0.img") == before);
    }
}

TEST_F(UsbDestinationTest, AToolPastItsTimeIsKilledAndNotTriedAgain)
{
    Drives({ Stick(0, "E") });
    machine.AddTool("diskpart", "exec sleep 60");
    UsbDestination destination({ 0, 0, 300 });
    const ErrorStatus saved = destination.save(image, "E:\\");
    EXPECT_EQ(saved.code, ErrorStatus::UsbFormatFailed);
    EXPECT_EQ(machine.Events().filter(QRegularExpression("^tool diskpart")).size(), 1);
    EXPECT_TRUE(machine.Events().filter("bootsect").isEmpty());
}

TEST_F(UsbDestinationTest, DiskpartFailingTwiceThenSucceedingGivesSuccess)
{
    Drives({ Stick(0, "E") });
    // The machine's own tools: the stick keeps its volume on E:, which takes the copy.
    machine.AddTool("diskpart", R"(n=$(cat "$(dirname "$0")/count" 2>/dev/null || echo 0)
n=$((n+1)); echo $n > "$(dirname "$0")/count"
[ $n -ge 3 ] && exit 0
echo "attempt $n failed"; exit 2)");
    machine.AddTool("bootsect", "exit 0");
    LogCapture log;
    UsbDestination destination(noPauses);
    const ErrorStatus saved = destination.save(image, "E:\\");
    EXPECT_EQ(saved.code, 0) << saved.detail.toStdString();
    EXPECT_EQ(log.Count("USB save - diskpart script failed."), 2);
    EXPECT_EQ(machine.ReadFile("drives/E/sources/boot.wim").size(), 3 * MiB);
}

TEST(UsbDestinationDevices, OnlyRemovableDisksWithAMountedVolumeAreOffered)
{
    TestMachine machine;
    UsbDestinationTest::LayDrives(machine, { Stick(0, "E"), Stick(1, {}), Stick(2, "G", 64 * MiB, {}, false) });
    const QList<DiskInfo> offered = UsbDestination::availableDevices();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.first().index, 0);
}
