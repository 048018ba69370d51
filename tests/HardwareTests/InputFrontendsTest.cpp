/*
 * Plays the operator against the real keyboard, mouse and USB front ends and checks what their
 * widgets show and which result comes out. In the fixtures a front end is joined to its engine: a
 * click or key reaches the scene, the front end passes it on, and the engine answers with a new
 * view or its finished signal, which a spy records. The keyboard fixture puts the scene into a
 * shown, active window, since its keys have to travel through focus and shortcut handling first.
 * The widget tests need no engine and feed events or port data straight to the widget.
 */
#include "HardwareTestsSupport.h"
#include "RecordingHost.h"

#include "HardwareTests/src/core/KeyboardTest.h"
#include "HardwareTests/src/core/MouseTest.h"
#include "HardwareTests/src/core/UsbTest.h"
#include "HardwareTests/src/gui/GreedyScrollArea.h"
#include "HardwareTests/src/gui/KeyWidget.h"
#include "HardwareTests/src/gui/KeyboardTestGuiFrontend.h"
#include "HardwareTests/src/gui/KeyboardWidget.h"
#include "HardwareTests/src/gui/MouseButtonWidget.h"
#include "HardwareTests/src/gui/MouseTestGuiFrontend.h"
#include "HardwareTests/src/gui/MouseWidget.h"
#include "HardwareTests/src/gui/TargetButton.h"
#include "HardwareTests/src/gui/TestActionButton.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/UsbPortWidget.h"
#include "HardwareTests/src/gui/UsbTestGuiFrontend.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zkq::vormish;
using Common::Platform::UsbPort;

namespace {

using HardwareTestsSupport::resultOf;
using HardwareTestsSupport::stateOf;

// Compares lower legends alone, so a character printed as the upper legend is not found this way.
// The first match in the order of keys() wins, and a legend missing from the layout gives nullptr.
KeyWidget* keyWithLegend(const KeyboardWidget* keyboard, const QString& legend)
{
    for (KeyWidget* key : keyboard->keys())
        if (key->lower().legend == legend)
            return key;
    return nullptr;
}

// A window with a shortcut of its own and a mnemonic button, as the host has, holding the
// keyboard test's scene.
class KeyboardFrontendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestIcons::registerResources();
        window.resize(1280, 800);
        auto* layout = new QVBoxLayout(&window);
        mnemonic = new QPushButton(QStringLiteral("&Configure"), &window);
        layout->addWidget(mnemonic);
        layout->addWidget(frontend->scene());
        shortcut = new QAction(&window);
        shortcut->setShortcut(QKeySequence(Qt::Key_F5));
        window.addAction(shortcut);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Qt matches window shortcuts against the active window, so without this F5 and the
        // scene's Ctrl+Shift keys could go unanswered.
        QApplication::setActiveWindow(&window);
    }
    // Brings the keyboard test to its listening state the way the operator does, through the Start
    // button. The assertion returns from this helper alone; the calling test would carry on after
    // a failure.
    void listen()
    {
        // The start is forced, because an unforced one ends at once when no keyboard has been
        // detected in this process.
        test.start(true);
        frontend->startButton()->button()->click();
        ASSERT_EQ(frontend->view(), KeyboardTestFrontend::OperatorView::Listening);
    }
    // A key as the window system delivers it: to the window, to reach the focus widget.
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&window, key, modifiers);
    }

    // Members are built from top to bottom and destroyed in reverse: the front end takes the
    // host's address and the settings, the test takes the front end, and the spy watches the test.
    // Reordering them would hand out pointers to objects not yet built.
    RecordingHost host;
    QMap<QString, QVariant> settings;
    QWidget window;
    QPushButton* mnemonic = nullptr;
    QAction* shortcut = nullptr;
    KeyboardTestGuiFrontend* frontend = new KeyboardTestGuiFrontend(&host, settings);
    KeyboardTest test { frontend, settings };
    QSignalSpy finished { &test, &ITest::finished };
};

