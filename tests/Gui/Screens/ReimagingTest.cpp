// The re-imaging screen over a real Controller whose image listing is scripted; the
// Controller's progress, results and workflow news arrive as its signals would.
#include "Gui/Screens/Reimaging.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/IconButton.h"
#include "Gui/Widgets/ReimagingWidget.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "datastructs/Enumerations.h"
#include "support/FakeImaging.h"
#include "support/WaitUntil.h"
#include "support/controller/ControllerRig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <memory>

namespace Name = Common::OptionNames;
using Common::DataStructs::OperationType;
using Common::DataStructs::WipeProgress;

namespace {

// Path and name get the same string, so an expectation does not depend on which of the two the
// screen lists or stores.
tov::imaging::ImageInfo Image(const std::string& file, const std::string& edition)
{
    tov::imaging::ImageInfo image;
    image.imageFile = file;
    image.name = file;
    image.editionId = edition;
    return image;
}

// The total is fixed at 9, which is where the "/9" in the expected step texts comes from. The
// message holds plain integers, so the operation type is cast.
WipeProgress Packet(OperationType type, std::int32_t state, int step, double percent, bool indeterminate)
{
    WipeProgress p;
    p.Type = static_cast<std::int32_t>(type);
    p.State = state;
    p.CurrentStep = step;
    p.TotalSteps = 9;
    p.OverallPercent = percent;
    p.IndeterminateStep = indeterminate;
    return p;
}

// Without a reason the failure text stays empty, as the successful results here leave it.
Common::DataStructs::Operation Finished(OperationType type, Common::DataStructs::OperationResult result,
                                        const std::string& reason = {})
{
    Common::DataStructs::Operation o;
    o.Type = static_cast<std::int32_t>(type);
    o.Result = static_cast<std::int32_t>(result);
    o.FailureReason = reason;
    return o;
}

// The mark is a style property compared as text, so anything other than "true", an empty value
// included, counts as no error.
bool HasError(QWidget* widget)
{
    return Gui::Utils::GetStyleProperty(widget, "error").toString() == QLatin1String("true");
}

// State numbers that the panel is expected to show as "Processing" and, for the next one,
// "Formatting Device".
constexpr int kProcessing = 49;
constexpr int kFormatting = 48;

// Holds one Controller with scripted images and records what the screen asks for. Progress and
// results are fed in by calling the screen's slots directly, so no real re-imaging has to run.
class ReimagingScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lister is put in place before Make builds the Controller. A test that swaps in its
        // own lister has to call Make again.
        rig.services.listImages = imaging.Lister();
        rig.Make();
        rig.options.SetString(Name::TovImagesPath, "D:\\images");
        // Tests choose by position: index 0 is the Home image, index 1 the Pro image.
        imaging.Script(0, { Image("D:\\images\\home.wim", "11H"), Image("D:\\images\\pro.wim", "11P") });
    }

    // The screen was given the rig's options and a raw Controller pointer, and its signals append
    // to the vectors below. Dropping it here ends it while all of these still exist.
    void TearDown() override { screen.reset(); }

    void Open()
    {
        // Assigning over an earlier screen destroys that one together with its connections, so a
        // test may call Open repeatedly. The recorded vectors are not emptied by this.
        screen = std::make_unique<Reimaging>(rig.options, rig.controller.get());
        QObject::connect(screen.get(), &Reimaging::StartReimage, [this](Options options) {
            started.push_back(options);
        });
        QObject::connect(screen.get(), &Reimaging::CancelDeviceOperation, [this](device_key_t uuid) {
            cancelled.push_back(uuid);
        });
        WaitForScan();
    }
    void WaitForScan()
    {
        ASSERT_TRUE(WaitUntil([this] {
            return !screen->IsScanning();
        }));
    }
    ReimagingWidget* Panel() const { return screen->Panel(); }
    // This is the panel's progress text. The screen has a StatusLabel of its own, which carries
    // the messages about scanning and choosing an image.
    QString Status() const { return Panel()->StatusLabel()->text(); }
    // Goes through the list and the button as a user would, so the screen's own checks on starting
    // apply. The button ignores click() while it is disabled.
    void StartWith(int index)
    {
        screen->ImageList()->setCurrentIndex(index);
        Panel()->StartButton()->click();
    }

    ControllerRig rig { { "--raid-skip" } };
    FakeImaging imaging;
    std::unique_ptr<Reimaging> screen;
    std::vector<Options> started;
    std::vector<device_key_t> cancelled;
};

