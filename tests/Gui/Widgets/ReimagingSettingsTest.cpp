// The re-imaging page over a real Controller whose image listing is scripted: what Save
// stores, what Load shows, and how scans fill the target list.
#include "Gui/Widgets/ReimagingSettings.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/IconButton.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "support/FakeImaging.h"
#include "support/WaitUntil.h"
#include "support/controller/ControllerRig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace Name = Common::OptionNames;

namespace {

// The file also serves as the image's name, so a test names an image once. The description stays
// empty unless given, and then the file itself becomes the tooltip.
tov::imaging::ImageInfo Image(const std::string& file, const std::string& edition, const std::string& description = {})
{
    tov::imaging::ImageInfo image;
    image.imageFile = file;
    image.name = file;
    image.editionId = edition;
    image.description = description;
    return image;
}

bool HasError(QWidget* widget)
{
    return Gui::Utils::GetStyleProperty(widget, "error").toBool();
}

// Joins the page to a controller whose image lister answers from a script. Scans finish
// asynchronously, so a test that starts one waits for it before it reads the list or changes the
// fields again. The page is new for each test but reused within one, so earlier ticks and texts
// carry over from step to step.
class ReimagingSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.services.listImages = imaging.Lister();
        rig.Make();
        page = std::make_unique<ReimagingSettings>(rig.options, rig.controller.get());
    }

    // Loads the options as the settings screen does, with the page's signals blocked.
    void Load(Options& options)
    {
        const QSignalBlocker blocker(page.get());
        page->Load(options);
    }
    void WaitForScan()
    {
        // ASSERT_TRUE in a helper returns from the helper alone: on a timeout the failure is
        // recorded and the calling test still runs on.
        ASSERT_TRUE(WaitUntil([this] {
            return !page->IsScanning();
        }));
    }
    void ScanWith(std::list<tov::imaging::ImageInfo> images)
    {
        // The answer is scripted before the signal, since the scan it starts may ask the lister at
        // once.
        imaging.Script(0, std::move(images));
        page->ImagePath()->setText(QStringLiteral("D:\\images"));
        emit page->ScanForImages();
        WaitForScan();
    }

    // Members are destroyed in reverse order, so the page goes first, while the options and
    // controller it was given still exist. Keep it declared last.
    ControllerRig rig { { "--raid-skip" } };
    FakeImaging imaging;
    std::unique_ptr<ReimagingSettings> page;
};

