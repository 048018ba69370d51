/*
 * Drives BootableImageDestination::Save against a simulated machine and inspects what lands on its
 * disks. The fixture sets up three drives, a folder of boot loader files and a report describing
 * the same drives; AddJob then adds operations that refer to drives by UUID. After a save the
 * tests read a drive back as raw bytes, store them as an image file and let host programs (sfdisk,
 * fsck.fat, mtools, zbarimg) judge the result, so the partition, file system and picture are
 * checked by independent readers. Status messages and recorded diskpart events cover the control
 * path, including refusals.
 */
#include "Reporting/Destinations/BootableImageDestination.h"

#include "common/Utils/FileSystem.h"
#include "support/MediumReadBack.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Common::DataStructs;
using Reporting::FileInfo;
using Reporting::Destinations::BootableImageDestination;

namespace {

// 64-bit, so sizes and file offsets computed from it are not evaluated in int.
constexpr qint64 kMiB = 1024 * 1024;

// Compared byte for byte with boot/grub/grub.cfg on the written partition, so tabs, blank lines
// and the missing line break between "halt" and the closing brace all count. The 1024x768 mode
// here is also the size expected of report.png.
const char* const grubConfiguration = "if loadfont /boot/grub/font.pf2 ; then\n"
                                      "\tset gfxmode=1024x768\n"
                                      "\tinsmod efi_gop\n"
                                      "\tinsmod efi_uga\n"
                                      "\tinsmod vbe\n"
                                      "\tinsmod gfxterm\n"
                                      "\tinsmod gfxterm_background\n"
                                      "\tterminal_output gfxterm\n"
                                      "\tinsmod png\n"
                                      "\tbackground_image /boot/grub/report.png\n"
                                      "fi\n"
                                      "\n"
                                      "insmod halt\n"
                                      "\n"
                                      "set menu_color_normal=white/black\n"
                                      "set menu_color_highlight=black/light-gray\n"
                                      "set default=\"Power-off\"\n"
                                      "set timeout=-1\n"
                                      "set theme=/boot/grub/theme.txt\n"
                                      "menuentry \"Power-off\" {\n"
                                      "halt}\n";

// Also compared byte for byte, with boot/grub/theme.txt. Its desktop-image names the same picture
// that the configuration loads as background.
const char* const grubTheme = "title-text: \"\"\n"
                              "desktop-image: \"/boot/grub/report.png\"\n"
                              "+ boot_menu {\n"
                              "\tvisible=false\n"
                              "}\n";

// The small stand-ins of the GRUB set, by their place on the partition.
const std::pair<const char*, const char*> bootFiles[] = {
    { "EFI/BOOT/BOOTx64.efi", "stand-in uefi loader\n" },
    { "EFI/BOOT/grubx64.efi", "stand-in uefi grub\n" },
    { "boot/grub/font.pf2", "stand-in font\n" },
    { "boot/grub/i386-pc/normal.mod", "stand-in module normal\n" },
    { "boot/grub/i386-pc/png.mod", "stand-in module png\n" },
};

// Describes one drive for StorageDrives::Set. The sector count follows from the size: 600 MiB
// gives 600 * 1048576 / 512 = 1228800 sectors, 8 MiB gives 16384. The serial "BD<number>" is the
// name that the expected status messages use for the device.
QJsonObject Drive(int number, qint64 megabytes)
{
    return QJsonObject { { "number", number },
                         { "personality", "ata" },
                         { "bus", "sata" },
                         { "model", QStringLiteral("Boot Disk %1").arg(number) },
                         { "serial", QStringLiteral("BD%1").arg(number) },
                         { "sectors", megabytes * kMiB / 512 },
                         { "logicalSectorSize", 512 } };
}

// The exit code starts at -1, which no check accepts as success; the output holds standard output,
// with standard error mixed in when Tool was asked for it.
struct ToolRun {
    int exitCode = -1;
    QByteArray output;
};

// Runs a host program to its end and blocks the test meanwhile, for up to a minute. Callers check
// the exit code when only success matters and the output when the content does.
ToolRun Tool(const QString& program, const QStringList& arguments, bool withErrors = true)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes mtools skip its consistency checks on the boot sector, so that they do not decide
    // whether an image can be read.
    environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    // Merged output puts a tool's complaint into the failure message of an expectation. A caller
    // that compares the output exactly and does not want warnings in it passes false.
    if (withErrors)
        process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    // A crashed program has no meaningful exit code, so it is mapped to -1 and cannot pass for 0.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput() };
}

