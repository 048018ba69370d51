#include "builder/CommandLineParser.h"
#include "builder/ui/CardButton.h"
#include "builder/ui/Configuration.h"
#include "builder/ui/CentralWidget.h"
#include "builder/ui/CheckBoxHeader.h"
#include "builder/ui/Download.h"
#include "builder/ui/FileSelect.h"
#include "builder/ui/OutputSelect.h"
#include "builder/ui/ProductSelect.h"
#include "builder/ui/ProgressWidget.h"
#include "builder/ui/SourceSelect.h"
#include "builder/ui/Summary.h"
#include "builder/ui/UsbSelect.h"
#include "builder/ui/Welcome.h"
#include "builder/ui/Button.h"

#include "WizardLook.h"
#include "WizardTestSupport.h"
#include "support/PartitionTables.h"
#include "support/ProductPackages.h"
#include "support/SavedEnvironment.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include "builder/ui/Status.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QProgressBar>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

bool WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

Package PackageOf(const std::vector<std::pair<QByteArray, QByteArray>>& entries)
{
    return Package::fromBytes(ZipOf(entries));
}

bool ShownCard(const CardButton* card)
{
    return card && !card->isHidden();
}

// This computer's folders in a fake root: the recovery environment and the deployment kit
// are there only when the test puts them there.
class HostRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.isValid());
        qputenv("ProgramFiles", Host("Program Files").toLocal8Bit());
        qputenv("ProgramFiles(x86)", Host("Program Files (x86)").toLocal8Bit());
        qputenv("WINDIR", Host("Windows").toLocal8Bit());
        qputenv("SystemDrive", Host("").toLocal8Bit());
    }
    void TearDown() override { environment.Restore(); }

    QString Host(const QString& relative) const { return host.filePath(relative); }
    void InstallWinRe() const
    {
        ASSERT_TRUE(WriteFile(Host("Windows/System32/Recovery/ReAgent.xml"),
                              "<WindowsRE><InstallState state=\"1\"/><WinreLocation path=\"\\Recovery\\WindowsRE\" "
                              "id=\"0\" guid=\"{00000000-0000-0000-0000-000000000000}\" offset=\"0\"/></WindowsRE>"));
    }
    void InstallAdk() const
    {
        ASSERT_TRUE(WriteFile(Host("Program Files (x86)/Windows Kits/10/Assessment and Deployment Kit/"
                                   "Windows Preinstallation Environment/amd64/en-us/winpe.wim"),
                              "wim"));
    }

    TestMachine machine;
    SavedEnvironment environment { "ProgramFiles", "ProgramFiles(x86)", "WINDIR", "SystemDrive" };
    QTemporaryDir host;
};

using SourcePages = HostRoot;

} // namespace

TEST_F(SourcePages, ProductAllowingOnlyWimShowsOnlyThatCardAndWaitsForAFile)
{
    InstallWinRe();
    Options options;
    options.Mode = BuildMode::Advanced;
    options.ProductPackage
        = PackageOf({ { "p/manifest.json", ManifestJson("P", "amd64", R"("allowedSources":["wim"])") } });
    SourceSelect page;
    page.show();
    EXPECT_TRUE(page.enter(options));
    EXPECT_FALSE(ShownCard(page.card(SourceType::RecoveryEnvironment)));
    EXPECT_FALSE(ShownCard(page.card(SourceType::Adk)));
    ASSERT_TRUE(ShownCard(page.card(SourceType::WimFile)));
    EXPECT_TRUE(page.card(SourceType::WimFile)->isChecked());
    EXPECT_TRUE(page.wimFrame()->isVisible());
    EXPECT_FALSE(page.nextButton()->isEnabled());
}

