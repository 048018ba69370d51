/*
 * Runs BcdBoot against drive folders of a simulated machine and reads the resulting store back
 * with the separate tool hivexget. One test follows a BIOS set-up from the copied boot manager to
 * the loader entry in the store; the other checks the message and exit code of two set-ups that
 * cannot work. The drive folders have to be made before Run, as it is given drive letters and not
 * host paths.
 */
#include "winapi/firmware/BcdBoot.h"

#include "support/TestMachine.h"

#include "winapi/machine/PathMap.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Standard output is the whole answer, so a tool that does not start gives an empty array. Callers
// check for that before they use the value as part of another key.
QByteArray HiveGet(const QString& hive, const QString& key, const QString& value)
{
    QProcess process;
    process.start(QStringLiteral("hivexget"), { hive, key, value });
    process.waitForFinished(60000);
    return process.readAllStandardOutput().trimmed();
}

} // namespace

TEST(BcdBoot, BiosSetUpCopiesTheBootManagerAndWritesTheStore)
{
    TestMachine machine(QJsonObject { { "firmware", "bios" } });
    // The folder stands for the system partition that /s names. The argument is a lower-case "s:"
    // while the folder is S, so the letter's case must not matter.
    ASSERT_TRUE(QDir().mkpath(machine.Path("drives/S")));
    ASSERT_TRUE(machine.WriteFile("drives/W/Windows/Boot/PCAT/bootmgr", "boot manager"));
    QString output;
    EXPECT_EQ(winapi::firmware::BcdBoot::Run({ "W:\\Windows", "/s", "s:", "/f", "BIOS" }, output), 0)
        << output.toStdString();
    EXPECT_EQ(machine.ReadFile("drives/S/bootmgr"), "boot manager");
    const QString store = machine.Path("drives/S/Boot/BCD");
    // The lookup takes two steps: the boot manager's element 23000003 holds the identifier of its
    // default entry, and that identifier names the object whose path is read next.
    const QByteArray loader
        = HiveGet(store, "\\Objects\\{9dea862c-5cdd-4e70-acc1-f32b344d4795}\\Elements\\23000003", "Element");
    ASSERT_FALSE(loader.isEmpty());
    EXPECT_EQ(HiveGet(store, "\\Objects\\" + QString::fromLatin1(loader) + "\\Elements\\12000002", "Element"),
              "\\Windows\\system32\\winload.exe");
    EXPECT_EQ(machine.Events().filter("bcdboot W:\\Windows /s s: /f BIOS").size(), 1);
}

TEST(BcdBoot, MissingBootFilesOrSystemPartitionFail)
{
    TestMachine machine;
    ASSERT_TRUE(QDir().mkpath(machine.Path("drives/S")));
    ASSERT_TRUE(QDir().mkpath(machine.Path("drives/W/Windows")));
    struct Row {
        QStringList arguments;
        const char* text;
    };
    // In the first row S: is there but W:\Windows holds no boot files, so the copy fails.
    const Row rows[] = {
        { { "W:\\Windows", "/s", "S:", "/f", "UEFI" }, "Failure when attempting to copy boot files." },
        // No /s and no EFI partition lettered on W:'s disk.
        { { "W:\\Windows" }, "Failure when attempting to locate the system partition." },
    };
    for (const Row& row : rows) {
        QString output;
        EXPECT_EQ(winapi::firmware::BcdBoot::Run(row.arguments, output), 1);
        EXPECT_TRUE(output.contains(QLatin1String(row.text))) << output.toStdString();
    }
    // Neither failure may leave a store behind on the system partition.
    EXPECT_FALSE(QFile::exists(machine.Path("drives/S/EFI/Microsoft/Boot/BCD")));
}
