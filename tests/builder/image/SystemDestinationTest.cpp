#include "builder/image/SystemDestination.h"

#include "builder/image/DismInitializer.h"

#include "support/HostBootFolder.h"
#include "support/TestMachine.h"
#include "support/WimImages.h"

#include "winapi/firmware/BcdEdit.h"
#include "winapi/firmware/BcdStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString manager = QString::fromLatin1(winapi::firmware::BcdStore::BootManagerId);

QString HiveGet(const QString& hive, const QString& key, const QString& value = QStringLiteral("Element"))
{
    QProcess process;
    process.start(QStringLiteral("hivexget"), { hive, key, value });
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QStringList ObjectsOfType(const TestMachine& machine, std::uint32_t type)
{
    QStringList found;
    QProcess shell;
    shell.start("hivexsh", { machine.Path("firmware/BCD") });
    shell.write("cd \\Objects\nls\nquit\n");
    shell.closeWriteChannel();
    shell.waitForFinished(60000);
    for (const QString& id : QString::fromUtf8(shell.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        if (HiveGet(machine.Path("firmware/BCD"), "\\Objects\\" + id.trimmed() + "\\Description", "Type")
            == QString::number(type))
            found << id.trimmed();
    return found;
}

class SystemDestinationTest : public ::testing::Test {
protected:
    explicit SystemDestinationTest(const QJsonObject& description = {})
        : machine(description)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(HostBootFolder().Write(machine));
        ASSERT_TRUE(machine.WriteFile("work/boot.wim", "the boot image"));
        image.wimPath = machine.Path("work/boot.wim");
        image.architecture = ::Architecture::Amd64;
        store = winapi::firmware::BcdEdit::SystemStore();
        ASSERT_FALSE(store.isEmpty());
        original = machine.ReadFile("firmware/BCD");
    }

    void Fail(const QJsonArray& arguments, int exitCode = 1, const QString& output = "Injected failure.\n")
    {
        const QJsonArray faults { QJsonObject {
            { "arguments", arguments }, { "exitCode", exitCode }, { "output", output } } };
        ASSERT_TRUE(machine.WriteFile("firmware/" + QString::fromLatin1(winapi::firmware::BcdEdit::FaultsFile),
                                      QJsonDocument(faults).toJson()));
    }

    int BcdeditRuns() const { return machine.Events().filter(QRegularExpression("^bcdedit ")).size(); }

    TestMachine machine;
    WorkingImage image;
    QString store;
    QByteArray original;
};

class BiosSystemDestinationTest : public SystemDestinationTest {
protected:
    BiosSystemDestinationTest()
        : SystemDestinationTest(QJsonObject { { "firmware", "bios" } })
    {
    }
};

} // namespace

TEST_F(SystemDestinationTest, TheEntryBootsTheWimFromARamDiskAndASecondSaveLeavesOneSet)
{
    SystemDestination destination;
    const ErrorStatus saved = destination.save(image, "ignored");
    ASSERT_EQ(saved.code, 0) << saved.detail.toStdString();
    EXPECT_EQ(machine.ReadFile("drives/C/Corvane/WinPE/corvane.wim"), "the boot image");
    EXPECT_EQ(machine.ReadFile("drives/C/Corvane/WinPE/boot.sdi"), "DVD/EFI/boot.sdi");
    EXPECT_EQ(machine.ReadFile("drives/C/Corvane/WinPE/bcd_backup"), original);

    // {current}: the Windows the store started with as its default.
    const QString windows
        = HiveGet(machine.Path("drives/C/Corvane/WinPE/bcd_backup"), "\\Objects\\" + manager + "\\Elements\\23000003");
    const QString L = HiveGet(store, "\\Objects\\" + manager + "\\Elements\\23000003");
    ASSERT_EQ(HiveGet(store, "\\Objects\\" + manager + "\\Elements\\24000001"), L + "\n" + windows);
    ASSERT_FALSE(windows.isEmpty());
    const QString ramdisk = HiveGet(store, "\\Objects\\" + L + "\\Elements\\11000001");
    const QString D = ramdisk.section(',', 1);
    EXPECT_EQ(ramdisk, "ramdisk=[C:]\\Corvane\\WinPE\\corvane.wim," + D);
    const std::pair<QString, QString> values[] = {
        { "\\Objects\\" + L + "\\Elements\\12000004", "Corvane Bootloader" },
        { "\\Objects\\" + L + "\\Elements\\12000002", "\\Windows\\System32\\Boot\\winload.efi" },
        { "\\Objects\\" + L + "\\Elements\\21000001", ramdisk },
        { "\\Objects\\" + L + "\\Elements\\12000005", QLocale::system().name().replace('_', '-') },
        { "\\Objects\\" + L + "\\Elements\\22000002", "\\Windows" },
        { "\\Objects\\" + L + "\\Elements\\25000020", "OptIn" },
        { "\\Objects\\" + L + "\\Elements\\26000010", "Yes" },
        { "\\Objects\\" + L + "\\Elements\\26000022", "Yes" },
        { "\\Objects\\" + L + "\\Elements\\16000054", "Yes" },
        { "\\Objects\\" + D + "\\Elements\\12000004", "Corvane" },
        { "\\Objects\\" + D + "\\Elements\\31000003", "partition=C:" },
        { "\\Objects\\" + D + "\\Elements\\32000004", "\\Corvane\\WinPE\\boot.sdi" },
        { "\\Objects\\" + manager + "\\Elements\\25000004", "10" },
    };
    for (const auto& [key, value] : values)
        EXPECT_EQ(HiveGet(store, key), value) << key.toStdString();
    EXPECT_EQ(ObjectsOfType(machine, 0x10200003).size(), 2);
    EXPECT_EQ(ObjectsOfType(machine, 0x30000000), QStringList { D });

    QString listing;
    ASSERT_EQ(winapi::firmware::BcdEdit::Run({ "/enum", "all" }, listing), 0);
    EXPECT_TRUE(listing.contains("displayorder            {default}\n                        {current}\n"))
        << listing.toStdString();
    EXPECT_TRUE(listing.contains("identifier              {default}\ndevice                  " + ramdisk))
        << listing.toStdString();

    // The second build brings the first one's store back first, then backs it up again.
    const ErrorStatus again = destination.save(image, {});
    ASSERT_EQ(again.code, 0) << again.detail.toStdString();
    EXPECT_EQ(machine.ReadFile("drives/C/Corvane/WinPE/bcd_backup"), original);
    EXPECT_EQ(ObjectsOfType(machine, 0x10200003).size(), 2);
    EXPECT_EQ(ObjectsOfType(machine, 0x30000000).size(), 1);
    EXPECT_NE(HiveGet(store, "\\Objects\\" + manager + "\\Elements\\23000003"), L);

    // The restore command's part: the store as it was, the product folder gone.
    EXPECT_EQ(SystemDestination::restoreBackup().code, 0);
    EXPECT_EQ(machine.ReadFile("firmware/BCD"), original);
    EXPECT_FALSE(QDir(machine.Path("drives/C/Corvane")).exists());
    EXPECT_EQ(SystemDestination::hasBackup().code, ErrorStatus::FileMissing);
}

TEST_F(BiosSystemDestinationTest, ALegacyMachineLoadsWinloadExe)
{
    ASSERT_EQ(SystemDestination().save(image, {}).code, 0);
    const QString L = HiveGet(store, "\\Objects\\" + manager + "\\Elements\\23000003");
    EXPECT_EQ(HiveGet(store, "\\Objects\\" + L + "\\Elements\\12000002"), "\\Windows\\System32\\Boot\\winload.exe");
}

TEST_F(SystemDestinationTest, AFailedCommandEndsTheSaveAndLaterOnesRestoreTheStore)
{
    struct Case {
        QJsonArray arguments;
        const char* detail;
        bool restores;
    };
    const char* loader = "Failed to set values for BCD bootloader entry";
    const char* device = "Failed to set values for BCD device options entry";
    const Case cases[] = {
        { { "/export" }, "Failed to create BCD backup", false },
        { { "/create", "/d", "Corvane Bootloader" }, "Failed to create BCD bootloader entry", false },
        { { "/create", "/d", "Corvane" }, "Failed to create BCD device options entry", true },
        { { "/set", "*", "device" }, loader, true },
        { { "/set", "*", "path" }, loader, true },
        { { "/set", "*", "osdevice" }, loader, true },
        { { "/set", "*", "locale" }, loader, true },
        { { "/set", "*", "systemroot" }, loader, true },
        { { "/set", "*", "nx" }, loader, true },
        { { "/set", "*", "detecthal" }, loader, true },
        { { "/set", "*", "winpe" }, loader, true },
        { { "/set", "*", "highestmode" }, loader, true },
        { { "/set", "*", "ramdisksdidevice" }, device, true },
        { { "/set", "*", "ramdisksdipath" }, device, true },
        { { "/timeout" }, "Failed to set boot menu timeout", true },
        { { "/default" }, "Failed to set new BCD entry as the default boot target", true },
        { { "/set", "{bootmgr}", "displayorder" }, "Failed to set new BCD entry as the new primary boot target", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.arguments).toJson(QJsonDocument::Compact).toStdString());
        QFile::remove(machine.Path("drives/C/Corvane/WinPE/bcd_backup"));
        ASSERT_TRUE(machine.WriteFile("firmware/BCD", original));
        Fail(c.arguments);
        const ErrorStatus saved = SystemDestination().save(image, {});
        EXPECT_EQ(saved.code, ErrorStatus::BcdEditFailed);
        EXPECT_EQ(saved.detail, c.detail);
        EXPECT_EQ(machine.ReadFile("firmware/BCD"), original);
        // A restore takes the product folder, the copies with it; before that they stay.
        EXPECT_EQ(QDir(machine.Path("drives/C/Corvane")).exists(), !c.restores);
        QDir(machine.Path("drives/C/Corvane")).removeRecursively();
    }
}

