#include "winapi/storage/DiskPart.h"

#include "StorageTestDrives.h"
#include "support/TestMachine.h"
#include "winapi/process/ToolRunner.h"
#include "winapi/storage/StorageMachine.h"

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

} // namespace