// Holds the machine, the report and the two report files that a test passes to Save. Its members
// are public because the lambdas in the refusal cases reach into the fixture from outside the
// class.
class BootableImageDestinationTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // Drives 0 and 1 have room for the 500 MiB partition that the diskpart script creates;
        // drive 2, with 8 MiB, does not.
        StorageDrives::Set(machine, QJsonArray { Drive(0, 600), Drive(1, 600), Drive(2, 8) }, 1000.0);
        for (const auto& [place, content] : bootFiles) {
            QString source = QString::fromLatin1(place);
            // The source folder is laid out differently from the partition: "EFI/BOOT/BOOTx64.efi"
            // is stored as "BOOTx64.efi", and "boot/grub/i386-pc/png.mod" as "i386-pc/png.mod". A
            // save therefore has to put the files in their places, which the first test verifies
            // by reading them there.
            source.replace(QStringLiteral("EFI/BOOT/"), QString()).replace(QStringLiteral("boot/grub/"), QString());
            ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/X/boot-loaders/grub/") + source, content));
        }
        // The expectations depend on two of these values: the product name becomes the volume
        // label, and the computer's serial is filled into the QR code text.
        report.Uuid = "b007-report";
        report.ProductName = "Quillmere";
        report.ProductVersion = "5.1.0";
        report.KernelVersion = "6.1.0-test";
        report.Hardware.Computer.Serial = "PC-0042";
        // The report has to describe the same drives as the machine above. DevicePath carries the
        // physical drive number, and the UUID "drive-<number>" is what AddJob writes into the
        // operations.
        for (int number : { 0, 1, 2 }) {
            StorageDevice drive;
            drive.UUID = "drive-" + std::to_string(number);
            drive.DevicePath = "\\\\.\\PhysicalDrive" + std::to_string(number);
            drive.Serial = "BD" + std::to_string(number);
            drive.Manufacturer = "Acme";
            drive.Model = "Boot Disk " + std::to_string(number);
            drive.Size = number == 2 ? 8 * kMiB : 600 * kMiB;
            report.Hardware.StorageDevices.push_back(drive);
        }
        // Both files share a base name and differ only in extension, so they must arrive as
        // logs/boot-report.xml and logs/boot-report.json.
        files = { FileInfo({}, "<report>boot</report>", QStringLiteral("boot-report"), QStringLiteral("xml"), {}),
                  FileInfo({}, "{\"report\":\"boot\"}", QStringLiteral("boot-report"), QStringLiteral("json"), {}) };
    }

    // Appends one job to the report, with one operation for each pair of drive number and result
    // code. The type selects the detail object that carries the drive's UUID: 1 for a wipe, 2 for
    // a verification, 5 for a self-test. Other types, such as the 3 and 6 used below, get no
    // detail object and so name no drive.
    std::shared_ptr<Job> AddJob(const std::vector<std::pair<int, int>>& operations, int type = 1)
    {
        auto job = std::make_shared<Job>();
        job->UUID = "job-" + std::to_string(report.Jobs.size());
        // Only a verification has an action of its own here; the other types are filed under
        // action 1.
        job->Action = type == 2 ? 2 : 1;
        for (const auto& [drive, result] : operations) {
            auto operation = std::make_shared<Operation>();
            operation->Type = type;
            // Built from the drive number, not from a counter: the operation on drive 0 is
            // "operation-0", which the QR code test expects in the decoded address. Two operations
            // on one drive would share a UUID.
            operation->UUID = "operation-" + std::to_string(drive);
            operation->Result = result;
            operation->StartTime = "2026-12-01T10:00:00Z";
            operation->EndTime = "2026-12-01T10:20:00Z";
            const std::string uuid = "drive-" + std::to_string(drive);
            if (type == 1) {
                operation->WipeOperation = std::make_shared<WipeOperation>();
                operation->WipeOperation->StorageDeviceUUID = uuid;
                operation->WipeOperation->PatternName = "Zeroes";
            } else if (type == 2) {
                operation->VerifyOperation = std::make_shared<VerifyOperation>();
                operation->VerifyOperation->StorageDeviceUUID = uuid;
            } else if (type == 5) {
                operation->SelfTest = std::make_shared<SelfTest>();
                operation->SelfTest->StorageDeviceUUID = uuid;
            }
            job->Operations.push_back(operation);
        }
        report.Jobs.push_back(job);
        return job;
    }

    // The drive read back whole through the raw calls, as an image file.
    QString Image(int number)
    {
        // Reads the whole medium, so the image is as large as the drive and includes the partition
        // table in front of the file system. The caller removes it when space matters; otherwise
        // it goes with the scratch folder.
        const MediumReadBack::Medium medium = MediumReadBack::Read(number);
        EXPECT_TRUE(medium.Ok()) << medium.error.toStdString();
        const QString path = scratch.filePath(QStringLiteral("drive%1.img").arg(number));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(medium.bytes);
        return path;
    }

    // Prints one file from the FAT partition inside a whole-drive image. "@@1M" tells mtools to
    // skip the first MiB, where the partition table lies; the partition begins at sector 2048, and
    // 2048 * 512 bytes is 1 MiB. When the file is missing, the merged error text comes back
    // instead and fails the comparison.
    static QByteArray Type(const QString& image, const QString& path)
    {
        return Tool(QStringLiteral("mtype"), { QStringLiteral("-i"), image + QStringLiteral("@@1M"), "::/" + path })
            .output;
    }

    // Extracts the script lines from the machine's event log, in the order they ran. Events that
    // also mention "tool" are dropped, and what follows the first "diskpart" in the rest is the
    // command itself.
    QStringList DiskPartLines() const
    {
        QStringList lines;
        for (const QString& event : machine.Events())
            if (event.contains(QLatin1String("diskpart")) && !event.contains(QLatin1String("tool")))
                lines << event.section(QLatin1String("diskpart"), 1).trimmed();
        return lines;
    }

    TestMachine machine;
    QTemporaryDir scratch;
    Report report;
    QList<FileInfo> files;
};

