/*
 * Runs bcdedit commands in-process against the boot store of a simulated machine or a store file
 * given with /store. Results are checked from two sides: hivexget reads the raw registry elements,
 * and /enum shows them as text. Most tests create an entry first, take its identifier from the
 * output and use it in later commands, so the commands depend on their order. Refused or replaced
 * commands are checked by comparing the store's bytes before and after.
 */
#include "winapi/firmware/BcdEdit.h"

#include "support/TestMachine.h"

#include "winapi/firmware/BcdStore.h"
#include "winapi/process/ToolRunner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using winapi::firmware::BcdEdit;

namespace {

// The value name defaults to "Element", under which the store keeps an element's data; object
// types are read from "Type" instead. A tool that does not start yields an empty string, which
// then fails the comparison.
QString HiveGetText(const QString& hive, const QString& key, const QString& value = QStringLiteral("Element"))
{
    QProcess process;
    process.start(QStringLiteral("hivexget"), { hive, key, value });
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The exit code starts at -1, which no test here expects, so a result that was never filled in
// cannot pass for an answer.
struct BcdRun {
    int exitCode = -1;
    QString output;
};

BcdRun Bcdedit(const QStringList& arguments)
{
    BcdRun run;
    run.exitCode = BcdEdit::Run(arguments, run.output);
    return run;
}

// The pattern is anchored at both ends and requires the final newline, so extra text around the
// message gives no match. captured(1) is then empty, which is why callers test the result before
// using it.
QString CreatedGuid(const QString& output)
{
    return QRegularExpression(QStringLiteral("^The entry (\\{[0-9a-f-]{36}\\}) was successfully created\\.\\n$"))
        .match(output)
        .captured(1);
}

} // namespace

TEST(BcdEdit, RamDiskEntryOnTheSystemStoreReadsBackWithHivexAndEnum)
{
    TestMachine machine;
    // The store's path follows from the TestMachine above, so the machine must exist before the
    // first command.
    const QString store = BcdEdit::SystemStore();
    ASSERT_EQ(store, machine.Path("firmware/BCD"));
    const BcdRun loader = Bcdedit({ "/create", "/d", "Corvane Bootloader", "/application", "osloader" });
    ASSERT_EQ(loader.exitCode, 0) << loader.output.toStdString();
    const QString L = CreatedGuid(loader.output);
    ASSERT_FALSE(L.isEmpty()) << loader.output.toStdString();
    // /device takes the place of /application and makes an object for device options, not a
    // bootable entry. The type check further down tells the two apart.
    const BcdRun device = Bcdedit({ "/create", "/d", "Corvane", "/device" });
    const QString D = CreatedGuid(device.output);
    ASSERT_FALSE(D.isEmpty()) << device.output.toStdString();
    // The identifier after the comma ties the RAM disk to the device options object, so D has to
    // be created before this string can be built.
    const QString ramdisk = "ramdisk=[C:]\\Corvane\\WinPE\\corvane.wim," + D;
    // The order counts: /default comes before the display order, so that {default} there already
    // means L. Some values are given in another spelling than they are read back in: optin becomes
    // OptIn, and both yes and on become Yes.
    const QList<QStringList> commands = {
        { "/set", L, "device", ramdisk },
        { "/set", L, "path", "\\Windows\\System32\\Boot\\winload.efi" },
        { "/set", L, "osdevice", ramdisk },
        { "/set", L, "locale", "en-US" },
        { "/set", L, "systemroot", "\\Windows" },
        { "/set", L, "nx", "optin" },
        { "/set", L, "detecthal", "Yes" },
        { "/set", L, "winpe", "yes" },
        { "/set", L, "highestmode", "on" },
        { "/set", D, "ramdisksdidevice", "partition=C:" },
        { "/set", D, "ramdisksdipath", "\\Corvane\\WinPE\\boot.sdi" },
        { "/timeout", "10" },
        { "/default", L },
        { "/set", "{bootmgr}", "displayorder", "{default}", "{current}" },
    };
    // {current} is the Windows the machine runs: the store's default before this run.
    const QString manager = QString::fromLatin1(winapi::firmware::BcdStore::BootManagerId);
    // Read before the loop, because /default overwrites this very element with L.
    const QString windows = HiveGetText(store, "\\Objects\\" + manager + "\\Elements\\23000003");
    for (const QStringList& command : commands) {
        const BcdRun run = Bcdedit(command);
        EXPECT_EQ(run.exitCode, 0) << command.join(' ').toStdString() << ": " << run.output.toStdString();
        EXPECT_EQ(run.output, "The operation completed successfully.\n");
    }

    const QString loaderKey = "\\Objects\\" + L + "\\Elements\\";
    // hivexget prints numbers in decimal, as does QString::number: 0x10200003 is compared as
    // 270532611.
    EXPECT_EQ(HiveGetText(store, "\\Objects\\" + L + "\\Description", "Type"), QString::number(0x10200003));
    EXPECT_EQ(HiveGetText(store, "\\Objects\\" + D + "\\Description", "Type"), QString::number(0x30000000));
    // /timeout and /default name no entry, yet their values belong to the boot manager's object,
    // as the last two rows show.
    const std::pair<QString, QString> elements[] = {
        { loaderKey + "12000004", "Corvane Bootloader" },
        { loaderKey + "11000001", ramdisk },
        { loaderKey + "12000002", "\\Windows\\System32\\Boot\\winload.efi" },
        { loaderKey + "21000001", ramdisk },
        { loaderKey + "12000005", "en-US" },
        { loaderKey + "22000002", "\\Windows" },
        { loaderKey + "25000020", "OptIn" },
        { loaderKey + "26000010", "Yes" },
        { loaderKey + "26000022", "Yes" },
        { loaderKey + "16000054", "Yes" },
        { "\\Objects\\" + D + "\\Elements\\12000004", "Corvane" },
        { "\\Objects\\" + D + "\\Elements\\31000003", "partition=C:" },
        { "\\Objects\\" + D + "\\Elements\\32000004", "\\Corvane\\WinPE\\boot.sdi" },
        { "\\Objects\\" + manager + "\\Elements\\25000004", "10" },
        { "\\Objects\\" + manager + "\\Elements\\23000003", L },
    };
    for (const auto& [key, value] : elements)
        EXPECT_EQ(HiveGetText(store, key), value) << key.toStdString();
    // The display order holds the entries themselves, not the names given.
    EXPECT_EQ(HiveGetText(store, "\\Objects\\" + manager + "\\Elements\\24000001"), L + "\n" + windows);

    const BcdRun all = Bcdedit({ "/enum", "all" });
    ASSERT_EQ(all.exitCode, 0);
    const QString listing = all.output;
    // The listing goes the other way from the commands: identifiers known by a name are shown as
    // {bootmgr}, {default} or {current}, while D has no name and keeps its GUID. Values start at
    // column 24, so the second display order line is indented by 24 spaces to stand under the
    // first.
    for (const QString& line : {
             QString("firmware                UEFI"),
             QString("Windows Boot Manager\n--------------------\nidentifier              {bootmgr}\n"),
             QString("default                 {default}\ndisplayorder            {default}\n"
                     "                        {current}\ntimeout                 10\n"),
             QString("Windows Boot Loader\n-------------------\nidentifier              {default}\n"
                     "device                  "
                     + ramdisk + "\npath                    \\Windows\\System32\\Boot\\winload.efi\n"),
             QString("nx                      OptIn\ndetecthal               Yes\nwinpe                   Yes\n"),
             QString("Device options\n--------------\nidentifier              " + D + "\n"),
             QString("identifier              {current}\n"),
         })
        EXPECT_TRUE(listing.contains(line)) << line.toStdString() << "\nin:\n" << listing.toStdString();
    // If both were the same entry, {default} and {current} would mean one object and the display
    // order check could not tell them apart.
    EXPECT_NE(windows, L);
}

TEST(BcdEdit, ExportAndImportSwapTheWholeStore)
{
    TestMachine machine;
    // The folder is made beforehand because an export does not create it, as the failing export at
    // the end of this test shows.
    ASSERT_TRUE(QDir().mkpath(machine.Path("drives/C/Corvane/WinPE")));
    ASSERT_EQ(Bcdedit({ "/export", "C:\\Corvane\\WinPE\\bcd_backup" }).exitCode, 0);
    // Read after the export: the store is made by a command that needs it and not by TestMachine,
    // so there may be no file to read earlier.
    const QByteArray before = machine.ReadFile("firmware/BCD");
    EXPECT_EQ(machine.ReadFile("drives/C/Corvane/WinPE/bcd_backup"), before);
    const QString L = CreatedGuid(Bcdedit({ "/create", "/d", "x", "/application", "osloader" }).output);
    ASSERT_FALSE(L.isEmpty());
    // The new entry must change the file; otherwise the import below could do nothing and still
    // pass.
    EXPECT_NE(machine.ReadFile("firmware/BCD"), before);
    ASSERT_EQ(Bcdedit({ "/import", "C:\\Corvane\\WinPE\\bcd_backup" }).exitCode, 0);
    EXPECT_EQ(machine.ReadFile("firmware/BCD"), before);
    // L was created after the backup, so it is gone with the import. The refusal shows that
    // commands work on the imported store and not on entries remembered from before.
    EXPECT_EQ(Bcdedit({ "/set", L, "winpe", "yes" }).exitCode, 1);

    // Neither a missing file nor one that is no store replaces it; nor does an export
    // into a folder that is not there leave anything.
    ASSERT_TRUE(machine.WriteFile("drives/C/junk", "not a hive"));
    EXPECT_EQ(Bcdedit({ "/import", "C:\\missing" }).exitCode, 1);
    EXPECT_EQ(Bcdedit({ "/import", "C:\\junk" }).exitCode, 1);
    EXPECT_EQ(Bcdedit({ "/export", "C:\\no\\such\\folder\\backup" }).exitCode, 1);
    EXPECT_EQ(machine.ReadFile("firmware/BCD"), before);
}

TEST(BcdEdit, RefusedCommandsChangeNothing)
{
    TestMachine machine;
    const QString L = CreatedGuid(Bcdedit({ "/create", "/d", "x", "/application", "osloader" }).output);
    ASSERT_FALSE(L.isEmpty());
    // Taken after the create, since the rows need an entry that exists: a refused value for L is
    // then refused for the value itself and not for an unknown entry.
    const QByteArray before = machine.ReadFile("firmware/BCD");
    // The rows separate close cases. One identifier is well formed but names no object, another is
    // no GUID at all; one create lacks its kind, another its description, and a third names a kind
    // that is not accepted. The /delete is refused although L exists.
    const QList<QStringList> refused = {
        { "/set", L, "nosuchelement", "1" },
        { "/set", L, "nx", "Sometimes" },
        { "/set", L, "winpe", "maybe" },
        { "/set", L, "device", "C:" },
        { "/set", "{00000000-0000-0000-0000-000000000001}", "winpe", "yes" },
        { "/set", "{notaguid}", "winpe", "yes" },
        { "/timeout", "ten" },
        { "/default", "{12345678-1234-1234-1234-1234567890ab}" },
        { "/create", "/d", "y" },
        { "/create", "/application", "osloader" },
        { "/create", "/d", "y", "/application", "bootsector" },
        { "/delete", L },
        { "/enum", "sideways" },
        { "/store", "C:\\missing\\BCD", "/enum" },
    };
    for (const QStringList& arguments : refused) {
        const BcdRun run = Bcdedit(arguments);
        EXPECT_EQ(run.exitCode, 1) << arguments.join(' ').toStdString();
        EXPECT_FALSE(run.output.isEmpty());
    }
    // Comparing the bytes once after the loop covers every row, as a change made by an early one
    // would still be there.
    EXPECT_EQ(machine.ReadFile("firmware/BCD"), before);
}

TEST(BcdEdit, AStoreFileGetsGlobalSettingsAndHasNoCurrentEntry)
{
    TestMachine machine;
    const QString file = machine.Path("drives/D/EFI/Microsoft/Boot/BCD");
    // Writes the store straight to a host path, without bcdedit, so the machine's own store is not
    // touched.
    ASSERT_TRUE(winapi::firmware::BcdStore::WriteDefault(file, "\\EFI\\Boot\\bootx64.efi", "Boot"));
    // /store is given a drive path here and the host path in the calls below; both must reach the
    // same file, or the setting would be missing from the listing.
    const BcdRun set
        = Bcdedit({ "/store", "D:\\EFI\\Microsoft\\Boot\\BCD", "/set", "{globalsettings}", "highestmode", "on" });
    ASSERT_EQ(set.exitCode, 0) << set.output.toStdString();
    EXPECT_EQ(HiveGetText(file, "\\Objects\\{7ea2e1ac-2e61-4728-aaa3-896d9d0a9f0e}\\Elements\\16000054"), "Yes");
    // {current} means the entry of the running Windows, which a store named by /store does not
    // have, so the name cannot be resolved.
    EXPECT_EQ(Bcdedit({ "/store", file, "/set", "{current}", "winpe", "yes" }).exitCode, 1);
    const BcdRun listing = Bcdedit({ "/store", file, "/enum", "all" });
    EXPECT_FALSE(listing.output.contains("Firmware Boot Manager"));
    EXPECT_TRUE(listing.output.contains("identifier              {globalsettings}\nhighestmode             Yes\n"))
        << listing.output.toStdString();
    // The machine's own store was never made for it.
    EXPECT_FALSE(QFile::exists(machine.Path("firmware/BCD")));
}

TEST(BcdEdit, InjectedFaultsAnswerInsteadAndAMachineToolWins)
{
    TestMachine machine(QJsonObject { { "firmware", "bios" } });
    // A fault applies when its arguments match the start of a command: the second one lists three,
    // yet it answers a command that goes on with /device. "*" stands for any one argument, here
    // the entry's identifier. A fault without an exit code answers with 1.
    const QJsonArray faults {
        QJsonObject { { "arguments", QJsonArray { "/set", "*", "device" } }, { "output", "Element not found.\n" } },
        QJsonObject { { "arguments", QJsonArray { "/create", "/d", "Corvane" } },
                      { "exitCode", 0 },
                      { "output", "The entry was successfully created." } },
    };
    ASSERT_TRUE(
        machine.WriteFile("firmware/" + QString::fromLatin1(BcdEdit::FaultsFile), QJsonDocument(faults).toJson()));
    // The second fault does not catch this create, because arguments are compared whole: "Corvane
    // Bootloader" is not "Corvane".
    const QString L
        = CreatedGuid(Bcdedit({ "/create", "/d", "Corvane Bootloader", "/application", "osloader" }).output);
    ASSERT_FALSE(L.isEmpty());
    const QByteArray before = machine.ReadFile("firmware/BCD");
    const BcdRun failed = Bcdedit({ "/set", L, "device", "partition=C:" });
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.output, "Element not found.\n");
    // A reported success that holds no identifier: CreatedGuid would find nothing in this text,
    // and the store stays as it was.
    const BcdRun silent = Bcdedit({ "/create", "/d", "Corvane", "/device" });
    EXPECT_EQ(silent.exitCode, 0);
    EXPECT_EQ(silent.output, "The entry was successfully created.");
    EXPECT_EQ(machine.ReadFile("firmware/BCD"), before);
    // osdevice is not the element the fault names, so this command runs for real and succeeds.
    EXPECT_EQ(Bcdedit({ "/set", L, "osdevice", "partition=C:" }).exitCode, 0);

    // Run by name, it answers /enum with the machine's firmware; a tool of that name wins.
    QProcess builtIn;
    // No tool of this name has been added yet, so ToolRunner starts the built-in one as a process.
    // The .exe ending given here is accepted too.
    winapi::ToolRunner::Start(builtIn, "bcdedit.exe", { "/enum", "all" });
    ASSERT_TRUE(builtIn.waitForFinished(30000));
    EXPECT_EQ(builtIn.exitCode(), 0);
    EXPECT_TRUE(builtIn.readAllStandardOutput().contains("firmware                BIOS"));
    // Exit code 4 marks the added tool, for the built-in one answered the same arguments with 0.
    machine.AddTool("bcdedit", "echo machine tool; exit 4");
    QProcess own;
    winapi::ToolRunner::Start(own, "bcdedit", { "/enum", "all" });
    ASSERT_TRUE(own.waitForFinished(30000));
    EXPECT_EQ(own.exitCode(), 4);
    // A command answered by a fault is still recorded. The count is 1 because the pattern wants a
    // space before "device", which the later osdevice command does not have there.
    EXPECT_TRUE(machine.Events().filter(QRegularExpression("^bcdedit /set .* device partition=C:$")).size() == 1);
}