// An image this computer's boot manager cannot start gets no entry: refused with 36 before
// the image is copied or the store touched.
TEST_F(SystemDestinationTest, AnImageOfAnotherArchitectureGetsNoEntry)
{
    const QString tree = machine.Path("tree");
    ASSERT_TRUE(WimImages::WriteFile(tree + "/Windows/System32/winpeshl.ini", 16));
    image.wimPath = machine.Path("work/arm64.wim");
    ASSERT_TRUE(WimImages::Capture(tree, image.wimPath, "Windows PE"));
    ASSERT_TRUE(WimImages::SetProperties(image.wimPath, 1, { QStringLiteral("WINDOWS/ARCH=12") }));
    const DismInitializer dism { QString() };
    SystemDestination destination;
    const ErrorStatus saved = destination.save(image, QString());
    EXPECT_EQ(saved.code, ErrorStatus::BootloadersUnavailable);
    EXPECT_EQ(saved.detail, "host boot files are amd64, image is arm64");
    EXPECT_EQ(BcdeditRuns(), 0);
    EXPECT_EQ(machine.ReadFile("firmware/BCD"), original);
    EXPECT_FALSE(QFileInfo::exists(machine.Path("drives/C/Corvane/WinPE/corvane.wim")));
}

TEST_F(SystemDestinationTest, OutputWithoutAWholeGuidIsAFailedExtraction)
{
    const struct {
        const char* command;
        const char* output;
        const char* detail;
    } cases[] = {
        { "Corvane Bootloader", "The entry was successfully created.",
          "Failed to obtain GUID for BCD bootloader entry" },
        { "Corvane Bootloader", "The entry {3f1b was successfully created.",
          "Failed to obtain GUID for BCD bootloader entry" },
        { "Corvane", "The entry 3f1b} was successfully created.",
          "Failed to obtain GUID for BCD device options entry" },
        { "Corvane", "The entry {not-a-guid} was created.", "Failed to obtain GUID for BCD device options entry" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        ASSERT_TRUE(machine.WriteFile("firmware/BCD", original));
        Fail({ "/create", "/d", c.command }, 0, c.output);
        const ErrorStatus saved = SystemDestination().save(image, {});
        EXPECT_EQ(saved.code, ErrorStatus::BcdEditFailed);
        EXPECT_EQ(saved.detail, c.detail);
        EXPECT_EQ(machine.ReadFile("firmware/BCD"), original);
        EXPECT_FALSE(QDir(machine.Path("drives/C/Corvane")).exists());
    }
    EXPECT_EQ(SystemDestination::extractBcdGuid("x {0c8a1f9e-1111-4222-8333-444455556666} {aaaa}"),
              "{0c8a1f9e-1111-4222-8333-444455556666}");
}

TEST_F(SystemDestinationTest, BootSdiFromPcatOrTheCopysStatusWithoutBcdedit)
{
    ASSERT_TRUE(QFile::remove(machine.Path("drives/C/Windows/Boot/DVD/EFI/boot.sdi")));
    ASSERT_EQ(SystemDestination().save(image, {}).code, 0);
    EXPECT_EQ(machine.ReadFile("drives/C/Corvane/WinPE/boot.sdi"), "DVD/PCAT/boot.sdi");
    ASSERT_EQ(SystemDestination::restoreBackup().code, 0);

    ASSERT_TRUE(QFile::remove(machine.Path("drives/C/Windows/Boot/DVD/PCAT/boot.sdi")));
    const int runs = BcdeditRuns();
    const ErrorStatus saved = SystemDestination().save(image, {});
    EXPECT_EQ(saved.code, ErrorStatus::FileMissing);
    EXPECT_TRUE(saved.detail.endsWith("PCAT\\boot.sdi")) << saved.detail.toStdString();
    EXPECT_EQ(BcdeditRuns(), runs);

    // A missing WIM stops it before the RAM-disk file, the same way.
    image.wimPath = machine.Path("work/missing.wim");
    EXPECT_EQ(SystemDestination().save(image, {}).code, ErrorStatus::FileMissing);
    EXPECT_EQ(BcdeditRuns(), runs);
}