TEST_F(KeyboardFrontendTest, ViewsAndTheFullUsLayoutByDefault)
{
    KeyboardWidget* keyboard = frontend->keyboard();
    EXPECT_EQ(keyboard->formFactor(), KeyboardWidget::FullSize);
    EXPECT_EQ(keyboard->language(), 0);
    EXPECT_NE(keyboard->numPad(), nullptr);
    test.start(true);
    TestScene* scene = frontend->scene();
    EXPECT_EQ(host.shown, scene);
    EXPECT_EQ(scene->instructionsLabel()->text(), "Press 'Start' when you are ready to test the keyboard");
    EXPECT_EQ(scene->visibleActionButtons(),
              (QList<TestActionButton*> { scene->skipButton(), frontend->startButton() }));
    EXPECT_EQ(frontend->startButton()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space));
    EXPECT_EQ(stateOf(keyWithLegend(keyboard, "A")), "disabled");
    EXPECT_FALSE(frontend->isCapturing());

    frontend->startButton()->button()->click();
    EXPECT_EQ(scene->instructionsLabel()->text(),
              "Press each key on the keyboard, ensuring that the keystroke is detected");
    EXPECT_EQ(scene->visibleActionButtons(),
              (QList<TestActionButton*> { scene->skipButton(), scene->failButton(), scene->passButton() }));
    EXPECT_TRUE(frontend->isCapturing());
    EXPECT_EQ(stateOf(keyWithLegend(keyboard, "A")), "untested");
    EXPECT_FALSE(keyboard->formFactorChoice()->isVisibleTo(keyboard));
}

// While it listens, the window's shortcut and the button's mnemonic do nothing: their keys
// light up instead; the scene's own shortcuts still end the test.
TEST_F(KeyboardFrontendTest, CaptureTakesShortcutsAndMnemonics)
{
    QSignalSpy triggered(shortcut, &QAction::triggered);
    QSignalSpy clicked(mnemonic, &QPushButton::clicked);
    // Before listening the host's shortcut works.
    type(Qt::Key_F5);
    // Serves as the control: the count of 1 proves that the shortcut works, so the same count
    // after the second F5 shows that the capture swallowed the key.
    EXPECT_EQ(triggered.count(), 1);
    listen();
    KeyboardWidget* keyboard = frontend->keyboard();
    type(Qt::Key_F5);
    type(Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(stateOf(keyWithLegend(keyboard, "F5")), "tested");
    EXPECT_EQ(stateOf(keyWithLegend(keyboard, "C")), "tested");

    // Ctrl+Shift+Space reaches the hidden Start only to be logged.
    LogCapture log;
    // Start has been hidden since listening began, yet its shortcut still gets through. The click
    // is logged and changes nothing else: the test goes on listening and does not finish.
    type(Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(log.Contains("Start clicked during an invalid view: "));
    EXPECT_EQ(test.state(), KeyboardTest::State::ListeningForKeyStrokes);
    EXPECT_EQ(finished.count(), 0);
}

TEST_F(KeyboardFrontendTest, SceneShortcutsEndTheTest)
{
    struct Case {
        Qt::Key key;
        ITest::TestResult result;
    };
    const Case cases[] = { { Qt::Key_P, ITest::Pass }, { Qt::Key_F, ITest::Fail }, { Qt::Key_Return, ITest::Skipped } };
    for (const Case& c : cases) {
        auto* runFrontend = new KeyboardTestGuiFrontend(&host, settings);
        window.layout()->addWidget(runFrontend->scene());
        KeyboardTest run(runFrontend, settings);
        QSignalSpy runFinished(&run, &ITest::finished);
        run.start(true);
        runFrontend->startButton()->button()->click();
        type(c.key, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_EQ(runFinished.count(), 1) << c.key;
        EXPECT_EQ(resultOf(runFinished), c.result);
        // The capture has to end with the run, or the keys of the next case and the window's
        // shortcuts would still be taken by a finished test.
        EXPECT_FALSE(runFrontend->isCapturing());
        EXPECT_FALSE(runFrontend->scene()->isVisible());
    }
    EXPECT_EQ(finished.count(), 0);
}

TEST_F(KeyboardFrontendTest, SkipBeforeListeningCapturesNothing)
{
    test.start(true);
    type(Qt::Key_F5);
    frontend->scene()->skipButton()->button()->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(resultOf(finished), ITest::Skipped);
    EXPECT_EQ(stateOf(keyWithLegend(frontend->keyboard(), "F5")), "disabled");
}

TEST_F(KeyboardFrontendTest, SettingsChooseTheLayout)
{
    const QMap<QString, QVariant> german { { "keyboard.formfactor", "compact" }, { "keyboard.language", "de" } };
    // The constructor alone applies the settings, so this front end needs neither an engine nor a
    // start. The words compact and de give the layout without a keypad and language index 2, whose
    // main block has a key for Ä.
    KeyboardTestGuiFrontend other(&host, german);
    EXPECT_EQ(other.keyboard()->formFactor(), KeyboardWidget::Compact);
    EXPECT_EQ(other.keyboard()->language(), 2);
    EXPECT_EQ(other.keyboard()->numPad(), nullptr);
    EXPECT_NE(keyWithLegend(other.keyboard(), QString::fromUtf8("Ä")), nullptr);
}

// The mouse test's targets and picture.
class MouseFrontendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestIcons::registerResources();
        frontend->scene()->resize(1000, 700);
        test.start(false);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frontend->scene()));
    }
    // Index 0 is the wheel, 1 the left and 2 the right button, the order in which the cases below
    // list their expected pictures.
    MouseButtonWidget* picture(int index) const { return frontend->mouse()->buttons().at(index); }

    RecordingHost host;
    QMap<QString, QVariant> settings;
    MouseTestGuiFrontend* frontend = new MouseTestGuiFrontend(&host);
    MouseTest test { frontend, settings };
    QSignalSpy finished { &test, &ITest::finished };
};