TEST_F(ReimagingScreenTest, StartSendsTheChosenImageAndTheBoxesAsTheySay)
{
    // The last field is what the started options must hold for the licence. In the second row the
    // box is ticked, yet without DPK the expected value is false; in the third the box is disabled
    // but ticked, and true is expected.
    struct Case {
        const char* title;
        int index;
        bool installDpk;
        bool citizenshipEnabled;
        bool citizenshipTicked;
        bool storedCitizenship;
    };
    const Case cases[] = {
        { "a Pro image with both boxes", 1, true, true, true, true },
        { "without DPK nothing about keys goes", 1, false, false, true, false },
        { "a ticked box that is disabled still counts", 0, true, false, true, true },
        { "DPK alone", 0, true, true, false, false },
    };
    // The global value starts as true, so the rows expecting false prove that a start writes the
    // licence into its copy. Had it been left out, the last row's unticked box would still read
    // true.
    rig.options.SetBool(Name::TovUseCitizenshipLicense, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The vector outlives each row's screen, so without this the second row would count two
        // starts.
        started.clear();
        Open();
        ASSERT_EQ(screen->ImageList()->count(), 2);
        // No image name is configured, so nothing is preselected. The check further down that a
        // start leaves the global name unset also keeps this true for the next row.
        EXPECT_EQ(screen->ImageList()->currentIndex(), -1);
        // The image comes first and the licence box last, because the choice of image and DPK can
        // change whether that box is available. The row's values then have the final word.
        screen->ImageList()->setCurrentIndex(c.index);
        screen->InstallDpk()->setChecked(c.installDpk);
        screen->CitizenshipLicense()->setEnabled(c.citizenshipEnabled);
        screen->CitizenshipLicense()->setChecked(c.citizenshipTicked);
        QSignalSpy announced(screen.get(), &Reimaging::ReimagingStarted);
        Panel()->StartButton()->click();
        ASSERT_EQ(started.size(), 1u);
        const Options& given = started.front();
        EXPECT_EQ(given.GetString(Name::TovImageName), screen->ImageList()->itemText(c.index).toStdString());
        EXPECT_EQ(given.IsSet(Name::TovInstallDpk), c.installDpk);
        EXPECT_EQ(given.IsSet(Name::TovUseCitizenshipLicense), c.storedCitizenship);
        EXPECT_EQ(announced.count(), 1);
        EXPECT_EQ(Panel()->State(), ReimagingWidget::Running);
        EXPECT_FALSE(Panel()->Content()->isEnabled());
        // isHidden tells whether the button itself was hidden, so the check works even if the
        // window is not on screen.
        EXPECT_TRUE(Panel()->StartButton()->isHidden());
        EXPECT_FALSE(Panel()->CancelButton()->isHidden());
        // A start copies the options: the global set keeps what it had.
        EXPECT_FALSE(rig.options.IsSet(Name::TovImageName));
        // A second press while running starts nothing.
        Panel()->StartButton()->click();
        EXPECT_EQ(started.size(), 1u);
    }
}