TEST_F(SourcePages, WinReIsTheDefaultWhenInstalledElseTheKit)
{
    for (bool installed : { true, false }) {
        SCOPED_TRACE(installed);
        if (installed)
            InstallWinRe();
        else
            QFile::remove(Host("Windows/System32/Recovery/ReAgent.xml"));
        Options options;
        options.Mode = BuildMode::Simple;
        SourceSelect page;
        // The Simple method never shows the page, but its default becomes the source.
        EXPECT_FALSE(page.enter(options));
        page.leave(options);
        CardButton* winRe = page.card(SourceType::RecoveryEnvironment);
        EXPECT_EQ(winRe->isEnabled(), installed);
        EXPECT_EQ(winRe->text(),
                  installed ? "Windows Recovery Environment is available to create bootable media."
                            : "This toolkit is not available.");
        EXPECT_EQ(options.SourceType, installed ? SourceType::RecoveryEnvironment : SourceType::Adk);
        EXPECT_EQ(options.IncludeSystemDrivers, installed);
        // Whether the kit's add-on is there does not matter.
        EXPECT_EQ(page.card(SourceType::Adk)->text(), "Install the WinPE Add-on to create bootable media.");
    }
}

TEST_F(SourcePages, SystemDriversChosenWithWinReStayWhenAnotherSourceIsPicked)
{
    InstallWinRe();
    Options options;
    options.Mode = BuildMode::Advanced;
    SourceSelect page;
    page.enter(options);
    page.leave(options);
    ASSERT_TRUE(options.IncludeSystemDrivers);
    page.enter(options);
    page.card(SourceType::Adk)->click();
    page.leave(options);
    EXPECT_EQ(options.SourceType, SourceType::Adk);
    EXPECT_TRUE(options.IncludeSystemDrivers);
}

TEST_F(SourcePages, DownloadPageFollowsTheAddOnBeingInstalled)
{
    ApplyWizardLook();
    Options options;
    options.SourceType = SourceType::Adk;
    Download page;
    ASSERT_TRUE(page.enter(options));
    page.timer()->setInterval(20);
    page.show();
    EXPECT_FALSE(page.nextButton()->isEnabled());
    const auto statusText = [&page] {
        return page.status()->findChild<QLabel*>()->text();
    };
    ASSERT_TRUE(WaitFor([&] {
        return statusText() == "Waiting for the WinPE Add-on to be installed";
    }));
    InstallAdk();
    ASSERT_TRUE(WaitFor([&] {
        return statusText() == "The WinPE Add-on has been successfully installed";
    }));
    EXPECT_TRUE(page.nextButton()->isEnabled());
    EXPECT_FALSE(page.timer()->isActive());
    // Installed now: the walk passes the page.
    EXPECT_FALSE(page.enter(options));

    // The links lead to the kit's installation page and its other downloads.
    QStringList found;
    for (QLabel* label : page.findChildren<QLabel*>())
        if (label->text().contains("href"))
            found << label->text();
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].contains("/en-us/windows-hardware/get-started/adk-install\""));
    EXPECT_TRUE(found[0].contains("/en-us/windows-hardware/get-started/adk-install#other-adk-downloads\""));
}

// The cards decide the mode only when the page is left; enter only asks whether a mode
// was chosen before, and changes nothing.
TEST(WelcomePage, EnterAsksForAnUndeterminedModeAndLeaveWritesTheCheckedCard)
{
    const struct {
        BuildMode recorded;
        bool shown;
    } entries[] = { { BuildMode::Undetermined, true }, { BuildMode::Simple, false }, { BuildMode::Advanced, false } };
    for (const auto& entry : entries) {
        Welcome page;
        Options options;
        options.Mode = entry.recorded;
        EXPECT_EQ(page.enter(options), entry.shown) << int(entry.recorded);
        EXPECT_EQ(options.Mode, entry.recorded);
    }

    const struct {
        std::vector<int> clicks;
        BuildMode left;
    } choices[] = {
        { {}, BuildMode::Simple },
        { { int(BuildMode::Advanced) }, BuildMode::Advanced },
        { { int(BuildMode::Advanced), int(BuildMode::Simple) }, BuildMode::Simple },
    };
    for (const auto& choice : choices) {
        Welcome page;
        Options options;
        for (const int id : choice.clicks)
            page.cards()->button(id)->click();
        page.leave(options);
        EXPECT_EQ(options.Mode, choice.left) << choice.clicks.size();
        // Coming back shows the last choice, and leaving again keeps it.
        Options again;
        page.enter(again);
        page.leave(again);
        EXPECT_EQ(again.Mode, choice.left);
    }
    Welcome page;
    EXPECT_TRUE(page.backButton() == nullptr || page.backButton()->isHidden());
    EXPECT_TRUE(page.nextButton() != nullptr && !page.nextButton()->isHidden());
}