TEST_F(BootableImageDestinationTest, ErasedDrivesBecomeBootableWithTheirPictures)
{
    // Drive 0 ended with result 2, shown as a success, and drive 1 with 7, shown as a failure.
    // Both are expected to become bootable, since the outcome changes only the picture.
    AddJob({ { 0, 2 }, { 1, 7 } });
    BootableImageDestination destination(true, QStringLiteral("X:\\boot-loaders\\grub"));
    const StatusMessageList result = destination.Save(report, files);
    // Three entries per drive: with the log option on, the two report files account for two, and
    // the drive's own message closes the group at index 2 and index 5.
    ASSERT_EQ(result.size(), 6u);
    for (const auto& entry : result)
        EXPECT_TRUE(entry.Success) << entry.Message;
    EXPECT_EQ(result[2].Message, "Bootable report written to device BD0");
    EXPECT_EQ(result[5].Message, "Bootable report written to device BD1");

    // The exact commands expected for one drive. The letter B is given up at the end, so the next
    // drive can be assigned the same one.
    const QStringList script { "select disk %1",
                               "clean",
                               "convert mbr",
                               "create partition primary size=500",
                               "format quick fs=fat32 label=\"Quillmere\"",
                               "automount enable",
                               "assign letter=B",
                               "select volume=B",
                               "remove letter=B" };
    QStringList expectedLines;
    for (int number : { 0, 1 })
        for (const QString& line : script)
            expectedLines << (line.contains(QLatin1String("%1")) ? line.arg(number) : line);
    // Comparing the complete list also proves that drive 0 is finished before drive 1 is selected,
    // and that drive 2, which no operation names, is never selected.
    EXPECT_EQ(DiskPartLines(), expectedLines);

    for (int number : { 0, 1 }) {
        SCOPED_TRACE(number);
        const QString image = Image(number);
        // The -d option dumps the partition table as text that can be searched.
        const ToolRun table = Tool(QStringLiteral("sfdisk"), { QStringLiteral("-d"), image });
        EXPECT_TRUE(table.output.contains("label: dos")) << table.output.toStdString();
        // In 512-byte sectors: a start of 2048 is 1 MiB, and 1024000 is the 500 MiB asked of
        // diskpart. Type c marks FAT32 with LBA addressing.
        EXPECT_TRUE(table.output.contains("start=        2048, size=     1024000, type=c"))
            << table.output.toStdString();
        EXPECT_EQ(table.output.count("start="), 1);

        // The partition on its own passes the file-system check and carries the label.
        QFile whole(image);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        // Skips the first MiB, so the copy begins with the partition's boot sector, as fsck.fat
        // and fatlabel need.
        whole.seek(kMiB);
        const QString partition = scratch.filePath(QStringLiteral("partition%1.img").arg(number));
        QFile part(partition);
        ASSERT_TRUE(part.open(QIODevice::WriteOnly | QIODevice::Truncate));
        part.write(whole.read(500 * kMiB));
        // Flushes the buffered bytes before other processes open the file.
        part.close();
        // With -n the check changes nothing, and exit code 0 means that it found no errors.
        const ToolRun check = Tool(QStringLiteral("fsck.fat"), { QStringLiteral("-n"), partition });
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
        // The label is stored in capitals, so "Quillmere" comes back as "QUILLMERE".
        EXPECT_EQ(Tool(QStringLiteral("fatlabel"), { partition }).output.trimmed(), "QUILLMERE");

        // mdir exits with an error for a folder that does not exist, so the code alone proves each
        // one is there.
        for (const char* folder : { "EFI/BOOT", "boot/grub", "boot/grub/i386-pc", "logs" })
            EXPECT_EQ(
                Tool(QStringLiteral("mdir"), { QStringLiteral("-i"), image + "@@1M", QStringLiteral("::/") + folder })
                    .exitCode,
                0)
                << folder;
        EXPECT_EQ(Type(image, QStringLiteral("boot/grub/grub.cfg")), grubConfiguration);
        EXPECT_EQ(Type(image, QStringLiteral("boot/grub/theme.txt")), grubTheme);
        for (const auto& [place, content] : bootFiles)
            EXPECT_EQ(Type(image, QString::fromLatin1(place)), content) << place;
        EXPECT_EQ(Type(image, QStringLiteral("logs/boot-report.xml")), "<report>boot</report>");
        EXPECT_EQ(Type(image, QStringLiteral("logs/boot-report.json")), "{\"report\":\"boot\"}");

        // The picture: the card of the drive's own outcome (green success, red failure).
        const QString picture = scratch.filePath(QStringLiteral("report%1.png").arg(number));
        // Copies the picture out of the partition; without it the pixel checks below have nothing
        // to look at, hence the assertion.
        ASSERT_EQ(Tool(QStringLiteral("mcopy"),
                       { QStringLiteral("-i"), image + "@@1M", QStringLiteral("::/boot/grub/report.png"), picture })
                      .exitCode,
                  0);
        const QImage shown(picture);
        ASSERT_EQ(shown.size(), QSize(1024, 768));
        // Optional: with QM_SPLASH_DIR set, a copy is kept for viewing. The checks do not depend
        // on it.
        if (const QString keep = qEnvironmentVariable("QM_SPLASH_DIR"); !keep.isEmpty())
            shown.save(keep + QStringLiteral("/bootable-drive%1.png").arg(number));
        // Both cards open with the job's "Failed 1 of 2"; only the erased drive's own
        // result is green.
        bool green = false;
        // Searches the area from x 240 to 399 and y 100 to 159 for one pixel of the exact success
        // colour and stops at the first hit. A search spares the test from knowing where a glyph
        // or edge falls. Drive 0 must have such a pixel, drive 1 must not.
        for (int y = 100; y < 160 && !green; ++y)
            for (int x = 240; x < 400 && !green; ++x)
                green = shown.pixelColor(x, y) == QColor(79, 119, 18);
        EXPECT_EQ(green, number == 0);
        // A drive's images are large: gone before the next drive is read.
        QFile::remove(image);
        QFile::remove(partition);
    }
    // Looks from both sides: the host folder behind B: is gone, and the program's own file
    // functions no longer see the drive.
    EXPECT_FALSE(QDir(machine.Path(QStringLiteral("drives/B"))).exists());
    EXPECT_EQ(Common::Utils::FileSystem::Exists("B:\\"), false);
}

