/*
 * Takes a USB stick through the steps that make it bootable: a DiskPart script lays the table and
 * gives the letter E:, a flush of the volume carries the folder behind the letter into the FAT
 * file system, and BootSect puts boot code into sector 0. The script has to come first, since the
 * flush and BootSect both find the disk through the letter. Results are judged on the drive's
 * bytes, with mtools and fsck.fat on an image cut out of the drive, and on the machine's event
 * log.
 */
#include "winapi/storage/BootSect.h"

#include "StorageTestSupport.h"

#include "StorageTestDrives.h"
#include "support/PartitionTables.h"
#include "support/TestMachine.h"
#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/machine/PathMap.h"
#include "winapi/process/ToolRunner.h"
#include "winapi/storage/DiskPart.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/StorageMachine.h"
#include "winapi/storage/VolumeApi.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using winapi::storage::BootSect;
using winapi::storage::DiskPart;

namespace {

using StorageTestSupport::kMiB;

// The builder's stick script: one active FAT32 partition over the disk, lettered E:.
constexpr const char* kStickScript = "select disk 0\nclean\nconvert mbr\ncreate partition primary\n\n"
                                     "select partition 1\nformat fs=fat32 label=\"CORVANE_WIN\" quick\n"
                                     "assign letter E:\nactive\n";

class UsbStick : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A stick the machine lists with a FAT volume on E:, as a user plugs it in.
        QJsonObject stick = UsbStickEntry(0, 64 * kMiB);
        // The listed volume starts at 1 MiB and is 63 MiB long, so it ends exactly at the end of
        // the 64 MiB stick.
        stick.insert("partitions",
                     QJsonArray { QJsonObject { { "offset", kMiB },
                                                { "length", 63 * kMiB },
                                                { "volumeGuid", "{5a5a0000-0000-4000-8000-0000000000e0}" },
                                                { "letters", QJsonArray { "E" } },
                                                { "fileSystem", "FAT32" } } });
        SetDrives(machine, QJsonArray { stick });
        // The boot code comes from a file of the host. Asserting it here ends a test at once with
        // a clear reason instead of a later mismatch in sector 0.
        ASSERT_TRUE(QFile::exists(QString::fromLatin1(BootSect::MbrCodeFile))) << "syslinux-common is missing";
    }

    // Returns DiskPart's exit code, 0 when the script ran through and 1 when a command was
    // refused. The output holds the text of the run. Each call overwrites the same script file.
    int Script(const QByteArray& script, QString& output) const
    {
        machine.WriteFile(QStringLiteral("script.txt"), script);
        return DiskPart::RunScript(machine.Path(QStringLiteral("script.txt")), output);
    }

    // Debian's fsck.fat and mtools on the volume as the drive holds it.
    QString Fat(const QString& program, const QStringList& arguments) const
    {
        // The copy has one fixed name, so the old one is removed first. Otherwise a failed
        // extraction could leave the bytes of an earlier call to be checked.
        const QString image = scratch.filePath(QStringLiteral("volume.img"));
        QFile::remove(image);
        EXPECT_EQ(PartitionTables::Extract(0, kMiB, 63 * kMiB, image), QString());
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Makes mtools skip most of its sanity checks of the file system's geometry, so it reads
        // the cut-out image as it is.
        environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QStringList all = arguments;
        // Callers write @IMG where the image path belongs, because the path is known only in here.
        all.replaceInStrings(QStringLiteral("@IMG"), image);
        process.start(program, all);
        EXPECT_TRUE(process.waitForFinished(30000));
        // The exit code follows the output with nothing between them: a file holding "loader one"
        // and a clean exit give "loader oneexit 0". One comparison so covers both the content and
        // the exit code.
        return QString::fromUtf8(process.readAll()) + QStringLiteral("exit %1").arg(process.exitCode());
    }

    // Reads the drive's backend directly, past the letter and the file system, so it shows what
    // the medium holds at this moment.
    QByteArray Sector0() const
    {
        const auto drive = winapi::storage::StorageMachine::Current()->FindDrive(0);
        QByteArray bytes(512, '\0');
        drive->backend->Read(0, { reinterpret_cast<std::uint8_t*>(bytes.data()), 512 });
        return bytes;
    }

    TestMachine machine;
    QTemporaryDir scratch;
};

} // namespace

