#include "winapi/storage/DiskPart.h"

#include "StorageTestDrives.h"
#include "support/PartitionTables.h"
#include "support/TestMachine.h"
#include "winapi/machine/PathMap.h"
#include "winapi/process/ToolRunner.h"
#include "winapi/storage/StorageMachine.h"
#include "winapi/storage/VolumeApi.h"

#include <QDir>

#include <QProcess>

#include <gtest/gtest.h>

using winapi::storage::DiskPart;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

class DiskPartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDrives(machine, QJsonArray { UsbStickEntry(0, 8 * kMiB) });
        drive = winapi::storage::StorageMachine::Current()->FindDrive(0);
        ASSERT_TRUE(drive);
        const QByteArray marks(int(kMiB), 'm');
        for (qint64 at : { qint64(0), 4 * kMiB, 7 * kMiB }) {
            const auto result = drive->backend->Write(
                std::uint64_t(at), { reinterpret_cast<const std::uint8_t*>(marks.constData()), std::size_t(kMiB) });
            ASSERT_EQ(result.status, emu::IoStatus::Ok);
        }
    }

    QByteArray Bytes(qint64 at, qint64 length) const
    {
        QByteArray bytes(int(length), '\0');
        drive->backend->Read(std::uint64_t(at), { reinterpret_cast<std::uint8_t*>(bytes.data()), std::size_t(length) });
        return bytes;
    }

    int Run(const QByteArray& script, QString& output) const
    {
        machine.WriteFile(QStringLiteral("script.txt"), script);
        return DiskPart::RunScript(machine.Path(QStringLiteral("script.txt")), output);
    }

    TestMachine machine;
    std::shared_ptr<winapi::storage::Drive> drive;
};

TEST_F(DiskPartTest, RefusedCommandsEndTheScriptWithTheirText)
{
    struct Case {
        QByteArray script;
        const char* text;
    };
    const Case cases[] = {
        { "select disk 9\nclean\n", "The disk you specified is not valid." },
        { "clean\n", "There is no disk selected." },
        { "select disk 0\nshred everything\nclean\n", "The arguments specified for this command are not valid." },
        { "select disk 0\nformat quick fs=fat32 label=x\n", "There is no volume selected." },
        { "select disk 0\nconvert mbr\ncreate partition primary size=500\n", "not enough usable space" },
        { "select volume=B\nremove letter=B\n", "The volume you selected is not valid or does not exist." },
    };
    for (const Case& c : cases) {
        QString output;
        EXPECT_EQ(Run(c.script, output), 1) << c.script.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String(c.text))) << output.toStdString();
    }
    // Nothing in the middle of the drive was touched by any of them.
    EXPECT_EQ(Bytes(4 * kMiB, kMiB), QByteArray(int(kMiB), 'm'));
}

TEST_F(DiskPartTest, CleanZeroesBothEndsAndRunsAsTheTool)
{
    machine.WriteFile(QStringLiteral("clean.txt"), "select disk 0\r\nclean\r\n");
    QProcess process;
    winapi::ToolRunner::Start(process, QStringLiteral("diskpart"),
                              { QStringLiteral("/s"), machine.Path(QStringLiteral("clean.txt")) });
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().contains("DiskPart succeeded in cleaning the disk."));
    EXPECT_EQ(Bytes(0, kMiB), QByteArray(int(kMiB), '\0'));
    EXPECT_EQ(Bytes(7 * kMiB, kMiB), QByteArray(int(kMiB), '\0'));
    EXPECT_EQ(Bytes(4 * kMiB, kMiB), QByteArray(int(kMiB), 'm'));
    const QStringList events = machine.Events();
    EXPECT_TRUE(events.filter(QStringLiteral("select disk 0")).size() == 1) << events.join('\n').toStdString();
    EXPECT_TRUE(events.filter(QStringLiteral("diskpart clean")).size() == 1) << events.join('\n').toStdString();

    // The exit code of a failed script reaches the caller; a machine tool of that name wins.
    machine.WriteFile(QStringLiteral("bad.txt"), "select disk 5\n");
    QProcess failed;
    winapi::ToolRunner::Start(failed, QStringLiteral("diskpart"),
                              { QStringLiteral("/s"), machine.Path(QStringLiteral("bad.txt")) });
    ASSERT_TRUE(failed.waitForFinished(30000));
    EXPECT_EQ(failed.exitCode(), 1);
    machine.AddTool(QStringLiteral("diskpart"), QStringLiteral("echo machine tool; exit 3"));
    QProcess own;
    winapi::ToolRunner::Start(own, QStringLiteral("diskpart"),
                              { QStringLiteral("/s"), machine.Path(QStringLiteral("clean.txt")) });
    ASSERT_TRUE(own.waitForFinished(30000));
    EXPECT_EQ(own.exitCode(), 3);
    EXPECT_EQ(own.readAllStandardOutput().trimmed(), "machine tool");
}