TEST_F(ReimagingScreenTest, StartWithoutAnImageMarksTheListAndStartsNothing)
{
    Open();
    Panel()->StartButton()->click();
    EXPECT_TRUE(started.empty());
    // A refused start leaves the panel idle, so the user can choose an image and press again.
    EXPECT_EQ(Panel()->State(), ReimagingWidget::Idle);
    EXPECT_TRUE(HasError(screen->ImageList()));
    EXPECT_TRUE(HasError(screen->StatusLabel()));
    EXPECT_FALSE(screen->StatusLabel()->isHidden());
    EXPECT_EQ(screen->StatusLabel()->text(), "Please select an image file to continue");

    // Choosing an image answers the refusal: its marks go, and the start goes ahead clean.
    StartWith(1);
    EXPECT_FALSE(HasError(screen->ImageList()));
    EXPECT_FALSE(HasError(screen->StatusLabel()));
    EXPECT_TRUE(screen->StatusLabel()->isHidden());
    ASSERT_EQ(started.size(), 1u);
    // Ends the run, so that the scan below is not requested in the middle of a re-imaging.
    screen->OnDeviceOperationFinished(Finished(OperationType::Reimage, Common::DataStructs::OperationResult::Success));
    EXPECT_FALSE(HasError(screen->ImageList()));

    // A scan clears the marks; one that finds nothing sets them again with its text.
    imaging.Script(0, {});
    screen->ScanButton()->click();
    WaitForScan();
    EXPECT_EQ(screen->StatusLabel()->text(), "No images were found at the configured path");
    EXPECT_TRUE(HasError(screen->StatusLabel()));
    EXPECT_EQ(screen->ImageList()->count(), 0);
}

TEST_F(ReimagingScreenTest, ProgressOfTheReimagingOnlyAndToItsEnd)
{
    Open();
    // A maximum of 0 is how a Qt progress bar shows that it is busy without a known share. Its
    // value means nothing then, so the value is compared only for a determinate bar.
    const auto check = [this](const char* title, const QString& status, bool busy, int value, bool percentShown) {
        SCOPED_TRACE(title);
        EXPECT_EQ(Status(), status);
        EXPECT_EQ(Panel()->Indicator()->maximum() == 0, busy);
        if (!busy) {
            EXPECT_EQ(Panel()->Indicator()->value(), value);
        }
        EXPECT_EQ(!Panel()->PercentageLabel()->isHidden(), percentShown);
    };
    // Idle: a packet changes nothing.
    screen->OnUpdateProgress({ Packet(OperationType::Reimage, kProcessing, 4, 50.0, false) });
    // The bar's own value is passed as the expected one, so this call is about the empty status,
    // the bar not being busy and the hidden percentage.
    check("idle", QString(), false, Panel()->Indicator()->value(), false);

    StartWith(1);
    check("started", QString(), false, 0, false);
    // An indeterminate step makes the bar busy and keeps the packet's 12 percent out of sight.
    screen->OnUpdateProgress({ Packet(OperationType::Reimage, kFormatting, 2, 12.0, true) });
    check("busy step", "Formatting Device - Step 2/9", true, 0, false);
    // The share is cut, not rounded: 47.9 gives 47 in both the bar and the label, where rounding
    // would give 48.
    screen->OnUpdateProgress({ Packet(OperationType::Reimage, kProcessing, 4, 47.9, false) });
    check("determinate step", "Processing - Step 4/9", false, 47, true);
    EXPECT_EQ(Panel()->PercentageLabel()->text(), "47%");
    // A wipe may report at the same time. Its 90 percent and its busy flag must leave the last
    // re-imaging step standing.
    screen->OnUpdateProgress({ Packet(OperationType::Wipe, kFormatting, 1, 90.0, true) });
    check("another type", "Processing - Step 4/9", false, 47, true);

    QSignalSpy finished(screen.get(), &Reimaging::ReimageFinished);
    QSignalSpy completed(screen.get(), &Reimaging::ReimagingCompleted);
    // The failed end of another operation must not end the re-imaging, so the type is checked
    // before the result.
    screen->OnDeviceOperationFinished(Finished(OperationType::Wipe, Common::DataStructs::OperationResult::Failed));
    EXPECT_EQ(Panel()->State(), ReimagingWidget::Running);
    screen->OnDeviceOperationFinished(Finished(OperationType::Reimage, Common::DataStructs::OperationResult::Success));
    EXPECT_EQ(Panel()->State(), ReimagingWidget::Succeeded);
    EXPECT_EQ(Status(), "Reimaging successfully completed");
    EXPECT_EQ(Panel()->Indicator()->value(), 100);
    EXPECT_EQ(Gui::Utils::GetStyleProperty(Panel()->Indicator(), "state").toString(), "success");
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toString(), "Successfully completed");
    EXPECT_TRUE(finished.at(0).at(1).toBool());
    EXPECT_EQ(completed.count(), 1);

    // A new start fails with the operation's text.
    StartWith(1);
    // Leaves the bar busy with a maximum of 0, so the maximum of 100 checked after the failure
    // shows that the range is restored.
    screen->OnUpdateProgress({ Packet(OperationType::Reimage, kFormatting, 2, 12.0, true) });
    screen->OnDeviceOperationFinished(
        Finished(OperationType::Reimage, Common::DataStructs::OperationResult::Canceled, "Canceled by user"));
    // A cancelled operation ends in the same state as a failed one; the reason text is what tells
    // them apart.
    EXPECT_EQ(Panel()->State(), ReimagingWidget::Failed);
    EXPECT_EQ(Status(), "Canceled by user");
    EXPECT_TRUE(HasError(Panel()->StatusLabel()));
    EXPECT_EQ(Panel()->Indicator()->maximum(), 100);
    EXPECT_EQ(Panel()->Indicator()->value(), 100);
    EXPECT_EQ(Gui::Utils::GetStyleProperty(Panel()->Indicator(), "state").toString(), "error");
    EXPECT_FALSE(Panel()->StartButton()->isHidden());
    EXPECT_TRUE(Panel()->CancelButton()->isHidden());
    // The spies cover both runs, so the second run's signal is at index 1. It carries the short
    // "Failed", while the panel shows the operation's own reason.
    ASSERT_EQ(finished.count(), 2);
    EXPECT_EQ(finished.at(1).at(0).toString(), "Failed");
    EXPECT_FALSE(finished.at(1).at(1).toBool());
}