TEST_F(MouseFrontendTest, ClicksLightTargetsAndPicture)
{
    struct Case {
        const char* name;
        bool onTarget;
        Qt::MouseButton button;
        bool target;
        QList<bool> pictures; // wheel, left, right
    };
    // A release lights a picture when it reaches the scene. On the target the left release is
    // consumed by the button, so no picture lights; right and middle are ignored there and travel
    // on to the parent, so a right click lights both the target and the right picture.
    const Case cases[] = {
        { "right on a target", true, Qt::RightButton, true, { false, false, true } },
        // The target ignores the middle release as it does the right one: it reaches the picture.
        { "middle on a target", true, Qt::MiddleButton, false, { true, false, false } },
        { "left on a target", true, Qt::LeftButton, true, { false, false, false } },
        { "left on the scene", false, Qt::LeftButton, false, { false, true, false } },
        { "middle on the scene", false, Qt::MiddleButton, false, { true, false, false } },
    };
    TestScene* scene = frontend->scene();
    EXPECT_EQ(scene->instructionsLabel()->text(),
              "Interact with each button on the mouse and click the two red targets");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Showing the prompt again puts out the lights of the case before. Without it the right
        // picture lit in the first case would still be on in the second, which expects the wheel
        // alone.
        frontend->show(MouseTestFrontend::OperatorView::TestPrompt);
        TargetButton* target = frontend->targetOne();
        QSignalSpy pressed(target, &QPushButton::pressed);
        if (c.onTarget)
            QTest::mouseClick(target, c.button, {}, target->rect().center());
        else
            QTest::mouseClick(scene, c.button, {}, QPoint(5, scene->height() / 2));
        EXPECT_EQ(pressed.count() > 0, c.target);
        if (c.onTarget && c.button == Qt::LeftButton) {
            // QPushButton emits pressed by itself for the left button only, so the signal after a
            // right click comes from the target's own handling. A left click gets both, and a
            // receiver must bear being called twice for one click.
            EXPECT_EQ(pressed.count(), 2);
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(picture(i)->isActive(), c.pictures[i]) << i;
        EXPECT_FALSE(frontend->targetTwo()->icon().cacheKey() == frontend->activeIcon().cacheKey());
    }
}

TEST_F(MouseFrontendTest, PassBeforeAnyUse)
{
    frontend->scene()->passButton()->button()->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(resultOf(finished), ITest::Pass);
    EXPECT_FALSE(frontend->scene()->isVisible());
}

TEST(MouseWidgetTest, ButtonsLightOnceAndResetTogether)
{
    TestIcons::registerResources();
    MouseWidget mouse;
    const auto release = [&](Qt::MouseButton button) {
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), button, Qt::NoButton,
                          Qt::NoModifier);
        mouse.onMouseEvent(&event);
    };
    MouseButtonWidget* wheel = mouse.buttons().at(0);
    MouseButtonWidget* left = mouse.buttons().at(1);
    MouseButtonWidget* right = mouse.buttons().at(2);
    release(Qt::LeftButton);
    EXPECT_TRUE(left->isActive());
    const qint64 lit = left->picture()->pixmap().cacheKey();
    release(Qt::LeftButton);
    EXPECT_EQ(left->picture()->pixmap().cacheKey(), lit);
    release(Qt::BackButton);
    release(Qt::ForwardButton);
    EXPECT_FALSE(wheel->isActive());
    EXPECT_FALSE(right->isActive());
    release(Qt::MiddleButton);
    release(Qt::RightButton);
    EXPECT_TRUE(wheel->isActive() && right->isActive());
    mouse.resetButtons();
    for (MouseButtonWidget* button : mouse.buttons())
        EXPECT_FALSE(button->isActive());
    EXPECT_EQ(left->picture()->pixmap().cacheKey(), left->inactivePixmap().cacheKey());

    // The right key is the left one mirrored, in both states; the pictures are the drawn
    // ones, red and green.
    for (const auto& [leftPixmap, rightPixmap] : { std::pair { left->activePixmap(), right->activePixmap() },
                                                   std::pair { left->inactivePixmap(), right->inactivePixmap() } }) {
        // Checked before the comparison because two null pixmaps would give equal images and the
        // mirror test would pass with nothing loaded.
        ASSERT_FALSE(leftPixmap.isNull());
        EXPECT_EQ(rightPixmap.toImage(), leftPixmap.toImage().mirrored(true, false));
    }
    const QImage inactive = left->inactivePixmap().toImage();
    EXPECT_EQ(inactive.pixelColor(inactive.width() / 2, inactive.height() / 2), QColor(0xE6, 0x00, 0x06));
    const QImage active = left->activePixmap().toImage();
    EXPECT_EQ(active.pixelColor(active.width() / 2, active.height() / 2), QColor(0x00, 0xA5, 0x25));
}