// The first constructor argument switches the logs folder on or off; here it is off, while the
// template replaces the result card by a QR code.
TEST_F(BootableImageDestinationTest, AQrTemplateShowsTheSplashAndNoLogsWithoutTheOption)
{
    AddJob({ { 0, 2 } });
    BootableImageDestination destination(false, QStringLiteral("X:\\boot-loaders\\grub"));
    // Both placeholders must be filled from the report. The decoded text below shows that {serial}
    // means the computer's serial, PC-0042, and not that of the drive, BD0.
    destination.SetQrCodeTemplate(QStringLiteral("https://reports.example/{serial}/{operation-uuid}"));
    const StatusMessageList result = destination.Save(report, files);
    // Without logs only the drive's own entry remains.
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].Success) << result[0].Message;
    const QString image = Image(0);
    // Listing the folder has to fail, since nothing may have created it.
    EXPECT_NE(
        Tool(QStringLiteral("mdir"), { QStringLiteral("-i"), image + "@@1M", QStringLiteral("::/logs") }).exitCode, 0);
    const QString picture = scratch.filePath(QStringLiteral("splash.png"));
    ASSERT_EQ(Tool(QStringLiteral("mcopy"),
                   { QStringLiteral("-i"), image + "@@1M", QStringLiteral("::/boot/grub/report.png"), picture })
                  .exitCode,
              0);
    EXPECT_EQ(QImage(picture).size(), QSize(1024, 768));
    // Standard error is left out, so that a warning cannot end up in the decoded text. The --raw
    // option drops the symbology prefix and -q the statistics, which leaves the bare content and a
    // line break.
    const ToolRun decoded
        = Tool(QStringLiteral("zbarimg"), { QStringLiteral("--raw"), QStringLiteral("-q"), picture }, false);
    EXPECT_EQ(decoded.output.trimmed(), "https://reports.example/PC-0042/operation-0");
}