TEST(ProductPage, SingleProductIsChosenUnseenAndBackPassesIt)
{
    Options options;
    options.Architecture = Architecture::Amd64;
    options.ProductPackage = PackageOf({ { "a/manifest.json", ManifestJson("Alpha", "amd64") },
                                         { "b/manifest.json", ManifestJson("Beta", "arm64") } });
    ProductSelect page;
    EXPECT_FALSE(page.enter(options));
    page.leave(options);
    EXPECT_EQ(options.ProductIndex, 0);
    EXPECT_EQ(options.SelectedProductName, "Alpha");
    EXPECT_FALSE(page.isRevisitable(options));
}

TEST(ProductPage, OnlyOtherArchitecturesGiveTheMessageAndNoNext)
{
    Options options;
    options.Architecture = Architecture::Amd64;
    options.ProductPackage = PackageOf({ { "a/manifest.json", ManifestJson("Alpha", "arm64") } });
    ProductSelect page;
    EXPECT_TRUE(page.enter(options));
    EXPECT_TRUE(page.cards().isEmpty());
    ASSERT_NE(page.errorLabel(), nullptr);
    EXPECT_EQ(page.errorLabel()->text(),
              "No products are currently available for use that support the selected build architecture.");
    EXPECT_TRUE(page.errorLabel()->property("error").toBool());
    EXPECT_FALSE(page.nextButton()->isEnabled());
}

TEST(ProductPage, KeepingTheCardKeepsTheConfigurationValues)
{
    const QByteArray form = R"("configuration":[{"type":"text","name":"N","variable":"V","key":"k"}])";
    Options options;
    options.Architecture = Architecture::Amd64;
    options.ProductPackage = PackageOf({ { "a/manifest.json", ManifestJson("Alpha", "amd64", form) },
                                         { "b/manifest.json", ManifestJson("Beta", "amd64", form) } });
    ProductSelect page;
    ASSERT_TRUE(page.enter(options));
    ASSERT_EQ(page.cards().size(), 2);
    EXPECT_TRUE(page.cards()[0]->isChecked());
    page.leave(options);
    ASSERT_EQ(options.SelectedProductConfiguration.size(), 1);
    options.SelectedProductConfiguration[0].setValue("typed");
    options.ConfigurationFileLoaded = true;

    page.enter(options);
    page.leave(options);
    EXPECT_EQ(options.SelectedProductConfiguration[0].Value, QVariant("typed"));
    EXPECT_TRUE(options.ConfigurationFileLoaded);

    page.enter(options);
    page.cards()[1]->click();
    page.leave(options);
    EXPECT_EQ(options.SelectedProductName, "Beta");
    EXPECT_FALSE(options.SelectedProductConfiguration[0].hasValue());
    EXPECT_FALSE(options.ConfigurationFileLoaded);
}