TEST(MouseWidgetTest, ArrowFollowsTheWheel)
{
    TestIcons::registerResources();
    MouseWidget mouse;
    // isVisible is true only for a widget whose parents are shown too, so without this the arrow
    // checks would fail whatever the wheel did.
    mouse.show();
    // The wheel's travel goes in as the angle delta, with the pixel delta left null; 120 is one
    // notch of an ordinary wheel and a positive y means up.
    const auto turn = [&](QPoint delta) {
        QWheelEvent event(QPointF(1, 1), QPointF(1, 1), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        mouse.onWheelEvent(&event);
    };
    turn({ 0, 120 });
    EXPECT_TRUE(mouse.upArrow()->isVisible());
    EXPECT_FALSE(mouse.downArrow()->isVisible());
    turn({ 0, -120 });
    EXPECT_FALSE(mouse.upArrow()->isVisible());
    EXPECT_TRUE(mouse.downArrow()->isVisible());
    // Horizontal only: down.
    turn({ 120, 0 });
    EXPECT_TRUE(mouse.downArrow()->isVisible());
    // Each turn restarts the arrow's time: turns 500 ms apart keep it shown until 750 ms
    // after the last.
    EXPECT_EQ(mouse.arrowTimer()->interval(), 750);
    EXPECT_TRUE(mouse.arrowTimer()->isSingleShot());
    QSignalSpy timeout(mouse.arrowTimer(), &QTimer::timeout);
    // Three turns, the second and third sent once at most 250 of the 750 ms remain. In the first
    // round the horizontal turn has left the down arrow showing, so the up arrow is excused there
    // and must be visible from the second round on.
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            ASSERT_TRUE(WaitUntil([&] {
                return mouse.arrowTimer()->remainingTime() <= 250;
            }));
        }
        EXPECT_TRUE(mouse.upArrow()->isVisible() || i == 0) << i;
        turn({ 0, 120 });
        EXPECT_TRUE(mouse.upArrow()->isVisible());
    }
    // remainingTime is -1 once a timer has stopped, which would satisfy the waits above as well; a
    // count of 0 proves that the timer was still running at each turn.
    EXPECT_EQ(timeout.count(), 0);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(WaitUntil([&] {
        return !mouse.upArrow()->isVisible();
    }));
    // The bound lies under 750 because Qt's coarse timers may fire up to 5 percent early, here
    // after about 712 ms. Had the last turn not restarted the timer, at most 250 ms would have
    // been left and this would fail.
    EXPECT_GE(clock.elapsed(), 700);
    EXPECT_EQ(timeout.count(), 1);
    // Hidden, the arrows keep their room.
    EXPECT_TRUE(mouse.upArrow()->sizePolicy().retainSizeWhenHidden());
}

