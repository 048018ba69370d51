/*
 * Drives the operator views of the battery, Bluetooth and Wi-Fi front ends and checks what they
 * display and which events their buttons emit. A front end is built on a recording host, put into
 * a view with show(), and its buttons are clicked in code while a signal spy collects
 * operatorAction and a log capture collects complaints. The same button can emit, or only log,
 * depending on the view shown last, so the order of show() and click matters throughout. No
 * hardware test engine runs here; the events are compared directly with the front ends'
 * enumerators.
 */
#include "RecordingHost.h"

#include "HardwareTests/src/gui/BatteryDischargeTestGuiFrontend.h"
#include "HardwareTests/src/gui/BatteryHealthTestGuiFrontend.h"
#include "HardwareTests/src/gui/BluetoothScanTestGuiFrontend.h"
#include "HardwareTests/src/gui/TestActionButton.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/WifiPassiveTestGuiFrontend.h"
#include "HardwareTests/src/gui/WifiTestGuiFrontend.h"
#include "support/LogCapture.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <gtest/gtest.h>

using namespace zkq::vormish;

namespace {

using Discharge = BatteryDischargeTestFrontend;
using View = Discharge::OperatorView;

// Turns the first argument of every recorded signal into a number, in the order of emission, so a
// whole click sequence can be compared with one list of enumerators.
QList<int> emitted(const QSignalSpy& spy)
{
    QList<int> events;
    for (const QList<QVariant>& arguments : spy)
        events << arguments.at(0).toInt();
    return events;
}

class BatteryAndRadioFrontendsTest : public ::testing::Test {
protected:
    // Runs before a test builds its front end, because the scenes load their pictures from these
    // resources and the tests check that the pictures are valid.
    void SetUp() override { TestIcons::registerResources(); }
    // Its shown pointer tells which scene was handed over last; tests set it to null first to
    // prove that a particular show() call did it.
    RecordingHost host;
};

// Each view's instructions, built-in buttons, Continue and progress label.
TEST_F(BatteryAndRadioFrontendsTest, DischargeViews)
{
    struct Case {
        View view;
        // Only the opening words of the instructions, compared with startsWith, so the rest of a
        // longer text may change without touching this table.
        const char* start;
        bool fail;
        bool continueShown;
        bool progressShown;
    };
    const Case cases[] = {
        { View::GatheringBatteryInfo, "Gathering updated battery info.", false, false, false },
        { View::RequestAttachPower, "Your device isn't sufficiently charged", true, true, false },
        { View::Charging, "Your device is now charging.", false, false, true },
        { View::RequestContinuedCharge, "The battery still is not sufficiently charged", true, true, false },
        { View::RequestRemovePower, "Before the battery test can begin", false, true, false },
        { View::Dishcharging, "Discharging...\n\nPlease ensure", false, false, true },
    };
    // One front end goes through all rows in order, so a row also proves that the view before it
    // left nothing behind: the Fail and Continue buttons of RequestAttachPower must be gone again
    // in Charging.
    BatteryDischargeTestGuiFrontend frontend(&host);
    TestScene* scene = frontend.scene();
    // The picture is there before any view is shown, unlike in the Bluetooth front end. The
    // assertion guards the dereference on the next line.
    ASSERT_NE(scene->image(), nullptr);
    EXPECT_TRUE(scene->image()->renderer()->isValid());
    EXPECT_EQ(frontend.continueButton()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space));
    for (const Case& c : cases) {
        host.shown = nullptr;
        frontend.show(c.view);
        EXPECT_EQ(host.shown, scene);
        EXPECT_TRUE(scene->instructionsLabel()->text().startsWith(c.start)) << int(c.view);
        // isVisibleTo(scene) tells whether the button would be seen if the scene were, so the
        // result does not depend on a window being on screen.
        EXPECT_FALSE(scene->passButton()->isVisibleTo(scene)) << int(c.view);
        EXPECT_EQ(scene->failButton()->isVisibleTo(scene), c.fail) << int(c.view);
        EXPECT_TRUE(scene->skipButton()->isVisibleTo(scene)) << int(c.view);
        EXPECT_EQ(frontend.continueButton()->isVisibleTo(scene), c.continueShown) << int(c.view);
        EXPECT_EQ(frontend.progressLabel()->isVisibleTo(scene), c.progressShown) << int(c.view);
    }
    host.shown = nullptr;
    // Hiding must not hand the scene to the host again, so the pointer cleared above stays null.
    frontend.show(View::Hidden);
    EXPECT_EQ(host.shown, nullptr);
    EXPECT_FALSE(scene->isVisible());
}