TEST_F(ReimagingScreenTest, CancelAsksForTheComputersOperationUnlessCancelIsDisabled)
{
    Open();
    StartWith(0);
    EXPECT_TRUE(Panel()->CancelButton()->isEnabled());
    Panel()->CancelButton()->click();
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled.front(), Common::Hardware::HardwareInfo::Instance().GetComputer().UUID);
    // The run has to be ended before the next StartWith, since a press during a run starts
    // nothing.
    screen->OnDeviceOperationFinished(
        Finished(OperationType::Reimage, Common::DataStructs::OperationResult::Canceled, "Canceled by user"));

    // The option changes while the screen exists, so it must be read at the start of a run and not
    // just when the screen is built.
    rig.options.SetBool(Name::DisableCancel, true);
    StartWith(0);
    EXPECT_FALSE(Panel()->CancelButton()->isEnabled());
    // Even a click that reaches the slot sends nothing.
    emit Panel()->CancelPressed();
    EXPECT_EQ(cancelled.size(), 1u);
}

TEST_F(ReimagingScreenTest, SettingsAppliedWhileRunningChangeOnlyTheLocation)
{
    Open();
    StartWith(1);
    // Opening has already caused a listing, so later counts are compared with this baseline.
    const std::size_t scans = imaging.Requests().size();
    rig.options.SetString(Name::TovImagesPath, "\\\\10.0.0.1\\Images");
    rig.options.SetBool(Name::TovInstallDpk, true);
    screen->OnReimagingSettingsChanged();
    EXPECT_EQ(screen->ImageLocation(), "\\\\10.0.0.1\\Images");
    // The option now says true, but the box keeps the choice the running re-imaging was started
    // with.
    EXPECT_FALSE(screen->InstallDpk()->isChecked());
    EXPECT_FALSE(screen->IsScanning());
    EXPECT_EQ(imaging.Requests().size(), scans);

    // After a failure they apply in full and the new location is scanned.
    screen->OnDeviceOperationFinished(Finished(OperationType::Reimage, Common::DataStructs::OperationResult::Failed));
    // The same settings are announced again without a change; this time the panel is not running,
    // so the boxes follow them and a scan begins.
    screen->OnReimagingSettingsChanged();
    EXPECT_TRUE(screen->InstallDpk()->isChecked());
    EXPECT_TRUE(screen->CitizenshipLicense()->isEnabled());
    WaitForScan();
    ASSERT_EQ(imaging.Requests().size(), scans + 1);
    EXPECT_EQ(imaging.Requests().back().path, "\\\\10.0.0.1\\Images");
}

