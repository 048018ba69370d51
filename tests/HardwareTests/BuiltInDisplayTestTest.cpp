/*
 * Takes BuiltInDisplayTest from the wait for attention over the colour card and the question to
 * the result, using the real front end on a recording host. The tests play the operator with
 * button clicks and mouse presses on the overlay, and compare the engine's state with what the
 * scene shows. The overlay is removed by deferred deletion, so a test that checks its end holds it
 * in a QPointer and calls deleteScheduled first.
 */
#include "DisplayTestsFixture.h"

#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/gui/BuiltInDisplayTest.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "support/LogCapture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zkq::vormish;
using namespace DisplayTests;

namespace {

// The members are initialized in the order they are declared, and each builds on those before it:
// the front end takes the host, the engine takes the front end and the settings, and the spy takes
// the engine. Reordering them would hand over objects that do not exist yet.
class BuiltInDisplayTestTest : public ::testing::Test {
protected:
    void TearDown() override { deleteScheduled(); }

    RecordingHost host;
    Frontend* frontend = new Frontend(&host, TestIcons::Display);
    QMap<QString, QVariant> settings;
    BuiltInDisplayTest test { frontend, settings };
    QSignalSpy finished { &test, &ITest::finished };
    TestScene* scene = frontend->scene();
};

TEST_F(BuiltInDisplayTestTest, PassesAfterTheFiveColoursOnTheFirstScreen)
{
    // None of the screens here says "Built-in": the first one is used.
    for (QScreen* screen : QGuiApplication::screens())
        ASSERT_FALSE(screen->name().contains("built-in", Qt::CaseInsensitive));
    LogCapture log;
    test.start(true);
    EXPECT_EQ(test.state(), BuiltInDisplayTest::WaitingForAttention);
    EXPECT_EQ(scene->instructionsLabel()->text(), "Press 'Start' when you are ready to begin the display test.");
    EXPECT_EQ(host.shown, scene);
    // isVisibleTo asks whether the button would show if the scene did, so these checks do not
    // depend on the host putting the scene on a screen.
    EXPECT_TRUE(frontend->startButton()->isVisibleTo(scene));
    EXPECT_TRUE(scene->skipButton()->isVisibleTo(scene));
    EXPECT_FALSE(scene->failButton()->isVisibleTo(scene));
    EXPECT_EQ(frontend->startButton()->shortcut(), QKeySequence("Ctrl+Shift+Space"));

    click(frontend->startButton());
    ASSERT_EQ(test.state(), BuiltInDisplayTest::DisplayOverlay);
    // The QPointer follows the widget itself and turns null when it is deleted, whereas
    // test.overlay() turns null as soon as the engine lets go of it.
    QPointer<DisplayTestOverlay> overlay = test.overlay();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(overlay->screen(), QGuiApplication::screens().first());
    EXPECT_TRUE(log.Contains("Using default screen, could not find built-in"));
    EXPECT_FALSE(test.details().value("start_time").isEmpty());
    EXPECT_FALSE(frontend->startButton()->isVisibleTo(scene));
    EXPECT_TRUE(scene->failButton()->isVisibleTo(scene));
    EXPECT_FALSE(scene->passButton()->isVisibleTo(scene));

    // Start sends nothing once the card is up; Pass is refused before the question.
    click(frontend->startButton());
    // click() also works on a hidden button, so the press reaches the front end, and it is the
    // check of the current view that refuses it.
    click(scene->passButton());
    EXPECT_EQ(test.state(), BuiltInDisplayTest::DisplayOverlay);
    EXPECT_TRUE(log.Contains("Start clicked during an invalid view"));
    EXPECT_TRUE(log.Contains("Pass clicked during an invalid view"));

    // Four presses lead from red to white, and the fifth, on white, completes the card and brings
    // up the question.
    leftPresses(overlay, 4);
    EXPECT_EQ(test.state(), BuiltInDisplayTest::DisplayOverlay);
    leftPresses(overlay, 1);
    EXPECT_EQ(test.state(), BuiltInDisplayTest::QueryResult);
    EXPECT_EQ(test.overlay(), nullptr);
    // The engine has given up the overlay, but the widget exists until its deferred deletion is
    // delivered.
    deleteScheduled();
    EXPECT_TRUE(overlay.isNull());
    EXPECT_EQ(scene->instructionsLabel()->text(),
              "Are there visual defects such as spots, lines, or distortions visible on the screen?");
    EXPECT_TRUE(scene->passButton()->isVisibleTo(scene));
    EXPECT_TRUE(scene->failButton()->isVisibleTo(scene));
    EXPECT_FALSE(scene->skipButton()->isVisibleTo(scene));

    // The question asks for defects, so Pass stands for the answer no.
    click(scene->passButton());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<ITest::TestResult>(), ITest::Pass);
    EXPECT_FALSE(test.details().value("end_time").isEmpty());
    EXPECT_EQ(frontend->view(), Frontend::Hidden);
    EXPECT_TRUE(scene->isHidden());
}