// Buttons are judged against the view: Continue means three things, Fail two, and a
// button the view does not offer only logs.
TEST_F(BatteryAndRadioFrontendsTest, DischargeButtons)
{
    struct Case {
        View view;
        // An empty list means that the view does not offer the button: the click must emit nothing
        // and must log instead. Both expectations below come from this one value.
        QList<int> onContinue;
        QList<int> onFail;
    };
    const Case cases[] = {
        { View::RequestAttachPower, { Discharge::OperatorAttachesPower }, { Discharge::OperatorChoosesToFail } },
        { View::RequestContinuedCharge,
          { Discharge::OperatorConfirmsContinuedCharge },
          { Discharge::OperatorChoosesToFail } },
        { View::RequestRemovePower, { Discharge::OperatorRemovesPower }, {} },
        { View::Charging, {}, {} },
        { View::Dishcharging, {}, {} },
        { View::GatheringBatteryInfo, {}, {} },
    };
    BatteryDischargeTestGuiFrontend frontend(&host);
    for (const Case& c : cases) {
        frontend.show(c.view);
        // Made anew for every row and after show(), so a message logged in an earlier row cannot
        // satisfy the checks of this one.
        LogCapture log;
        QSignalSpy actions(&frontend, &Discharge::operatorAction);
        // click() works on a hidden button too, as long as it is enabled, which is how a button
        // that the view does not offer can still reach its handler.
        frontend.continueButton()->button()->click();
        EXPECT_EQ(emitted(actions), c.onContinue) << int(c.view);
        EXPECT_EQ(log.Contains("Continue clicked during an invalid view"), c.onContinue.isEmpty()) << int(c.view);
        // Emptied between clicks, so that each comparison sees the events of one button only.
        actions.clear();
        frontend.scene()->failButton()->button()->click();
        EXPECT_EQ(emitted(actions), c.onFail) << int(c.view);
        EXPECT_EQ(log.Contains("Fail clicked during an invalid view"), c.onFail.isEmpty()) << int(c.view);
        actions.clear();
        frontend.scene()->skipButton()->button()->click();
        EXPECT_EQ(emitted(actions), QList<int> { Discharge::OperatorSkipsTest }) << int(c.view);
    }
    // Skip is accepted in all the views of the table; Hidden is the one here where it is refused.
    frontend.show(View::Hidden);
    LogCapture log;
    QSignalSpy actions(&frontend, &Discharge::operatorAction);
    frontend.scene()->skipButton()->button()->click();
    EXPECT_TRUE(actions.isEmpty());
    EXPECT_TRUE(log.Contains("Skip clicked during an invalid view"));
}

TEST_F(BatteryAndRadioFrontendsTest, DischargeProgress)
{
    BatteryDischargeTestGuiFrontend frontend(&host);
    EXPECT_EQ(frontend.progressLabel()->text(), "Time Remaining:");
    // 3725 s is 1 h (3600), 2 min (120) and 5 s, shown with two digits for each part.
    frontend.onProgressUpdate(3725, 64);
    EXPECT_EQ(frontend.progressLabel()->text(), "Time Remaining: 01:02:05\nBattery Charge Remaining: 64%");
    // A negative time leaves the time blank but keeps its line, with the space after the colon,
    // and the charge is still updated.
    frontend.onProgressUpdate(-1, 64);
    EXPECT_EQ(frontend.progressLabel()->text(), "Time Remaining: \nBattery Charge Remaining: 64%");
    // 86400 s is exactly 24 hours, which no longer fits a time of day, so the time is blank here
    // as well.
    frontend.onProgressUpdate(86400, 9);
    EXPECT_EQ(frontend.progressLabel()->text(), "Time Remaining: \nBattery Charge Remaining: 9%");
}

// The icon comes with the first scanning view; Retry and Fail only after a failed scan.
TEST_F(BatteryAndRadioFrontendsTest, BluetoothViewsAndButtons)
{
    using Frontend = BluetoothScanTestFrontend;
    BluetoothScanTestGuiFrontend frontend(&host);
    TestScene* scene = frontend.scene();
    EXPECT_EQ(scene->image(), nullptr);
    QSignalSpy actions(&frontend, &Frontend::operatorAction);
    LogCapture log;
    // No view has been shown yet, so these clicks must be refused just as they are in a view
    // without the button.
    frontend.retryButton()->button()->click();
    scene->failButton()->button()->click();
    scene->skipButton()->button()->click();
    EXPECT_TRUE(actions.isEmpty());
    EXPECT_TRUE(log.Contains("Retry clicked during an invalid view "));
    EXPECT_TRUE(log.Contains("Skip clicked during an invalid view "));

    frontend.show(Frontend::ScanningForDevices);
    ASSERT_NE(scene->image(), nullptr);
    EXPECT_TRUE(scene->image()->renderer()->isValid());
    EXPECT_EQ(scene->instructionsLabel()->text(), "Scanning for Bluetooth devices...");
    // Compares the complete list of visible buttons, so an extra button fails the test as surely
    // as a missing Skip.
    EXPECT_EQ(scene->visibleActionButtons(), QList<TestActionButton*> { scene->skipButton() });
    frontend.retryButton()->button()->click();
    scene->failButton()->button()->click();
    EXPECT_TRUE(actions.isEmpty());

    frontend.show(Frontend::ScanFailed);
    EXPECT_EQ(scene->instructionsLabel()->text(), "Bluetooth does not appear to be functional");
    EXPECT_TRUE(frontend.retryButton()->isVisibleTo(scene));
    EXPECT_TRUE(scene->failButton()->isVisibleTo(scene));
    frontend.retryButton()->button()->click();
    scene->failButton()->button()->click();
    scene->skipButton()->button()->click();
    // The spy was never cleared, so this exact list also proves that the refused clicks above left
    // no event, and that the three accepted ones arrived in click order.
    EXPECT_EQ(emitted(actions),
              (QList<int> { Frontend::OperatorChoosesToRescan, Frontend::OperatorChoosesToFail,
                            Frontend::OperatorSkipsTest }));
    // Going back to scanning, as a rescan would, must take Retry away again.
    frontend.show(Frontend::ScanningForDevices);
    EXPECT_FALSE(frontend.retryButton()->isVisibleTo(scene));
}

