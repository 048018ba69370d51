#include "RecordingHost.h"

#include "HardwareTests/src/gui/EthernetTestGuiFrontend.h"
#include "HardwareTests/src/gui/MemoryStressTestGuiFrontend.h"
#include "HardwareTests/src/gui/ProcessorStressTestGuiFrontend.h"
#include "HardwareTests/src/gui/TestActionButton.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "support/LogCapture.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <gtest/gtest.h>

using namespace zkq::vormish;

namespace {

TEST(StressFrontendsTest, TimeRemainingAsTimeOfDay)
{
    struct Case {
        int seconds;
        const char* text;
    };
    const Case cases[] = {
        { 1200, "Time Remaining: 00:20:00" },  { 0, "Time Remaining: 00:00:00" }, { 60, "Time Remaining: 00:01:00" },
        { 86399, "Time Remaining: 23:59:59" }, { 86400, "Time Remaining: " },     { 200000, "Time Remaining: " },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProcessorStressTestGuiFrontend::timeText(c.seconds), c.text) << c.seconds;
        EXPECT_EQ(MemoryStressTestGuiFrontend::timeText(c.seconds), c.text) << c.seconds;
    }
    RecordingHost host;
    ProcessorStressTestGuiFrontend frontend(&host);
    EXPECT_TRUE(frontend.timeLabel()->text().isEmpty());
    frontend.onProgressUpdate(1200);
    EXPECT_EQ(frontend.timeLabel()->text(), "Time Remaining: 00:20:00");
}

// Showing the running view fills the scene, offers only Skip and hands the scene to
// the host; Skip then asks the engine to skip.
template <class Frontend>
void checkRunningView(const QString& instructions, bool timeLabel)
{
    TestIcons::registerResources();
    RecordingHost host;
    Frontend frontend(&host);
    QSignalSpy actions(&frontend, &Frontend::operatorAction);
    frontend.show(Frontend::TestRunning);
    TestScene* scene = frontend.scene();
    EXPECT_EQ(host.shown, scene);
    EXPECT_TRUE(scene->isVisible());
    EXPECT_EQ(scene->instructionsLabel()->text(), instructions);
    EXPECT_EQ(scene->visibleActionButtons(), QList<TestActionButton*> { scene->skipButton() });
    ASSERT_NE(scene->image(), nullptr);
    EXPECT_TRUE(scene->image()->renderer()->isValid());
    if constexpr (requires { frontend.timeLabel(); }) {
        EXPECT_EQ(frontend.timeLabel()->parentWidget() != nullptr, timeLabel);
    }
    frontend.show(Frontend::TestRunning); // a second show keeps one time label
    scene->skipButton()->button()->click();
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(0).template value<typename Frontend::TestEvent>(), Frontend::OperatorSkipsTest);

    frontend.show(Frontend::Hidden);
    EXPECT_FALSE(scene->isVisible());
    LogCapture log;
    scene->skipButton()->button()->click();
    EXPECT_EQ(actions.count(), 1);
    EXPECT_TRUE(log.Contains("Skip clicked during an invalid view"));
}

TEST(StressFrontendsTest, ProcessorRunningView)
{
    checkRunningView<ProcessorStressTestGuiFrontend>("Standby while the CPU is put under stress...", true);
}

TEST(StressFrontendsTest, MemoryRunningView)
{
    checkRunningView<MemoryStressTestGuiFrontend>("Standby while the system memory is put under stress...", true);
}

TEST(StressFrontendsTest, EthernetRunningView)
{
    checkRunningView<EthernetTestGuiFrontend>("Standby while we send a PING test using the connected ethernet port...",
                                              false);
}

TEST(StressFrontendsTest, AbortHidesTheScene)
{
    RecordingHost host;
    ProcessorStressTestGuiFrontend frontend(&host);
    frontend.show(ProcessorStressTestFrontend::TestRunning);
    frontend.onAbort();
    EXPECT_FALSE(frontend.scene()->isVisible());
}

} // namespace