// Passing the product and configuration pages without a change gives the options file a
// command-line create without config writes, for products with and without their own
// options file and form defaults.
TEST(ProductPage, TheUnchangedFormIsWhatTheCommandLineWrites)
{
    const auto manifest = [](bool defaults) {
        const QByteArray standard = defaults ? R"(,"value":"nist")" : "";
        const QByteArray console = defaults ? R"(,"value":false)" : "";
        const QByteArray level = defaults ? R"(,"value":3)" : "";
        return ManifestJson(
            "Eraser", "amd64",
            R"("configurationFile":"opts.cfg","configuration":[)"
            R"({"type":"selection","name":"S","variable":"STD","key":"erasure-standard")"
                + standard + R"(,"choices":[{"name":"C","value":"nist"},{"name":"H","value":"hmg_lower"}]},)"
                + R"({"type":"text","name":"U","variable":"URL","key":"corvane-url"},)"
                + R"({"type":"slider","name":"L","variable":"LEVEL","key":"level","minimum":1,"maximum":5)" + level
                + "}," + R"({"type":"bool","name":"T","variable":"CONSOLE","key":"console")" + console + "}]");
    };
    QTemporaryDir folder;
    for (const bool ownFile : { true, false }) {
        for (const bool defaults : { true, false }) {
            SCOPED_TRACE(std::string(ownFile ? "own file" : "no own file") + (defaults ? ", defaults" : ", none"));
            std::vector<std::pair<QByteArray, QByteArray>> entries { { "o\\manifest.json", manifest(defaults) },
                                                                     { "o\\p\\p", "program" } };
            if (ownFile)
                entries.push_back({ "o\\p\\opts.cfg", "erasure-standard=nist\r\nconsole=0\r\nextra=kept\r\n" });
            const Package package = PackageOf(entries);

            Options wizard;
            wizard.Architecture = Architecture::Amd64;
            wizard.ProductPackage = package;
            ProductSelect products;
            products.enter(wizard);
            products.leave(wizard);
            Configuration form;
            form.enter(wizard);
            form.leave(wizard);

            Options command;
            command.ProductPackage = package;
            CommandLineParser parser;
            const ParseResult parsed
                = parser.parse({ "stavenholt", "create", "-a", "amd64", "-s", "adk", "-o", "out.iso" }, command);
            ASSERT_EQ(parsed.status, ParseStatus::Continue);

            const QString fromWizard = folder.filePath("wizard.cfg");
            const QString fromCommand = folder.filePath("command.cfg");
            ASSERT_TRUE(ConfigItem::saveConfiguration(fromWizard, wizard.SelectedProductConfiguration,
                                                      BuildMode::Undetermined));
            ASSERT_TRUE(ConfigItem::saveConfiguration(fromCommand, command.SelectedProductConfiguration,
                                                      BuildMode::Undetermined));
            QFile a(fromWizard);
            QFile b(fromCommand);
            ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            const QByteArray written = a.readAll();
            EXPECT_EQ(written, b.readAll());
            EXPECT_EQ(written.contains("erasure-standard=nist\r\n"), ownFile || defaults);
            EXPECT_EQ(written.contains("extra=kept\r\n"), ownFile);
            EXPECT_TRUE(written.contains("console=false\r\n"));
        }
    }
}

