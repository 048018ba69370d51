/*
 * Checks the engines of the keyboard, mouse and USB tests without a GUI. A fake front end stands
 * in for the operator: act() hands an event to the engine, and the views the engine asks for are
 * recorded in order, so a run is judged by that list, the finished result and the details. The USB
 * tests add a background listener that scans a JSON file of a test machine; they rewrite the file
 * and wait for the front end or the details to change. That listener starts with the operator's
 * confirmation, so the file has to be in place before.
 */
#include "FakeFrontends.h"
#include "HardwareTestsSupport.h"

#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/core/KeyboardTest.h"
#include "HardwareTests/src/core/MouseTest.h"
#include "HardwareTests/src/core/UsbStandard.h"
#include "HardwareTests/src/core/UsbTest.h"
#include "support/LogCapture.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zkq::vormish;
using Common::Platform::UsbPort;

namespace {

using KeyboardFrontend = FakeFrontend<KeyboardTestFrontend>;
using MouseFrontend = FakeFrontend<MouseTestFrontend>;
using KeyEvent = KeyboardTestFrontend::TestEvent;
using KeyView = KeyboardTestFrontend::OperatorView;
using MouseEvent = MouseTestFrontend::TestEvent;
using UsbEvent = UsbTestFrontend::TestEvent;
using UsbView = UsbTestFrontend::OperatorView;

// Keeps a copy of each announced and each updated port in the order of arrival, so a test can wait
// for a list to grow instead of for a fixed time.
class FakeUsbFrontend : public FakeFrontend<UsbTestFrontend> {
public:
    void onPortInfoAdded(UsbPort port) override { added.append(port); }
    void onPortInfoUpdated(UsbPort port) override { updated.append(port); }
    QList<UsbPort> added;
    QList<UsbPort> updated;
};

using HardwareTestsSupport::resultOf;

// The view enums differ from front end to front end while the fake records plain ints; this
// converts one to the other so that a whole sequence can be compared at once.
template <class View>
QList<int> views(std::initializer_list<View> list)
{
    QList<int> out;
    for (View view : list)
        out.append(int(view));
    return out;
}

TEST(InputTestEnginesTest, KeyboardRuns)
{
    struct Case {
        const char* name;
        QList<KeyEvent> events;
        ITest::TestResult result;
        QList<int> views;
        // False for a run that the operator does not confirm; the loop then checks, just before
        // the skip, that no start time was set.
        bool started;
    };
    const Case cases[] = {
        { "pass",
          { KeyEvent::OperatorConfirmsAttention, KeyEvent::OperatorChoosesToPass },
          ITest::Pass,
          views({ KeyView::RequestOperatorAttention, KeyView::Listening, KeyView::Hidden }),
          true },
        { "fail",
          { KeyEvent::OperatorConfirmsAttention, KeyEvent::OperatorChoosesToFail },
          ITest::Fail,
          views({ KeyView::RequestOperatorAttention, KeyView::Listening, KeyView::Hidden }),
          true },
        // Pass before the operator is ready is ignored, and nothing was timed yet.
        { "pass while waiting, then skip",
          { KeyEvent::OperatorChoosesToPass, KeyEvent::OperatorSkipsTest },
          ITest::Skipped,
          views({ KeyView::RequestOperatorAttention, KeyView::Hidden }),
          false },
    };
    QMap<QString, QVariant> settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* frontend = new KeyboardFrontend;
        KeyboardTest test(frontend, settings);
        QSignalSpy finished(&test, &ITest::finished);
        test.start(true);
        EXPECT_TRUE(test.isRunning());
        for (KeyEvent event : c.events) {
            if (!c.started && event == KeyEvent::OperatorSkipsTest) {
                // The start time is taken when the operator confirms, not in start(), and the
                // ignored Pass must not have set it or changed the state. The end time is set even
                // for this skipped run.
                EXPECT_TRUE(test.details().value("start_time").isEmpty());
                EXPECT_EQ(test.state(), KeyboardTest::State::WaitingForAttention);
            }
            frontend->act(event);
        }
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(resultOf(finished), c.result);
        EXPECT_EQ(frontend->views, c.views);
        EXPECT_FALSE(test.isRunning());
        EXPECT_FALSE(test.details().value("end_time").isEmpty());
    }
}