// The rows share one page and get fresh options each. Save must write what applies and remove what
// does not: the share account depends on both a path and a ticked box, and the server address on
// being valid.
TEST_F(ReimagingSettingsTest, SaveStoresWhatTheFieldsSayAndRemovesTheRest)
{
    // The first half is typed into the page, the second is compared after Save. An empty
    // storedUser also demands that the option is not set.
    struct Case {
        const char* title;
        QString imagePath;
        bool credentials;
        QString user;
        QString password;
        bool installDpk;
        QString businessId;
        QString serverIp;
        // Expected values; an empty text means the option is absent.
        std::string storedPath;
        std::string storedUser;
        std::string storedPassword;
        bool storedDpk;
        std::string storedBusinessId;
        std::string storedIp;
    };
    const Case cases[] = {
        { "an empty path drops its account though credentials are ticked", "", true, "imager", "pw", true, "",
          "10.0.0.2", "", "", "", true, "", "10.0.0.2" },
        { "unticked credentials drop the account the fields still hold", "\\\\10.0.0.1\\Images", false, "imager", "pw",
          false, "", "", "\\\\10.0.0.1\\Images", "", "", false, "", "" },
        { "the path and user are trimmed, the password is kept as typed", " D:\\images ", true, " imager ", " pa ss ",
          true, " 42 ", "300.1.1.1", "D:\\images", "imager", " pa ss ", true, " 42 ", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Options options;
        // Old values are put in first, so an absent option after Save proves removal and not
        // merely that nothing was written. In the first row the user "old" has to vanish because
        // the path is empty.
        options.SetString(Name::TovImagesShareUser, "old");
        options.SetString(Name::TovImagesSharePassword, "old");
        options.SetBool(Name::TovUseCitizenshipLicense, true);
        options.SetString(Name::TovMscServerIp, "10.9.9.9");
        page->ImagePath()->setText(c.imagePath);
        page->ImageCredentials()->setChecked(c.credentials);
        page->ImageShareUser()->setText(c.user);
        page->ImageSharePassword()->setText(c.password);
        page->InstallDpk()->setChecked(c.installDpk);
        page->BusinessId()->setText(c.businessId);
        page->ServerIp()->setText(c.serverIp);
        page->Save(options);
        EXPECT_EQ(options.GetString(Name::TovImagesPath), c.storedPath);
        EXPECT_EQ(options.IsSet(Name::TovImagesShareUser), !c.storedUser.empty());
        EXPECT_EQ(options.GetString(Name::TovImagesShareUser), c.storedUser);
        EXPECT_EQ(options.GetString(Name::TovImagesSharePassword), c.storedPassword);
        // An unticked box is saved by removing the option, not by storing false, so presence alone
        // is compared.
        EXPECT_EQ(options.IsSet(Name::TovInstallDpk), c.storedDpk);
        // No image is listed, so the citizenship box is enabled by DPK alone and unticked.
        EXPECT_FALSE(options.IsSet(Name::TovUseCitizenshipLicense));
        EXPECT_FALSE(options.IsSet(Name::TovImageName));
        EXPECT_EQ(options.GetString(Name::TovMscBusinessId), c.storedBusinessId);
        EXPECT_EQ(options.GetString(Name::TovMscServerIp), c.storedIp);
        // Save can start a scan. It has to end here, or it would still be running while the next
        // row changes the fields.
        WaitForScan();
    }

    // Ticking the credentials again stores the account again; the driver share follows the
    // same rules on its own options.
    Options options;
    page->ImagePath()->setText(QStringLiteral("D:\\images"));
    page->ImageCredentials()->setChecked(true);
    page->ImageShareUser()->setText(QStringLiteral("imager"));
    // An empty password is still stored beside a user: the option must be set afterwards, whereas
    // an empty path removes its whole account.
    page->ImageSharePassword()->setText(QString());
    page->DriverPath()->setText(QStringLiteral("\\\\10.0.0.1\\Drivers"));
    page->DriverCredentials()->setChecked(true);
    page->DriverShareUser()->setText(QStringLiteral("driver"));
    page->DriverSharePassword()->setText(QStringLiteral(" d "));
    page->InstallDpk()->setChecked(true);
    page->CitizenshipLicense()->setChecked(true);
    page->Save(options);
    EXPECT_EQ(options.GetString(Name::TovImagesShareUser), "imager");
    EXPECT_TRUE(options.IsSet(Name::TovImagesSharePassword));
    EXPECT_EQ(options.GetString(Name::TovDriversPath), "\\\\10.0.0.1\\Drivers");
    EXPECT_EQ(options.GetString(Name::TovDriversShareUser), "driver");
    EXPECT_EQ(options.GetString(Name::TovDriversSharePassword), " d ");
    EXPECT_TRUE(options.GetBool(Name::TovUseCitizenshipLicense));
    WaitForScan();

    // Unticking DPK drops both product-key options, the licence's tick notwithstanding.
    page->InstallDpk()->setChecked(false);
    page->Save(options);
    EXPECT_FALSE(options.IsSet(Name::TovInstallDpk));
    EXPECT_FALSE(options.IsSet(Name::TovUseCitizenshipLicense));
    WaitForScan();
    EXPECT_EQ(page->ImageSharePassword()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page->DriverSharePassword()->echoMode(), QLineEdit::Password);
}

TEST_F(ReimagingSettingsTest, LoadShowsTheCredentialBoxesOnlyWithAShareUser)
{
    Options options;
    options.SetString(Name::TovImagesPath, "\\\\10.0.0.1\\Images");
    options.SetString(Name::TovImagesShareUser, "imager");
    options.SetString(Name::TovImagesSharePassword, " pw ");
    options.SetString(Name::TovDriversPath, "C:\\drivers");
    options.SetString(Name::TovMscBusinessId, "77");
    options.SetString(Name::TovMscServerIp, "192.168.1.5");
    options.SetBool(Name::TovInstallDpk, true);
    Load(options);
    EXPECT_EQ(page->ImagePath()->text(), "\\\\10.0.0.1\\Images");
    EXPECT_TRUE(page->ImageCredentials()->isChecked());
    // isHidden reports the widget's own hidden flag. isVisible would be false throughout, because
    // the page itself is not shown in this test.
    EXPECT_FALSE(page->ImageCredentialsBox()->isHidden());
    EXPECT_EQ(page->ImageShareUser()->text(), "imager");
    EXPECT_EQ(page->ImageSharePassword()->text(), " pw ");
    EXPECT_FALSE(page->DriverCredentials()->isChecked());
    EXPECT_TRUE(page->DriverCredentialsBox()->isHidden());
    EXPECT_EQ(page->BusinessId()->text(), "77");
    EXPECT_EQ(page->ServerIp()->text(), "192.168.1.5");
    EXPECT_TRUE(page->InstallDpk()->isChecked());

    // Only the user is removed; path and password stay. The box must close nevertheless, since the
    // share user alone decides whether credentials are in use.
    options.Remove(Name::TovImagesShareUser);
    Load(options);
    EXPECT_FALSE(page->ImageCredentials()->isChecked());
    EXPECT_TRUE(page->ImageCredentialsBox()->isHidden());
    // Ticking by hand shows the box.
    page->DriverCredentials()->setChecked(true);
    EXPECT_FALSE(page->DriverCredentialsBox()->isHidden());
    // Loading is no edit; a typed change is.
    QSignalSpy modified(page.get(), &SettingsWidget::SettingsModified);
    Load(options);
    EXPECT_EQ(modified.count(), 0);
    page->BusinessId()->setText(QStringLiteral("78"));
    EXPECT_GE(modified.count(), 1);
}

TEST_F(ReimagingSettingsTest, AnInvalidServerAddressIsShownWhenEditingEnds)
{
    const std::pair<QString, bool> cases[] = {
        { QStringLiteral("300.1.1.1"), true },
        { QStringLiteral("10.0.0.1"), false },
        { QStringLiteral("  "), false },
        { QStringLiteral("server"), true },
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(text.toStdString());
        page->ServerIp()->setText(text);
        emit page->ServerIp()->editingFinished();
        EXPECT_EQ(!page->IpError()->isHidden(), shown);
        EXPECT_EQ(page->IpError()->text(), "Invalid IP Address.");
    }
}

// Acceptable is the pass mark; Intermediate and Invalid both count as refused in the table. A
// trailing backslash is fine after a drive, as in C:\a\b\, but not on the relative a\b\. A network
// path needs a share after the server, and forward slashes are refused.
TEST_F(ReimagingSettingsTest, ThePathValidatorTakesWindowsPathsOnly)
{
    const std::pair<const char*, bool> cases[] = {
        { R"(\\10.0.0.1\Images)", true },
        { R"(C:\)", true },
        { R"(C:\a\b\)", true },
        { R"(a\b)", true },
        { R"(C:\a\b)", true },
        { R"(C:a\b)", true },
        { "C:", false },
        { R"(\\server)", false },
        { R"(a\b\)", false },
        { R"(C:\a*)", false },
        { R"(C:\a?)", false },
        { R"(C:\"a")", false },
        { R"(C:\<a>)", false },
        { R"(C:\a|b)", false },
        { "C:/a", false },
    };
    for (const auto& [path, accepted] : cases) {
        SCOPED_TRACE(path);
        QString text = QString::fromUtf8(path);
        int position = 0;
        const QValidator::State state = page->PathValidator()->validate(text, position);
        EXPECT_EQ(state == QValidator::Acceptable, accepted);
    }
    // A refused character cannot even be typed.
    QString typed = QStringLiteral("C:\\a*");
    int position = 0;
    EXPECT_EQ(page->PathValidator()->validate(typed, position), QValidator::Invalid);
    EXPECT_EQ(page->ImagePath()->validator(), page->PathValidator());
    EXPECT_EQ(page->DriverPath()->validator(), page->PathValidator());
}

// The box is usable when InstallDpk is ticked and the chosen edition allows it: 10P and 11p do,
// whatever the letter case, 11H does not, and an image without an edition leaves an enabled box
// and its tick alone.
TEST_F(ReimagingSettingsTest, TheCitizenshipLicenceFollowsTheChosenEdition)
{
    ScanWith({ Image("D:\\images\\pro10.wim", "10P"), Image("D:\\images\\pro11.wim", "11p"),
               Image("D:\\images\\home.wim", "11H"), Image("D:\\images\\bare.wim", "") });
    ASSERT_EQ(page->TargetImage()->count(), 4);
    EXPECT_EQ(page->TargetImage()->currentIndex(), -1);
    page->InstallDpk()->setChecked(true);
    const std::tuple<int, bool, bool> cases[] = {
        // index, enabled, still ticked (a box without an edition keeps its tick)
        { 0, true, true },
        { 1, true, true },
        { 2, false, false },
        { 3, true, true },
    };
    for (const auto& [index, enabled, ticked] : cases) {
        SCOPED_TRACE(index);
        // The previous row may have disabled and unticked the box, so each starts enabled and
        // ticked. Index -1 comes first because a combo box signals only a real change of index;
        // passing through it must not remove the tick.
        page->CitizenshipLicense()->setEnabled(true);
        page->CitizenshipLicense()->setChecked(true);
        page->TargetImage()->setCurrentIndex(-1);
        page->TargetImage()->setCurrentIndex(index);
        EXPECT_EQ(page->CitizenshipLicense()->isEnabled(), enabled);
        EXPECT_EQ(page->CitizenshipLicense()->isChecked(), ticked);
    }
    // Without DPK even a Pro edition keeps the box off and unticks it.
    page->TargetImage()->setCurrentIndex(0);
    page->CitizenshipLicense()->setChecked(true);
    page->InstallDpk()->setChecked(false);
    EXPECT_FALSE(page->CitizenshipLicense()->isEnabled());
    EXPECT_FALSE(page->CitizenshipLicense()->isChecked());
}

TEST_F(ReimagingSettingsTest, AnEmptyScanIsNotRepeatedEachTimeTheTabShows)
{
    Options options;
    options.SetString(Name::TovImagesPath, "D:\\images");
    Load(options);
    imaging.Script(0, {});
    page->show();
    WaitForScan();
    EXPECT_EQ(imaging.Requests().size(), 1u);
    EXPECT_FALSE(page->ScanStatus()->isHidden());
    EXPECT_TRUE(HasError(page->ScanStatus()));
    EXPECT_EQ(page->ScanStatus()->text(), "No images were found at the configured location.");
    EXPECT_TRUE(page->ScanButton()->isEnabled());

    page->hide();
    page->show();
    // Pending events are run so that a scan queued by the second show would have started before
    // the checks below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->IsScanning());
    EXPECT_EQ(imaging.Requests().size(), 1u);

    // The scan button and Save scan again.
    page->ScanButton()->click();
    EXPECT_TRUE(page->IsScanning());
    EXPECT_EQ(page->ScanStatus()->text(), "Scanning configured location for images...");
    EXPECT_FALSE(HasError(page->ScanStatus()));
    WaitForScan();
    page->Save(options);
    WaitForScan();
    // Three in all: the first show, the button and Save.
    EXPECT_EQ(imaging.Requests().size(), 3u);
}

TEST_F(ReimagingSettingsTest, AScanChoosesTheConfiguredImageAndCredentialsGoAsTyped)
{
    // The wanted name sits in the options the page was built with. It differs from the scanned
    // entry in letter case and outer blanks, and must match all the same, which selects index 1.
    rig.options.SetString(Name::TovImageName, "  d:\\IMAGES\\Pro.wim ");
    page->ImageCredentials()->setChecked(true);
    page->ImageShareUser()->setText(QStringLiteral(" imager "));
    page->ImageSharePassword()->setText(QStringLiteral(" pa ss "));
    const std::string longText(300, 'x');
    ScanWith({ Image("D:\\images\\Home.wim", "11H", longText), Image(" D:\\images\\pro.wim", "11P") });
    const auto requests = imaging.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().path, "D:\\images");
    EXPECT_EQ(requests.front().user, "imager");
    EXPECT_EQ(requests.front().password, " pa ss ");

    EXPECT_EQ(page->TargetImage()->currentIndex(), 1);
    const QString tip = page->TargetImage()->itemData(0, Qt::ToolTipRole).toString();
    // The 300 characters are cut to 257 and three dots, 260 together.
    EXPECT_EQ(tip.size(), 260);
    EXPECT_TRUE(tip.endsWith(QStringLiteral("...")));
    // Without a description the file is the tooltip.
    EXPECT_EQ(page->TargetImage()->itemData(1, Qt::ToolTipRole).toString(), " D:\\images\\pro.wim");
    EXPECT_EQ(page->TargetImage()->itemData(1).toString(), "11P");

    // Saving takes the chosen entry, trimmed.
    Options options;
    page->Save(options);
    // The name saved is the scanned one, pro.wim in lower case, not the configured spelling
    // Pro.wim.
    EXPECT_EQ(options.GetString(Name::TovImageName), "D:\\images\\pro.wim");
    WaitForScan();
}

} // namespace