TEST_F(ReimagingScreenTest, AWorkflowsReimagingIsFollowedAndAWorkflowBlocksStart)
{
    Open();
    screen->OnWorkflowStarted();
    EXPECT_FALSE(Panel()->StartButton()->isEnabled());
    QSignalSpy announced(screen.get(), &Reimaging::ReimagingStarted);
    // The leading space and the different case must still find "D:\images\home.wim" at index 0.
    // The two flags are the workflow's choices for DPK and the licence.
    screen->OnReimagingStarted(QStringLiteral(" d:\\IMAGES\\home.wim"), true, true);
    EXPECT_EQ(screen->ImageList()->currentIndex(), 0);
    EXPECT_TRUE(screen->InstallDpk()->isChecked());
    // The workflow's choices stand although the edition is Home; the running panel
    // disables its content as a whole.
    EXPECT_TRUE(screen->CitizenshipLicense()->isEnabledTo(Panel()->Content()));
    EXPECT_TRUE(screen->CitizenshipLicense()->isChecked());
    EXPECT_EQ(Panel()->State(), ReimagingWidget::Running);
    EXPECT_FALSE(Panel()->Content()->isEnabled());
    EXPECT_EQ(announced.count(), 1);
    screen->OnDeviceOperationFinished(Finished(OperationType::Reimage, Common::DataStructs::OperationResult::Success));

    // A workflow that does no re-imaging: the start button is blocked from its beginning and
    // released by its end.
    screen->OnWorkflowStarted();
    EXPECT_FALSE(Panel()->StartButton()->isEnabled());
    screen->OnWorkflowFinished();
    EXPECT_TRUE(Panel()->StartButton()->isEnabled());
}

TEST_F(ReimagingScreenTest, TheScanButtonWaitsForTheRunningScan)
{
    // Atomic because the test's thread sets it while the scan's thread reads it. The lister holds
    // it by reference, so the scan must be over before the test returns.
    std::atomic<bool> release = false;
    rig.services.listImages = [&release](const std::string&, const std::string& user, const std::string& password,
                                         std::list<tov::imaging::ImageInfo>& out) {
        // Keeps the scan open until the test has looked at the screen in mid-scan. This needs the
        // listing to run off the test's thread, or building the screen would not return.
        while (!release) {
            std::this_thread::yield();
        }
        // The account comes back as the image's name, so the list shows exactly what the lister
        // was given: "imager" and " pw " make "imager pw ".
        out.push_back(Image(user + password, "10P"));
        return 0;
    };
    rig.Make();
    rig.options.SetString(Name::TovImagesShareUser, "imager");
    rig.options.SetString(Name::TovImagesSharePassword, " pw ");
    // Differs from the listed "imager pw " in case and in the trailing space, and must still
    // select it.
    rig.options.SetString(Name::TovImageName, "IMAGER PW");
    rig.options.SetBool(Name::TovInstallDpk, true);
    // Built directly because Open would wait for a scan that cannot end before the flag is set.
    screen = std::make_unique<Reimaging>(rig.options, rig.controller.get());
    EXPECT_TRUE(screen->IsScanning());
    EXPECT_FALSE(screen->ScanButton()->isEnabled());
    EXPECT_EQ(screen->StatusLabel()->text(), "Scanning configured location for images...");
    release = true;
    WaitForScan();
    EXPECT_TRUE(screen->ScanButton()->isEnabled());
    ASSERT_EQ(screen->ImageList()->count(), 1);
    // The account goes as stored; the configured image is chosen and its edition decides.
    EXPECT_EQ(screen->ImageList()->itemText(0), "imager pw ");
    EXPECT_EQ(screen->ImageList()->currentIndex(), 0);
    EXPECT_TRUE(screen->CitizenshipLicense()->isEnabled());
    EXPECT_TRUE(screen->StatusLabel()->isHidden());
}

} // namespace