TEST(InputTestEnginesTest, SkipBeforeTheStart)
{
    QMap<QString, QVariant> settings;
    auto* keyboardFrontend = new KeyboardFrontend;
    KeyboardTest keyboard(keyboardFrontend, settings);
    QSignalSpy keyboardFinished(&keyboard, &ITest::finished);
    // Sent without any start(): the keyboard and USB tests still finish as skipped, while the
    // mouse test below refuses the same event and emits nothing.
    keyboardFrontend->act(KeyEvent::OperatorSkipsTest);
    ASSERT_EQ(keyboardFinished.count(), 1);
    EXPECT_EQ(resultOf(keyboardFinished), ITest::Skipped);

    auto* usbFrontend = new FakeUsbFrontend;
    UsbTest usb(usbFrontend, settings);
    QSignalSpy usbFinished(&usb, &ITest::finished);
    usbFrontend->act(UsbEvent::OperatorSkipsTest);
    ASSERT_EQ(usbFinished.count(), 1);
    EXPECT_EQ(resultOf(usbFinished), ITest::Skipped);
    EXPECT_FALSE(usb.isListening());

    // The mouse test knows no skip before it runs.
    LogCapture log;
    auto* mouseFrontend = new MouseFrontend;
    MouseTest mouse(mouseFrontend, settings);
    QSignalSpy mouseFinished(&mouse, &ITest::finished);
    mouseFrontend->act(MouseEvent::Skip);
    EXPECT_EQ(mouseFinished.count(), 0);
    EXPECT_EQ(mouse.state(), MouseTest::State::NotRunning);
    EXPECT_TRUE(log.Contains("Invalid action in state"));
}

TEST(InputTestEnginesTest, MouseRuns)
{
    struct Case {
        MouseEvent event;
        ITest::TestResult result;
    };
    const Case cases[] = { { MouseEvent::Pass, ITest::Pass },
                           { MouseEvent::Fail, ITest::Fail },
                           { MouseEvent::Skip, ITest::Skipped } };
    QMap<QString, QVariant> settings;
    for (const Case& c : cases) {
        auto* frontend = new MouseFrontend;
        MouseTest test(frontend, settings);
        QSignalSpy finished(&test, &ITest::finished);
        test.start(false);
        // Set by start() itself, as the mouse test has no step in which the operator confirms.
        EXPECT_FALSE(test.details().value("start_time").isEmpty());
        EXPECT_EQ(test.state(), MouseTest::State::Running);
        frontend->act(c.event);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(resultOf(finished), c.result);
        EXPECT_EQ(frontend->views,
                  views({ MouseTestFrontend::OperatorView::TestPrompt, MouseTestFrontend::OperatorView::Hidden }));
    }
}

// Before any detection the keyboard counts as missing: an unforced start ends at once,
// a forced one runs.
TEST(InputTestEnginesTest, KeyboardSupport)
{
    // The detected features belong to one instance for the whole process, so a detection by an
    // earlier test could make the unforced start run normally instead of ending.
    if (HardwareFeatures::instance().supports(HardwareFeatures::Keyboard))
        GTEST_SKIP() << "the features were detected earlier in this process";
    // The default action decides the result of an unsupported test: fail gives Fail, together with
    // the note.
    QMap<QString, QVariant> settings { { "default.action", "fail" } };
    auto* frontend = new KeyboardFrontend;
    KeyboardTest test(frontend, settings);
    QSignalSpy finished(&test, &ITest::finished);
    test.start(false);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(resultOf(finished), ITest::Fail);
    EXPECT_EQ(test.notes(), (QList<QPair<QString, QString>> { { "Note", "Test not supported on this device" } }));

    auto* forcedFrontend = new KeyboardFrontend;
    KeyboardTest forced(forcedFrontend, settings);
    forced.start(true);
    EXPECT_EQ(forced.state(), KeyboardTest::State::WaitingForAttention);
    EXPECT_EQ(forcedFrontend->views, views({ KeyView::RequestOperatorAttention }));
}

TEST(InputTestEnginesTest, StandardNamesAndSpeeds)
{
    struct Case {
        int standard;
        const char* name;
        std::uint32_t speed;
    };
    // Speeds are in Mbit/s. Standard 0 and the values outside the table share the name Unknown,
    // but 0 has speed 1 and the others, such as 7 and -1, have 0.
    const Case cases[] = { { 0, "Unknown", 1 },   { 1, "USB 1", 12 },  { 2, "USB 2", 480 }, { 3, "USB 3", 5000 },
                           { 4, "USB 4", 40000 }, { 7, "Unknown", 0 }, { -1, "Unknown", 0 } };
    for (const Case& c : cases) {
        EXPECT_EQ(usbStandardName(c.standard), c.name) << c.standard;
        EXPECT_EQ(usbStandardSpeed(c.standard), c.speed) << c.standard;
    }
}

// One port as the scan reads it. The device entry exists when something is plugged in and is
// missing otherwise; it carries no vendor or product, which is why both are empty in the expected
// detail.
QJsonObject port(int number, int usb, bool plugged)
{
    QJsonObject entry { { "port", number }, { "userConnectable", true }, { "usb", usb } };
    if (plugged)
        entry.insert("device", QJsonObject { { "speed", usb == 3 ? "super" : "high" } });
    return entry;
}

class UsbTestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hubs(false, false);
        test.setListenerPause(std::chrono::milliseconds(20));
    }
    // Rewritten in one step, so a scan never reads half a file.
    void hubs(bool first, bool second)
    {
        // One hub with port 1 as USB 3 and port 2 as USB 2; port 1 of it appears to the front end
        // as port ID 0101.
        const QJsonObject hub { { "devInst", 1 }, { "ports", QJsonArray { port(1, 3, first), port(2, 2, second) } } };
        QSaveFile file(machine.Path(QStringLiteral("usb.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject { { "hubs", QJsonArray { hub } } }).toJson());
        ASSERT_TRUE(file.commit());
    }
    void begin()
    {
        test.start(true);
        frontend->act(UsbEvent::OperatorConfirmsStart);
        ASSERT_TRUE(test.isListening());
    }

    // Declared before the test, so it is destroyed after it and the scanned file outlives the
    // engine that reads it.
    TestMachine machine;
    QMap<QString, QVariant> settings;
    FakeUsbFrontend* frontend = new FakeUsbFrontend;
    UsbTest test { frontend, settings };
    QSignalSpy details { &test, &ITest::detailAdded };
    QSignalSpy finished { &test, &ITest::finished };
};

// Each port the listener announces is one detail, a port with nothing on it included;
// a device in a known port shows in the front end only.
TEST_F(UsbTestTest, PortsBecomeDetails)
{
    begin();
    EXPECT_EQ(frontend->views, views({ UsbView::WaitingForStart, UsbView::WaitingForInput }));
    EXPECT_FALSE(test.details().value("start_time").isEmpty());
    hubs(true, false);
    ASSERT_TRUE(WaitUntil([&] {
        return frontend->added.size() == 1;
    }));
    ASSERT_EQ(details.count(), 1);
    const QMap<QString, QString> detail {
        { "type", "USB 3" }, { "speed", "5000" }, { "vendor", "" }, { "product", "" }
    };
    EXPECT_EQ((details.at(0).at(0).value<QMap<QString, QString>>()), detail);
    EXPECT_EQ(frontend->added.front().portId, "0101");

    // Unplugged and plugged again: updates only.
    hubs(false, true);
    ASSERT_TRUE(WaitUntil([&] {
        return frontend->added.size() == 2;
    }));
    EXPECT_EQ((details.at(1).at(0).value<QMap<QString, QString>>().value("speed")), "480");
    // Remembers how many updates came before the change, so the wait looks at newer ones alone. It
    // also asks for attached, because the update that reports port 1 unplugged may arrive late and
    // must not end the wait.
    const qsizetype unplugged = frontend->updated.size();
    hubs(true, false);
    ASSERT_TRUE(WaitUntil([&] {
        for (qsizetype i = unplugged; i < frontend->updated.size(); ++i)
            if (frontend->updated.at(i).portId == "0101" && frontend->updated.at(i).attached)
                return true;
        return false;
    }));
    EXPECT_EQ(details.count(), 2);

    frontend->act(UsbEvent::OperatorPassesTest);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(resultOf(finished), ITest::Pass);
    EXPECT_EQ(frontend->views.back(), int(UsbView::Hidden));
    // The whole details map last, after the ports.
    EXPECT_EQ(details.count(), 3);
    EXPECT_TRUE((details.at(2).at(0).value<QMap<QString, QString>>().contains("end_time")));
    // After a pass the listener may still be running for a moment, so its end is waited for;
    // abort(), by contrast, returns with the thread gone.
    ASSERT_TRUE(WaitUntil([&] {
        return !test.isListening();
    }));
}

TEST_F(UsbTestTest, PassWhileWaitingIsIgnored)
{
    LogCapture log;
    test.start(true);
    frontend->act(UsbEvent::OperatorPassesTest);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(test.state(), UsbTest::State::Waiting);
    EXPECT_FALSE(test.isListening());
    EXPECT_TRUE(log.Contains("Invalid action in state"));
}

// The listener sleeps a whole second between scans; an abort still returns once its
// thread has ended, well within that second.
TEST_F(UsbTestTest, AbortWhileTheListenerSleeps)
{
    test.setListenerPause(std::chrono::milliseconds(1000));
    // Plugged in before the start, so the first scan already finds it. The detail then shows that
    // this scan has reported and that the listener's one-second pause comes next, which is when
    // the abort is to arrive.
    hubs(true, false);
    begin();
    ASSERT_TRUE(WaitUntil([&] {
        return details.count() == 1;
    }));
    QSignalSpy aborted(&test, &ITest::aborted);
    QElapsedTimer timer;
    timer.start();
    test.abort();
    EXPECT_LT(timer.elapsed(), 1000);
    // Checked without a wait: abort() has to return with the listener stopped. It also emits
    // aborted and not finished, and puts the engine back to NotRunning.
    EXPECT_FALSE(test.isListening());
    EXPECT_EQ(aborted.count(), 1);
    EXPECT_EQ(frontend->aborts, 1);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(test.state(), UsbTest::State::NotRunning);
}

} // namespace