// A front end that only offers Skip: its picture, instructions and Skip in the view,
// and no event from Skip before it or after the scene is hidden.
template <class Frontend>
void checkSkipOnly(RecordingHost& host, typename Frontend::OperatorView view, const QString& instructions)
{
    Frontend frontend(&host);
    TestScene* scene = frontend.scene();
    // The spy is connected before the first click, so an event from a front end that has shown
    // nothing yet would be caught.
    QSignalSpy actions(&frontend, &Frontend::operatorAction);
    scene->skipButton()->button()->click();
    EXPECT_TRUE(actions.isEmpty()) << instructions.toStdString();
    frontend.show(view);
    EXPECT_EQ(host.shown, scene);
    EXPECT_TRUE(scene->isVisible());
    EXPECT_EQ(scene->instructionsLabel()->text(), instructions);
    EXPECT_EQ(scene->visibleActionButtons(), QList<TestActionButton*> { scene->skipButton() });
    // A failed assertion leaves only this helper; the calling test goes on with its next view.
    ASSERT_NE(scene->image(), nullptr);
    EXPECT_TRUE(scene->image()->renderer()->isValid());
    scene->skipButton()->button()->click();
    EXPECT_EQ(emitted(actions), QList<int> { Frontend::OperatorSkipsTest }) << instructions.toStdString();
    // An abort must hide the scene by itself; only then is the Hidden view set, which is the state
    // the last click is judged in.
    frontend.onAbort();
    EXPECT_FALSE(scene->isVisible());
    frontend.show(Frontend::Hidden);
    actions.clear();
    scene->skipButton()->button()->click();
    EXPECT_TRUE(actions.isEmpty()) << instructions.toStdString();
}

// Every call builds its own front end, so the three Wi-Fi views are each entered from the state
// before any view, not from one another.
TEST_F(BatteryAndRadioFrontendsTest, SkipOnlyViews)
{
    checkSkipOnly<BatteryHealthTestGuiFrontend>(host, BatteryHealthTestFrontend::GatheringInfo,
                                                "Gathering updated battery info");
    checkSkipOnly<WifiPassiveTestGuiFrontend>(host, WifiPassiveTestFrontend::ScanningNetworks,
                                              "Scanning for nearby Wi-Fi networks");
    checkSkipOnly<WifiTestGuiFrontend>(host, WifiTestFrontend::TryingConnection,
                                       "Attempting to connect to WiFi network");
    checkSkipOnly<WifiTestGuiFrontend>(host, WifiTestFrontend::TryingPingTest, "Attempting to ping target IP");
    checkSkipOnly<WifiTestGuiFrontend>(host, WifiTestFrontend::Disconnecting, "Disconnecting from test network");
}

// The passive scan's unused passed view looks like the scanning one, but Skip there
// means nothing.
TEST_F(BatteryAndRadioFrontendsTest, PassiveScanPassedView)
{
    WifiPassiveTestGuiFrontend frontend(&host);
    frontend.show(WifiPassiveTestFrontend::TestPassed);
    EXPECT_EQ(frontend.scene()->instructionsLabel()->text(), "Scanning for nearby Wi-Fi networks");
    LogCapture log;
    QSignalSpy actions(&frontend, &WifiPassiveTestFrontend::operatorAction);
    // The button is clicked although the picture and text suggest a running scan: the decision
    // rests on the view, not on what the scene displays.
    frontend.scene()->skipButton()->button()->click();
    EXPECT_TRUE(actions.isEmpty());
    EXPECT_TRUE(log.Contains("Skip clicked in an invalid view"));
}

} // namespace