TEST(DiskPartLayouts, RestoreLayoutsReadBackWithSfdisk)
{
    struct Case {
        const char* name;
        QByteArray script;
        QStringList dumpLines;
    };
    const Case cases[] = {
        { "GPT",
          "select disk 0\r\nclean\r\nconvert gpt\r\ncreate partition efi size=260\r\n"
          "format quick fs=fat32 label=\"System\"\r\nassign letter S\r\ncreate partition msr size=16\r\n"
          "create partition primary size=510\r\nformat quick fs=ntfs label=\"Windows\"\r\nassign letter=W\r\n"
          "create partition primary\r\nformat fs=ntfs label=\"Recovery Tools\" quick\r\nassign letter R:\r\n"
          "set id=de94bba4-06d1-4d40-a16a-bfd50179d6ac OVERRIDE\r\nexit\r\nclean\r\n",
          { "label: gpt", "disk1 : start=        2048, size=      532480, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B",
            "disk2 : start=      534528, size=       32768, type=E3C9E316-0B5C-4DB8-817D-F92DF00215AE",
            "disk3 : start=      567296, size=     1044480, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7",
            // The rest, to the last whole MiB before the backup table.
            "disk4 : start=     1611776, size=     1531904, type=DE94BBA4-06D1-4D40-A16A-BFD50179D6AC" } },
        { "MBR",
          "select disk 0\nclean\nconvert mbr\ncreate partition primary size=100\nformat quick fs=ntfs "
          "label=\"System\"\nassign letter S\nactive\ncreate partition primary size=686\nformat quick fs=ntfs "
          "label=\"Windows\"\nassign letter W\ncreate partition primary\nformat quick fs=ntfs label=\"Recovery\"\n"
          "assign letter R\nset id=27 OVERRIDE\nexit\n",
          { "label: dos", "disk1 : start=        2048, size=      204800, type=7, bootable",
            "disk2 : start=      206848, size=     1404928, type=7",
            "disk3 : start=     1611776, size=     1533952, type=27" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine machine;
        SetDrives(machine,
                  QJsonArray { QJsonObject { { "number", 0 },
                                             { "personality", "ata" },
                                             { "bus", "sata" },
                                             { "model", "Restore" },
                                             { "serial", "R0" },
                                             { "firmware", "1" },
                                             { "sizeBytes", 1536 * kMiB } } });
        machine.WriteFile(QStringLiteral("script.txt"), c.script);
        QString output;
        ASSERT_EQ(DiskPart::RunScript(machine.Path(QStringLiteral("script.txt")), output), 0) << output.toStdString();
        const QString dump = PartitionTables::Dump(0);
        QStringList lines;
        for (const QString& line : dump.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("label:")))
                lines << line;
            else if (line.startsWith(QLatin1String("disk")))
                lines << line.section(QStringLiteral(", uuid="), 0, 0);
        }
        EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(), c.dumpLines.join(QLatin1Char('\n')).toStdString());

        // Releasing a letter writes what it showed into the file system, then the letter goes.
        ASSERT_TRUE(QDir().mkpath(winapi::PathMap::NativePath(QStringLiteral("S:\\EFI\\Boot"))));
        QFile marker(winapi::PathMap::NativePath(QStringLiteral("S:\\EFI\\Boot\\marker.txt")));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write("boot files");
        marker.close();
        for (const char* letter : { "S:\\", "W:\\", "R:\\" })
            EXPECT_TRUE(DeleteVolumeMountPointA(letter)) << letter;
        EXPECT_EQ(GetLogicalDrives() & ((1u << ('S' - 'A')) | (1u << ('W' - 'A')) | (1u << ('R' - 'A'))), 0u);
    }
}

} // namespace
