#include "DisplayTestsFixture.h"

#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/gui/ExternalDisplayTest.h"
#include "HardwareTests/src/gui/TestIcons.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zkq::vormish;
using namespace DisplayTests;

namespace {

class ExternalDisplayTestTest : public ::testing::Test {
protected:
    void TearDown() override { deleteScheduled(); }

    // The screens of the X server, as the application saw them plugged in and out.
    void plug(QScreen* screen) { QMetaObject::invokeMethod(&test, "screenAdded", Q_ARG(QScreen*, screen)); }
    void unplug(QScreen* screen) { QMetaObject::invokeMethod(&test, "screenRemoved", Q_ARG(QScreen*, screen)); }

    ITest::TestResult result() const
    {
        return finished.isEmpty() ? ITest::NotPerformed : finished.at(0).at(0).value<ITest::TestResult>();
    }

    RecordingHost host;
    Frontend* frontend = new Frontend(&host, TestIcons::Hdmi);
    QMap<QString, QVariant> settings;
    ExternalDisplayTest test { frontend, settings };
    QSignalSpy finished { &test, &ITest::finished };
    QSignalSpy started { &test, &ITest::started };
    TestScene* scene = frontend->scene();
};

// Tests that plug a second display in: they run on an X server with two screens, and are
// skipped where there is one, unless the run says it has two.
class TwoScreens : public ExternalDisplayTestTest {
protected:
    void SetUp() override
    {
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.size() < 2) {
            if (qEnvironmentVariableIntValue("QM_EXPECT_TWO_SCREENS"))
                FAIL() << "the X server has " << screens.size() << " screen(s)";
            GTEST_SKIP() << "needs a second screen";
        }
        first = screens.at(0);
        second = screens.at(1);
        ASSERT_FALSE(second->name().isEmpty());
    }

    QScreen* first = nullptr;
    QScreen* second = nullptr;
};

TEST_F(ExternalDisplayTestTest, AsksForADisplayAndEndsBySkipOrFail)
{
    struct Case {
        const char* name;
        TestActionButton* (TestScene::*button)() const;
        ITest::TestResult result;
    };
    for (const Case& c : { Case { "skip", &TestScene::skipButton, ITest::Skipped },
                           Case { "fail", &TestScene::failButton, ITest::Fail } }) {
        SCOPED_TRACE(c.name);
        finished.clear();
        started.clear();
        test.start(true);
        EXPECT_EQ(started.count(), 1);
        EXPECT_EQ(test.state(), ExternalDisplayTest::WaitingForScreen);
        EXPECT_EQ(scene->instructionsLabel()->text(),
                  "Please attach an external display. If you have already "
                  "attached one please try reattaching it.");
        EXPECT_TRUE(scene->failButton()->isVisibleTo(scene));
        EXPECT_TRUE(scene->skipButton()->isVisibleTo(scene));
        EXPECT_FALSE(scene->passButton()->isVisibleTo(scene));
        EXPECT_FALSE(frontend->startButton()->isVisibleTo(scene));
        click((scene->*c.button)());
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(result(), c.result);
        EXPECT_TRUE(test.notes().isEmpty());
        EXPECT_EQ(test.overlay(), nullptr);
    }
}

TEST_F(ExternalDisplayTestTest, UnsupportedReportsWithoutStarting)
{
    if (HardwareFeatures::instance().supports(HardwareFeatures::ExternalDisplay))
        GTEST_SKIP() << "the features were detected earlier in this process";
    settings.insert("default.action", "skipped");
    ExternalDisplayTest unsupported(new Frontend(&host, TestIcons::Hdmi), settings);
    QSignalSpy unsupportedStarted(&unsupported, &ITest::started);
    QSignalSpy unsupportedFinished(&unsupported, &ITest::finished);
    unsupported.start(false);
    EXPECT_EQ(unsupportedStarted.count(), 0);
    ASSERT_EQ(unsupportedFinished.count(), 1);
    EXPECT_EQ(unsupportedFinished.at(0).at(0).value<ITest::TestResult>(), ITest::Skipped);
    EXPECT_EQ(unsupported.notes(),
              (QList<QPair<QString, QString>> { { "Note", "Test not supported on this device" } }));
}

TEST_F(TwoScreens, TheCardAppearsOnThePluggedDisplayAndPasses)
{
    test.start(true);
    // The display plugged in before the test: its removal changes nothing.
    unplug(second);
    EXPECT_EQ(test.state(), ExternalDisplayTest::WaitingForScreen);
    plug(second);
    ASSERT_EQ(test.state(), ExternalDisplayTest::DisplayOverlay);
    EXPECT_EQ(test.attachedScreen(), second);
    QPointer<DisplayTestOverlay> overlay = test.overlay();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(overlay->screen(), second);
    EXPECT_EQ(overlay->geometry().topLeft(), second->geometry().topLeft());
    EXPECT_FALSE(test.details().value("start_time").isEmpty());
    EXPECT_EQ(scene->instructionsLabel()->text(),
              "Press the mouse buttons to navigate different color patterns. Check for any defects.");

    // A second display, and the removal of one that is not under test, change nothing.
    plug(first);
    unplug(first);
    EXPECT_EQ(test.state(), ExternalDisplayTest::DisplayOverlay);
    EXPECT_EQ(test.attachedScreen(), second);
    EXPECT_EQ(test.overlay(), overlay);

    leftPresses(overlay, 5);
    EXPECT_EQ(test.state(), ExternalDisplayTest::QueryResult);
    EXPECT_EQ(test.overlay(), nullptr);
    click(scene->passButton());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(result(), ITest::Pass);
    deleteScheduled();
    EXPECT_TRUE(overlay.isNull());
}

TEST_F(TwoScreens, UnpluggingTheDisplayDuringTheCardFails)
{
    test.start(true);
    plug(second);
    QPointer<DisplayTestOverlay> overlay = test.overlay();
    ASSERT_TRUE(overlay);
    unplug(second);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(result(), ITest::Fail);
    EXPECT_TRUE(test.notes().isEmpty());
    EXPECT_EQ(test.attachedScreen(), nullptr);
    deleteScheduled();
    EXPECT_TRUE(overlay.isNull());
}

} // namespace