// Each case runs one operation on drive 2 and expects exactly one failed entry with a given
// message. The drive is filled with a known pattern first, so that a stray write shows.
TEST_F(BootableImageDestinationTest, RefusedOperationsAndFailuresTouchNoDrive)
{
    // The length is given explicitly and covers the ten characters without the terminating zero.
    const QByteArray pattern("untouched ", 10);
    ASSERT_TRUE(MediumReadBack::Fill(2, pattern));
    struct Case {
        // The name labels failures, arrange prepares the fixture or the destination just before
        // the save and may be empty, type goes to AddJob, and entry is the full message expected.
        const char* name;
        std::function<void(BootableImageDestinationTest&, BootableImageDestination&)> arrange;
        int type;
        const char* entry;
    };
    const Case cases[] = {
        { "inventory", {}, 3, "Cannot save bootable report for Hardware Inventory operation" },
        { "self-test", {}, 5, "Cannot save bootable report for this operation" },
        { "re-imaging", {}, 6, "Cannot save bootable report for this operation" },
        { "no boot loaders",
          [](BootableImageDestinationTest& test, BootableImageDestination&) {
              // One missing loader is enough for the refusal. The loop writes the file back after
              // the save, so that later cases find the set complete.
              QFile::remove(test.machine.Path(QStringLiteral("drives/X/boot-loaders/grub/BOOTx64.efi")));
          },
          1, "Unable to find the bootloaders." },
        { "not a physical drive",
          [](BootableImageDestinationTest& test, BootableImageDestination&) {
              test.report.Hardware.StorageDevices[2].DevicePath = "\\\\.\\PhysicalDrive2\\..\\PhysicalDrive0";
          },
          1, "Unable to partition and format device BD2" },
        { "QR text too long",
          [](BootableImageDestinationTest&, BootableImageDestination& destination) {
              // A QR code holds at most 2953 bytes in byte mode, which lower-case letters require,
              // so 3000 characters cannot be encoded and the picture fails before the drive is
              // touched.
              destination.SetQrCodeTemplate(QString(3000, QLatin1Char('q')));
          },
          1, "Unable to create bootable report image for operation" },
        { "drive too small", {}, 1, "Unable to partition and format device BD2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the report with a single job, so that one result entry is expected however many
        // cases ran before.
        report.Jobs.clear();
        AddJob({ { 2, 2 } }, c.type);
        BootableImageDestination destination(true, QStringLiteral("X:\\boot-loaders\\grub"));
        // Calling an empty std::function would throw, so cases without preparation are skipped
        // here.
        if (c.arrange)
            c.arrange(*this, destination);
        const StatusMessageList result = destination.Save(report, files);
        // Done before the result is judged and for every case, although only one removes the file.
        // The new content does not matter, because this test never compares it.
        ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/X/boot-loaders/grub/BOOTx64.efi"), "restored"));
        ASSERT_EQ(result.size(), 1u);
        EXPECT_FALSE(result[0].Success);
        EXPECT_EQ(result[0].Message, c.entry);
        if (std::string(c.name) != "drive too small") {
            EXPECT_TRUE(MediumReadBack::RepeatingPattern(2, pattern));
        }
        // A refused save must not leave the drive letter behind, or the next case would find it
        // taken.
        EXPECT_FALSE(Common::Utils::FileSystem::Exists("B:\\"));
    }

    // B: taken: diskpart refuses the letter and the drive is not made bootable.
    ASSERT_TRUE(QDir().mkpath(machine.Path(QStringLiteral("drives/B"))));
    report.Jobs.clear();
    AddJob({ { 0, 2 } });
    BootableImageDestination destination(true, QStringLiteral("X:\\boot-loaders\\grub"));
    const StatusMessageList result = destination.Save(report, files);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].Message, "Unable to partition and format device BD0");
    // The volume that already owned the letter must not receive boot files or logs meant for the
    // drive.
    EXPECT_TRUE(
        QDir(machine.Path(QStringLiteral("drives/B"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// With no jobs there is no drive to write to, yet the caller still gets one entry that explains
// why.
TEST_F(BootableImageDestinationTest, AReportWithoutOperationsSaysSo)
{
    BootableImageDestination destination(true, QStringLiteral("X:\\boot-loaders\\grub"));
    const StatusMessageList result = destination.Save(report, files);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].Message, "Error creating bootable report: Report Data was empty!");
    EXPECT_FALSE(destination.Test().Success);
}

} // namespace

// Painting the picture needs the platform's fonts, which only a GUI application has.
int main(int argc, char** argv)
{
    // Respects a platform chosen by the caller and otherwise picks the one that needs no display.
    // It has to be set before QGuiApplication is constructed, because the constructor loads the
    // platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt removes the arguments it recognises from argc and argv, and GoogleTest then parses what
    // is left. The object lives until all tests have run.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