TEST_F(UsbStick, TheStickScriptTakesTheListedLetterAndAFlushWritesTheFolder)
{
    QString output;
    ASSERT_EQ(Script(kStickScript, output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("Partition 1 is now the selected partition."))) << output.toStdString();
    // The volume the machine listed went with the clean; E: now shows the new one.
    EXPECT_EQ(winapi::storage::StorageMachine::Current()->FindVolumeByGuid("{5a5a0000-0000-4000-8000-0000000000e0}"),
              nullptr);
    // The letter now leads to disk 0 through the script's assignment. F: was given to nothing, and
    // an unknown letter answers -1, which no disk number can be.
    EXPECT_EQ(DiskPart::DiskOfLetter(QLatin1Char('E')), 0);
    EXPECT_EQ(DiskPart::DiskOfLetter(QLatin1Char('F')), -1);
    // In 512-byte sectors, 2048 is 1 MiB and 129024 is 63 MiB, so the new partition takes the
    // place of the listed one up to the end of the disk.
    const QString dump = PartitionTables::Dump(0);
    EXPECT_TRUE(dump.contains(QLatin1String("start=        2048, size=      129024, type=c, bootable")))
        << dump.toStdString();

    // NativePath turns the Windows path into the host folder that stands behind E:. What is
    // written there reaches the drive's sectors with the flush further down.
    ASSERT_TRUE(QDir().mkpath(winapi::PathMap::NativePath(QStringLiteral("E:\\EFI\\Boot"))));
    QFile file(winapi::PathMap::NativePath(QStringLiteral("E:\\EFI\\Boot\\bootx64.efi")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("loader one");
    file.close();

    // Only a handle that may write flushes; the letter stays after it.
    const HANDLE reader = CreateFileA("\\\\.\\E:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // A marker value, so that the check below proves that the failed flush set the error itself
    // and did not leave an older one standing.
    SetLastError(0xDEAD);
    EXPECT_FALSE(FlushFileBuffers(reader));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(reader);
    const HANDLE volume = CreateFileA("\\\\.\\E:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(volume, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FlushFileBuffers(volume));
    EXPECT_TRUE(DiskPart::HoldsLetter(QLatin1Char('E')));
    EXPECT_EQ(Fat(QStringLiteral("mtype"),
                  { QStringLiteral("-i"), QStringLiteral("@IMG"), QStringLiteral("::/EFI/Boot/bootx64.efi") }),
              QStringLiteral("loader oneexit 0"));

    // A second flush replaces what the first wrote.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Both texts are ten bytes long, so a size alone could not tell them apart: the comparison
    // below has to find the new content.
    file.write("loader two");
    file.close();
    EXPECT_TRUE(FlushFileBuffers(volume));
    CloseHandle(volume);
    EXPECT_EQ(Fat(QStringLiteral("mtype"),
                  { QStringLiteral("-i"), QStringLiteral("@IMG"), QStringLiteral("::/EFI/Boot/bootx64.efi") }),
              QStringLiteral("loader twoexit 0"));
    const QString check = Fat(QStringLiteral("fsck.fat"), { QStringLiteral("-n"), QStringLiteral("@IMG") });
    EXPECT_TRUE(check.endsWith(QLatin1String("exit 0"))) << check.toStdString();
    // Two flushes succeeded and one was refused. Exactly two matching lines show that the refused
    // one was not logged as a flush with result 0.
    EXPECT_TRUE(machine.Events().filter(QStringLiteral("diskpart flush E: 0")).size() == 2);
}

TEST_F(UsbStick, SelectPartitionNeedsAPartitionOfThisSession)
{
    // The cases run one after another on the same machine. The first fails although the stick
    // lists a partition, since no disk was selected. The second asks for a partition right after a
    // clean, and the third asks for number 2 when only one was created.
    const struct {
        QByteArray script;
        const char* text;
    } cases[] = {
        { "select partition 1\n", "There is no disk selected." },
        { "select disk 0\nclean\nconvert mbr\nselect partition 1\n", "The partition you selected is not valid." },
        { "select disk 0\nclean\nconvert mbr\ncreate partition primary\nselect partition 2\n",
          "The partition you selected is not valid." },
    };
    for (const auto& c : cases) {
        QString output;
        EXPECT_EQ(Script(c.script, output), 1) << c.script.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String(c.text))) << output.toStdString();
    }
}

TEST_F(UsbStick, BootSectWritesSyslinuxCodeAndKeepsTheTable)
{
    QString output;
    ASSERT_EQ(Script(kStickScript, output), 0) << output.toStdString();
    // Taken after the script, because the script writes the table that BootSect has to keep.
    const QByteArray before = Sector0();
    QFile code(QString::fromLatin1(BootSect::MbrCodeFile));
    ASSERT_TRUE(code.open(QIODevice::ReadOnly));
    const QByteArray mbr = code.readAll();
    // The file must be exactly as long as the code area. The comparisons below split sector 0 at
    // this length.
    ASSERT_EQ(mbr.size(), BootSect::MbrCodeBytes);

    // Any other form, or a letter no script gave, is refused and writes nothing.
    const QStringList refused[] = {
        { "/nt60", "F:", "/force", "/mbr" },   { "/nt52", "E:", "/force", "/mbr" },  { "/nt60", "E:", "/mbr" },
        { "/nt60", "E:\\", "/force", "/mbr" }, { "/nt60", "SYS", "/force", "/mbr" }, {},
    };
    // Sector 0 is compared once after the whole loop, so a write by any of these calls would show
    // there.
    for (const QStringList& arguments : refused) {
        EXPECT_EQ(BootSect::Run(arguments, output), 1) << arguments.join(' ').toStdString();
        EXPECT_FALSE(output.isEmpty());
    }
    EXPECT_EQ(Sector0(), before);

    // Run by name as the tool, as the builder starts it.
    QProcess process;
    // The letter is given in lower case here, so this also shows that its case does not matter.
    // The event log keeps the argument as it was typed, which is why the filter below looks for
    // "e:".
    winapi::ToolRunner::Start(
        process, QStringLiteral("bootsect.exe"),
        { QStringLiteral("/nt60"), QStringLiteral("e:"), QStringLiteral("/force"), QStringLiteral("/mbr") });
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    const QByteArray after = Sector0();
    // The sector is checked in two halves: the code area equals the host's file, and the bytes
    // behind it, where an MBR keeps its partition table, equal those from before the run.
    EXPECT_EQ(after.left(BootSect::MbrCodeBytes), mbr);
    EXPECT_EQ(after.mid(BootSect::MbrCodeBytes), before.mid(BootSect::MbrCodeBytes));
    EXPECT_EQ(machine.Events().filter(QStringLiteral("bootsect /nt60 e: /force /mbr")).size(), 1);

    // The volume's own boot sector is mkfs.fat's, and the file system still checks.
    const QString check = Fat(QStringLiteral("fsck.fat"), { QStringLiteral("-n"), QStringLiteral("@IMG") });
    EXPECT_TRUE(check.endsWith(QLatin1String("exit 0"))) << check.toStdString();
}