TEST(OutputPage, WithExtensionChangesOnlyTheFileNamesSuffix)
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const struct {
        const char* path;
        const char* extension;
        QString expected;
    } rows[] = {
        { "C:/images/boot", ".iso", "C:/images/boot.iso" },
        { "C:/my.folder/boot", ".iso", "C:/my.folder/boot.iso" },
        { "C:\\my.folder\\boot", ".iso", "C:\\my.folder\\boot.iso" },
        { "D:/X.ISO", ".iso", "D:/X.ISO" },
        { "C:/images/boot.iso", ".wim", "C:/images/boot.wim" },
        { "", ".iso", desktop + "/corvane.iso" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(OutputSelect::withExtension(row.path, row.extension), row.expected) << row.path;
}

TEST(OutputPage, FirstVisitIsoOnTheDesktopWimOnlyWhenAdvanced)
{
    for (BuildMode mode : { BuildMode::Simple, BuildMode::Advanced }) {
        Options options;
        options.Mode = mode;
        OutputSelect page;
        page.show();
        EXPECT_TRUE(page.enter(options));
        EXPECT_EQ(page.card(DestinationType::WimFile)->isVisible(), mode == BuildMode::Advanced);
        EXPECT_TRUE(page.card(DestinationType::IsoImage)->isChecked());
        EXPECT_TRUE(page.fileSelect()->path().endsWith("/corvane.iso"));
        if (mode == BuildMode::Advanced) {
            page.card(DestinationType::WimFile)->click();
            EXPECT_TRUE(page.fileSelect()->path().endsWith("/corvane.wim"));
        }
    }
}

TEST(OutputPage, AnExistingFileAsksNoStaysYesGoesOn)
{
    ApplyWizardLook();
    QTemporaryDir dir;
    const QString file = dir.filePath("out.iso");
    ASSERT_TRUE(WriteFile(file, "old"));
    Options options;
    options.DestinationType = DestinationType::IsoImage;
    options.DestinationLocation = file;
    OutputSelect page;
    page.show();
    page.enter(options);
    QSignalSpy confirmed(&page, &OutputSelect::nextConfirmed);
    {
        DialogAnswers no(DialogAnswers::Reject);
        emit page.next();
        EXPECT_EQ(no.seen,
                  QStringList { "File Already Exists | A file with the same name already exists at the selected "
                                "location.\nDo you want to overwrite it?" });
        EXPECT_EQ(confirmed.count(), 0);
    }
    {
        DialogAnswers yes(DialogAnswers::Accept);
        emit page.next();
        EXPECT_EQ(confirmed.count(), 1);
        // Back again without changes: no second question.
        page.enter(options);
        emit page.next();
        EXPECT_EQ(confirmed.count(), 2);
        EXPECT_EQ(yes.seen.size(), 1);
    }
    page.leave(options);
    EXPECT_EQ(options.DestinationLocation, file);
}

namespace {

constexpr qint64 MiB = 1024 * 1024;

QJsonObject UsbStick(int number, const char* letter, const char* serial)
{
    const qint64 size = 64 * MiB;
    return QJsonObject {
        { "number", number },
        { "personality", "usb-generic" },
        { "bus", "usb" },
        { "vendor", "Test" },
        { "model", "Stick" },
        { "serial", serial },
        { "firmware", "1.00" },
        { "sizeBytes", size },
        { "removable", true },
        { "partitions",
          QJsonArray { QJsonObject { { "offset", MiB },
                                     { "length", size - MiB },
                                     { "volumeGuid", QString("{6d0c1a52-0000-4000-8000-00000000000%1}").arg(number) },
                                     { "letters", QJsonArray { letter } },
                                     { "fileSystem", "FAT32" } } } },
    };
}

QStringList RowTexts(const UsbSelect& page)
{
    QStringList rows;
    for (int row = 0; row < page.table()->rowCount(); ++row)
        rows << qobject_cast<QCheckBox*>(page.table()->cellWidget(row, 0))->text() + " | "
                + page.table()->item(row, 1)->text();
    return rows;
}

QCheckBox* Box(const UsbSelect& page, int row)
{
    return qobject_cast<QCheckBox*>(page.table()->cellWidget(row, 0));
}

} // namespace

TEST(UsbPage, DrivesTickedByHeaderAndKeptWhenAThirdIsPlugged)
{
    ApplyWizardLook();
    TestMachine machine;
    // The tables go on before the volumes are mounted, as a formatted stick comes.
    QJsonArray bare;
    for (int number : { 1, 2, 3 }) {
        QJsonObject stick = UsbStick(number, "E", "S");
        stick.remove("partitions");
        bare.append(stick);
    }
    StorageDrives::Set(machine, bare);
    for (int number : { 1, 2, 3 })
        ASSERT_EQ(PartitionTables::Write(number, "label: dos\nstart=2048, type=c\n"), "");
    StorageDrives::Set(machine,
                       QJsonArray { UsbStick(1, "E", "SER1"), UsbStick(2, "F", "SER2"), UsbStick(3, "G", "SER3") });
    ASSERT_TRUE(StorageDrives::SetPresent(3, false));
    Options options;
    options.DestinationType = DestinationType::UsbDrives;
    UsbSelect page;
    page.show();
    ASSERT_TRUE(page.enter(options));
    EXPECT_EQ(RowTexts(page), (QStringList { "E:  (Stick, SER1) | 67 MB", "F:  (Stick, SER2) | 67 MB" }));
    EXPECT_EQ(page.header()->checkState(), 0);
    EXPECT_FALSE(page.nextButton()->isEnabled());

    // The header box ticks every drive, then unticks them.
    emit page.header()->checkBoxClicked();
    EXPECT_EQ(page.checkedDevices(), (QStringList { "E:\\", "F:\\" }));
    EXPECT_EQ(page.header()->checkState(), 2);
    EXPECT_EQ(page.countLabel()->text(), "Number of USBs selected: 2");
    emit page.header()->checkBoxClicked();
    EXPECT_TRUE(page.checkedDevices().isEmpty());
    Box(page, 0)->click();
    EXPECT_EQ(page.header()->checkState(), 1);
    emit page.header()->checkBoxClicked();
    EXPECT_EQ(page.header()->checkState(), 2);

    ASSERT_TRUE(StorageDrives::SetPresent(3, true));
    ASSERT_TRUE(WaitFor([&] {
        return page.table()->rowCount() == 3;
    }));
    EXPECT_EQ(page.checkedDevices(), (QStringList { "E:\\", "F:\\" }));
    EXPECT_FALSE(Box(page, 2)->isChecked());
    EXPECT_EQ(page.header()->checkState(), 1);

    // Overwriting asks first.
    QSignalSpy confirmed(&page, &UsbSelect::nextConfirmed);
    {
        DialogAnswers no(DialogAnswers::Reject);
        emit page.next();
        EXPECT_EQ(no.seen,
                  QStringList { "WARNING | All data on the selected USB device(s) will be overwritten.\nDo you "
                                "want to continue?" });
        EXPECT_EQ(confirmed.count(), 0);
    }
    {
        DialogAnswers yes(DialogAnswers::Accept);
        emit page.next();
        EXPECT_EQ(confirmed.count(), 1);
    }
    page.leave(options);
    EXPECT_EQ(options.DestinationLocation, "E:\\,F:\\");

    // The recorded location ticks the drives present; an absent one is passed over.
    options.DestinationLocation = "G:\\,Q:\\";
    page.enter(options);
    EXPECT_EQ(page.checkedDevices(), QStringList { "G:\\" });
    options.DestinationLocation = "E:\\,F:\\";
    page.enter(options);
    EXPECT_EQ(page.checkedDevices(), (QStringList { "E:\\", "F:\\" }));
}

TEST(UsbPage, SizesInWholeUnitsOfAThousand)
{
    EXPECT_EQ(UsbSelect::sizeText(31914983424), "31 GB");
    EXPECT_EQ(UsbSelect::sizeText(999), "999 B");
    EXPECT_EQ(UsbSelect::sizeText(67108864), "67 MB");
    EXPECT_EQ(UsbSelect::sizeText(5'000'000'000'000'000), "5000 TB");
}

namespace {

// The real wizard over a package of two products, stopped on its Summary page.
struct SummaryFixture {
    explicit SummaryFixture(const Options& start)
        : wizard(start)
        , summary(qobject_cast<Summary*>(wizard.screen(CentralWidget::SummaryPage)))
    {
    }
    // The value cell and its tooltip of the row with that label.
    std::pair<QString, QString> Row(const QString& label) const
    {
        for (int row = 0; row < summary->table()->rowCount(); ++row)
            if (summary->table()->item(row, 0)->text() == label) {
                const QTableWidgetItem* value = summary->table()->item(row, 1);
                return { value->text(), value->toolTip() };
            }
        return { "<none>", {} };
    }
    bool Warned(const QString& label) const
    {
        for (int row = 0; row < summary->table()->rowCount(); ++row)
            if (summary->table()->item(row, 0)->text() == label)
                return summary->table()->cellWidget(row, 2)->findChild<QWidget*>("WarningMark") != nullptr;
        return false;
    }
    // The USB page watches this machine's volumes, not the demo machine's.
    TestMachine machine;
    CentralWidget wizard;
    Summary* summary;
};

} // namespace

TEST(SummaryPage, RowsForDriversUsbAndWifi)
{
    Options options;
    options.SourceType = SourceType::Adk;
    options.Architecture = Architecture::Amd64;
    options.SelectedProductName = "Alpha";
    for (int i = 1; i <= 12; ++i)
        options.Drivers << QString("C:/drivers/d%1.inf").arg(i);
    options.DestinationType = DestinationType::UsbDrives;
    options.DestinationLocation = "E:\\,F:\\";
    options.Wifi.SSID = "net";
    SummaryFixture f(options);
    f.summary->enter(options);
    EXPECT_EQ(f.Row("Media description:").first, "Windows ADK based media, 64-bit");
    EXPECT_EQ(f.Row("Drivers:").first, "12 additional driver(s) selected");
    QStringList tip;
    for (int i = 1; i <= 8; ++i)
        tip << QString("C:/drivers/d%1.inf").arg(i);
    tip << "..."
        << "C:/drivers/d12.inf";
    EXPECT_EQ(f.Row("Drivers:").second, tip.join('\n'));
    EXPECT_EQ(f.Row("Image type:").first, "USB device(s)");
    EXPECT_EQ(f.Row("Image location:").first, "2 USBs selected");
    // A name without authentication is no profile.
    EXPECT_EQ(f.Row("Wi-Fi:").first, "<none>");

    options.Wifi.Authentication = WifiAuthentication::Open;
    options.Wifi.Encryption = WifiEncryption::Aes;
    options.DestinationLocation = "E:\\";
    options.Drivers.clear();
    options.IncludeSystemDrivers = true;
    f.summary->enter(options);
    EXPECT_EQ(f.Row("Wi-Fi:").first, "User-supplied profile applied");
    // A network taken with its stored profile's key is that profile, unchanged.
    options.Wifi.ProfileName = "8F434346648F6B96";
    f.summary->enter(options);
    EXPECT_EQ(f.Row("Wi-Fi:").first, "The stored profile of net, unchanged");
    options.Wifi.ProfileName.clear();
    f.summary->enter(options);
    EXPECT_EQ(f.Row("Image location:").first, "E:\\");
    EXPECT_EQ(f.Row("Drivers:").first, "System drivers included, 0 additional driver(s) selected");
    EXPECT_TRUE(f.Row("Drivers:").second.isEmpty());
}

// The Configuration row says whether the form holds what choosing the product gave it
// (the product's own options file merged in) or what the user changed.
TEST(SummaryPage, ConfigurationRowSaysWhetherAnythingWasChanged)
{
    const Package package = Package::fromBytes(ZipOf({
        { "a/manifest.json", ManifestJson("Alpha", "amd64", R"("configurationFile":"own.cfg","configuration":[
            {"type":"text","name":"N","variable":"NOTE","key":"note","value":"form"},
            {"type":"bool","name":"B","variable":"QUIET","key":"quiet"},
            {"type":"accordion","name":"More","configuration":[{"type":"text","variable":"INNER","key":"inner"}]}])") },
        { "a/p/own.cfg", "note=own\n" },
    }));
    Options options;
    options.ProductPackage = package;
    options.Architecture = Architecture::Amd64;
    options.ProductIndex = 0;
    options.selectProduct(package.products(Architecture::Amd64).at(0));
    options.DestinationType = DestinationType::IsoImage;
    options.DestinationLocation = "/tmp/x.iso";
    SummaryFixture f(options);
    struct Row {
        const char* name;
        std::function<void(Options&)> change;
        QString shown;
    };
    const Row rows[] = {
        { "as chosen", [](Options&) {}, "The product's own options, unchanged" },
        { "a text changed",
          [](Options& o) {
              o.SelectedProductConfiguration[0].setValue("typed");
          },
          "User-supplied options applied" },
        { "a switch turned on",
          [](Options& o) {
              o.SelectedProductConfiguration[1].setValue(true);
          },
          "User-supplied options applied" },
        { "inside an accordion",
          [](Options& o) {
              o.SelectedProductConfiguration[2].Children[0].setValue("x");
          },
          "User-supplied options applied" },
        { "no product chosen",
          [](Options& o) {
              o.ProductIndex = -1;
          },
          "User-supplied options applied" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Options changed = options;
        row.change(changed);
        f.summary->enter(changed);
        EXPECT_EQ(f.Row("Configuration:").first, row.shown);
    }
}

TEST(SummaryPage, IncompletePagesWarnAndOnlyGatePagesBlockBuild)
{
    const QByteArray form = R"("configuration":[{"type":"text","name":"N","variable":"V","key":"k","required":true}])";
    Options options;
    options.SelectedProductName = "Alpha";
    options.DestinationType = DestinationType::IsoImage;
    options.DestinationLocation = "/tmp/x.iso";
    SummaryFixture f(options);
    f.summary->enter(options);
    EXPECT_TRUE(f.summary->buildButton()->isEnabled());
    EXPECT_FALSE(f.Warned("Image location:"));

    // The preferences mismatch warns only.
    options.PreferencesFile = "/tmp/prefs.xml";
    options.PreferencesVersionMismatch = true;
    f.summary->enter(options);
    EXPECT_TRUE(f.Warned("Configuration:"));
    EXPECT_TRUE(f.summary->buildButton()->isEnabled());

    // A required value missing blocks the build; so does a missing location.
    Options required = options;
    ToolInfo info;
    ASSERT_TRUE(Package::parseManifest(ManifestJson("Alpha", "amd64", form), info));
    required.SelectedProductConfiguration = info.Configuration;
    f.summary->enter(required);
    EXPECT_FALSE(f.summary->buildButton()->isEnabled());
    Options noLocation = options;
    noLocation.DestinationLocation.clear();
    f.summary->enter(noLocation);
    EXPECT_FALSE(f.summary->buildButton()->isEnabled());
    EXPECT_TRUE(f.Warned("Image location:"));
}

TEST(SummaryPage, StageTextsAndAFailedBuildLeavesBuildAvailable)
{
    EXPECT_EQ(Summary::stageText(BuildStage::MountingImage), "Mounting image");
    EXPECT_EQ(Summary::stageText(BuildStage::Cancelled), "Canceled");
    EXPECT_EQ(Summary::stageText(BuildStage(1)), "");

    // No source: the build thread stops at once with its error.
    QTemporaryDir dir;
    Options options;
    options.DestinationType = DestinationType::IsoImage;
    options.DestinationLocation = dir.filePath("x.iso");
    SummaryFixture f(options);
    f.summary->enter(options);
    QSignalSpy completed(f.summary, &Summary::toggleProgressCompleted);
    f.summary->buildButton()->click();
    EXPECT_EQ(f.summary->buildButton()->text(), "Cancel");
    ASSERT_TRUE(WaitFor([&] {
        return f.summary->buildButton()->text() == "Build";
    }));
    // The error shows and Build comes back.
    EXPECT_TRUE(f.summary->statusLabel()->text().startsWith("Error - "))
        << f.summary->statusLabel()->text().toStdString();
    EXPECT_EQ(f.summary->progressBar()->property("state").toString(), "error");
    EXPECT_EQ(f.summary->progressBar()->value(), f.summary->progressBar()->maximum());
    EXPECT_TRUE(f.summary->buildButton()->isEnabled());
    ASSERT_EQ(completed.count(), 2);
    EXPECT_TRUE(completed[0][0].toBool());
    EXPECT_FALSE(completed[1][0].toBool());
}

TEST(StepIndicator, SixMarksRightAligned26PixelsApart)
{
    ApplyWizardLook();
    ProgressWidget indicator;
    const QStringList titles { "Method", "Toolkit", "Product", "Custom", "Media", "Summary" };
    for (int i = 0; i < titles.size(); ++i)
        indicator.addStep(titles[i], i, i);
    indicator.setCurrent(2, false);
    indicator.resize(400, 51);
    QImage image(indicator.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    indicator.render(&image);
    image.save(QString(QM_BINARY_DIR) + "/tests/builder/ui/step-indicator-400.png");

    QFont font = indicator.font();
    font.setPointSize(10);
    const QFontMetrics metrics(font);
    int x = 399;
    QList<int> markCentres;
    for (int i = int(titles.size()) - 1; i >= 0; --i) {
        const int w = metrics.horizontalAdvance(titles[i]);
        const int textLeft = x + 1 - w;
        markCentres.prepend(textLeft + (w - 24) / 2 + 12);
        x = textLeft - 26;
    }
    // A mark's centre: blue for the done and active steps, grey ring for the others.
    const QColor blue(0x0D, 0x1B, 0xB5);
    for (int i = 0; i < 6; ++i) {
        const QColor ring = image.pixelColor(markCentres[i] - 10, 12);
        EXPECT_LT(std::abs(ring.blue() - (i <= 2 ? blue.blue() : 0xCE)), 40) << i;
    }
    // The rightmost title ends at the right edge: dark text pixels in the last columns.
    bool textAtEdge = false;
    for (int y = 27; y < 51; ++y)
        textAtEdge
            = textAtEdge || image.pixelColor(398, y).lightness() < 200 || image.pixelColor(397, y).lightness() < 200;
    EXPECT_TRUE(textAtEdge);
}