// The operator's way out at each step, and what it ends with.
TEST_F(BuiltInDisplayTestTest, SkipAndFailEndTheTestWhereTheyAreOffered)
{
    struct Case {
        const char* name;
        // The action runs after start, when the buttons and the overlay it needs are in place; it
        // captures this to reach them.
        std::function<void()> act;
        ITest::TestResult result;
    };
    const Case cases[] = {
        { "skip before the card",
          [this] {
              click(scene->skipButton());
          },
          ITest::Skipped },
        { "fail during the card",
          [this] {
              click(frontend->startButton());
              click(scene->failButton());
          },
          ITest::Fail },
        { "fail on the question",
          [this] {
              click(frontend->startButton());
              leftPresses(test.overlay(), 5);
              click(scene->failButton());
          },
          ITest::Fail },
    };
    // One engine serves all rows, so they also show that it can be started again after a Skip or a
    // Fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The spy is shared by the rows too; without clearing it the count would be 2 in the
        // second row.
        finished.clear();
        test.start(true);
        c.act();
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).value<ITest::TestResult>(), c.result);
        EXPECT_EQ(test.state(), BuiltInDisplayTest::NotRunning);
        EXPECT_EQ(test.overlay(), nullptr);
        EXPECT_TRUE(test.notes().isEmpty());
        // Removes the overlay of this row before the next one starts.
        deleteScheduled();
    }
}

TEST_F(BuiltInDisplayTestTest, AbortTakesTheCardAwayAndHidesTheScene)
{
    test.start(true);
    click(frontend->startButton());
    QPointer<DisplayTestOverlay> overlay = test.overlay();
    QSignalSpy aborted(&test, &ITest::aborted);
    test.abort();
    // An abort is announced by its own signal; finished stays silent, as the last check shows.
    EXPECT_EQ(aborted.count(), 1);
    EXPECT_EQ(test.state(), BuiltInDisplayTest::NotRunning);
    EXPECT_TRUE(scene->isHidden());
    deleteScheduled();
    EXPECT_TRUE(overlay.isNull());
    EXPECT_EQ(finished.count(), 0);
}

TEST_F(BuiltInDisplayTestTest, DestroyedDuringTheCardTakesItAlong)
{
    // This engine is on the heap because it has to be destroyed in the middle of the test, which
    // the fixture's own engine cannot be.
    auto* own = new BuiltInDisplayTest(new Frontend(&host, TestIcons::Display), settings);
    own->start(true);
    // Stands in for a click on Start, since the fixture's buttons belong to the other engine.
    // Q_ARG passes the type on as text, so it has to be spelled with its namespaces, as the slot's
    // signature has it.
    QMetaObject::invokeMethod(own, "onTestEvent",
                              Q_ARG(zkq::vormish::DisplayTestFrontend::TestEvent, Frontend::OperatorConfirmsAttention));
    QPointer<DisplayTestOverlay> overlay = own->overlay();
    ASSERT_TRUE(overlay);
    delete own;
    deleteScheduled();
    EXPECT_TRUE(overlay.isNull());
}

} // namespace