TEST(UsbPortWidgetTest, RowsShowPortAndDevice)
{
    TestIcons::registerResources();
    struct Case {
        const char* vendor;
        const char* product;
        bool attached;
        int standard;
        const char* device;
        const char* icon;
        const char* standardName;
    };
    // Vendor and product are joined without a space, and when either is set the text ignores the
    // attached flag: Acme with nothing attached shows Acme beside the missing icon. With both
    // empty, the flag picks between Attached and No Device Detected. The icon follows the flag
    // alone, and standards outside 1 to 4 read Unknown.
    const Case cases[] = {
        { "", "", false, 3, "No Device Detected", TestIcons::UsbMissing, "USB 3" },
        { "", "", true, 2, "Attached", TestIcons::UsbAttached, "USB 2" },
        { "Acme", "Stick", true, 1, "AcmeStick", TestIcons::UsbAttached, "USB 1" },
        { "", "Stick", true, 4, "Stick", TestIcons::UsbAttached, "USB 4" },
        { "Acme", "", false, 0, "Acme", TestIcons::UsbMissing, "Unknown" },
        { "<b>Acme</b>", "", true, 7, "<b>Acme</b>", TestIcons::UsbAttached, "Unknown" },
    };
    // One row takes all cases in turn, so leftovers from the previous port would show up. It
    // starts as 0101 and every update says 0203, which proves that the port label is rewritten
    // too.
    UsbPort first;
    first.portId = "0101";
    UsbPortWidget row(first);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        UsbPort port;
        port.portId = "0203";
        port.vendor = QString::fromLatin1(c.vendor);
        port.product = QString::fromLatin1(c.product);
        port.attached = c.attached;
        port.standard = c.standard;
        row.updatePort(port);
        EXPECT_EQ(row.portIdLabel()->text(), "0203");
        EXPECT_EQ(row.standardLabel()->text(), c.standardName);
        EXPECT_EQ(row.deviceLabel()->text(), c.device);
        // A product text with markup stays text.
        EXPECT_EQ(row.deviceLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(row.picture()->size(), QSize(64, 64));
        EXPECT_EQ(row.picture()->pixmap().toImage(), loadIcon(c.icon, QSize(64, 64)).toImage());
    }
}

// The port list: rows in the order reported, each followed by its spacing, the stretch
// last; updates reach known rows only.
TEST(UsbFrontendTest, RowsFollowThePorts)
{
    TestIcons::registerResources();
    RecordingHost host;
    UsbTestGuiFrontend frontend(&host);
    frontend.show(UsbTestFrontend::OperatorView::WaitingForStart);
    EXPECT_TRUE(frontend.scene()->instructionsLabel()->text().startsWith(
        "Before beginning the test, please remove all USB devices attached\nto the machine."));
    EXPECT_EQ(frontend.portList()->count(), 0);
    UsbPort first;
    first.portId = "0101";
    first.standard = 3;
    UsbPort second;
    second.portId = "0102";
    frontend.onPortInfoAdded(first);
    frontend.onPortInfoAdded(second);
    QVBoxLayout* list = frontend.portList();
    // Two rows with a spacer after each, then one stretch: 2 + 2 + 1 = 5. The list was empty
    // before the first port, so the stretch arrives with the rows and a further row has to go in
    // ahead of it.
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(list->itemAt(0)->widget(), frontend.ports().value("0101"));
    EXPECT_EQ(list->itemAt(1)->spacerItem()->sizeHint().height(), 10);
    EXPECT_EQ(list->itemAt(2)->widget(), frontend.ports().value("0102"));
    EXPECT_EQ(list->itemAt(3)->spacerItem()->sizeHint().height(), 10);
    EXPECT_TRUE(list->itemAt(4)->spacerItem()->expandingDirections() & Qt::Vertical);
    EXPECT_EQ(frontend.ports().value("0101")->minimumWidth(), 240);

    UsbPort unknown;
    unknown.portId = "0909";
    unknown.attached = true;
    frontend.onPortInfoUpdated(unknown);
    EXPECT_EQ(frontend.ports().size(), 2);
    first.attached = true;
    frontend.onPortInfoUpdated(first);
    EXPECT_EQ(frontend.ports().value("0101")->deviceLabel()->text(), "Attached");

    frontend.onAbort();
    EXPECT_TRUE(frontend.ports().isEmpty());
    EXPECT_EQ(list->count(), 2);
}

TEST(UsbFrontendTest, SkipBeforeTheListener)
{
    TestIcons::registerResources();
    RecordingHost host;
    QMap<QString, QVariant> settings;
    auto* frontend = new UsbTestGuiFrontend(&host);
    UsbTest test(frontend, settings);
    QSignalSpy finished(&test, &ITest::finished);
    test.start(true);
    EXPECT_EQ(frontend->scene()->visibleActionButtons(),
              (QList<TestActionButton*> { frontend->scene()->skipButton(), frontend->startButton() }));
    frontend->scene()->skipButton()->button()->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(resultOf(finished), ITest::Skipped);
    // The listener starts when the operator confirms, so a skip before that ends the test with no
    // scan begun and no rows.
    EXPECT_FALSE(test.isListening());
    EXPECT_TRUE(frontend->ports().isEmpty());
}

} // namespace
