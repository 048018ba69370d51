/*
 * Plays the operator for MultiTouchTest, so its checks run without a window or a touch screen.
 * Touches, presses and choices travel as signals from a recording front end into the engine, and
 * the engine answers through virtual calls whose arguments pile up in lists, so a test can compare
 * whole sequences. A run goes from the multi-touch check to the press check, where the front end
 * supports one, and then to the grid. Cases about the grid therefore have to pass the earlier
 * checks first.
 */
#include "HardwareTests/src/gui/MultiTouchTest.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zkq::vormish;

namespace {

using TouchFrontend = MultiTouchTestFrontend;
using Points = QList<QPointF>;

// A front end that writes down what the test asks of it and lets a test touch, press and
// choose as the operator.
class RecordingTouchFrontend : public MultiTouchTestFrontend {
public:
    // With press false the engine skips the press check and two fingers lead straight to the grid.
    explicit RecordingTouchFrontend(bool press = true)
        : m_press(press)
    {
    }
    bool supportsPressCheck() const override { return m_press; }
    void show(OperatorView view) override { views.append(view); }
    void onAbort() override { ++aborts; }
    void updateTouchedSlots(const QList<bool>& touched) override { grids.append(touched); }

    void act(TestEvent event) { emit operatorAction(event); }
    void touch(const Points& points) { emit areaTouched(points); }
    void press() { emit areaPressed(); }

    QList<OperatorView> views;
    QList<QList<bool>> grids;
    int aborts = 0;

private:
    bool m_press;
};

class MultiTouchTestTest : public ::testing::Test {
protected:
    // The tests run no event loop, so an object given to deleteLater() would live on. Sending its
    // event by hand frees it before the next test.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Started, and through the multi-touch and press checks to the grid.
    void toCoverage()
    {
        test.start();
        // Two points meet the default requirement. They also lie in cells 0 and 11 but mark
        // neither, because the grid check has not begun.
        frontend->touch({ { 0.1, 0.1 }, { 0.9, 0.9 } });
        frontend->press();
        // A fatal failure here leaves only this helper; the calling test goes on with the failure
        // recorded.
        ASSERT_EQ(test.state(), MultiTouchTest::CheckTouchCoverage);
    }

    ITest::TestResult result() const
    {
        // NotPerformed stands for "no signal yet", as reading at(0) of an empty spy is not
        // allowed.
        return finished.isEmpty() ? ITest::NotPerformed : finished.at(0).at(0).value<ITest::TestResult>();
    }

    // Members are built from top to bottom: the engine needs the front end and the settings, and
    // the spy needs the engine.
    RecordingTouchFrontend* frontend = new RecordingTouchFrontend;
    QMap<QString, QVariant> settings;
    MultiTouchTest test { frontend, settings };
    QSignalSpy finished { &test, &ITest::finished };
};

TEST_F(MultiTouchTestTest, TwoFingersAPressAndTheWholeGridPass)
{
    // Empty settings give the defaults: two touches and four columns by three rows, so 12 cells.
    EXPECT_EQ(test.requiredTouches(), 2);
    EXPECT_EQ(test.gridSize(), QSize(4, 3));
    QSignalSpy started(&test, &ITest::started);
    test.start();
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(test.state(), MultiTouchTest::CheckMultiTouch);
    EXPECT_FALSE(test.details().value("start_time").isEmpty());

    // One of two touches does nothing; a press belongs to the next check.
    frontend->touch({ { 0.5, 0.5 } });
    frontend->press();
    EXPECT_EQ(test.state(), MultiTouchTest::CheckMultiTouch);
    frontend->touch({ { 0.2, 0.5 }, { 0.7, 0.5 } });
    EXPECT_EQ(test.state(), MultiTouchTest::CheckPress);
    // Touches during the press check count for nothing.
    frontend->touch({ { 0.0, 0.0 } });
    frontend->press();
    EXPECT_EQ(test.state(), MultiTouchTest::CheckTouchCoverage);
    // The touch at the origin would have been cell 0, so a count of 0 shows that nothing carries
    // over from the press check.
    EXPECT_EQ(test.touchedCount(), 0);
    // A press on the grid is ignored.
    frontend->press();
    EXPECT_EQ(test.state(), MultiTouchTest::CheckTouchCoverage);

    // Aims at cell centres, away from the edges where rounding could pick a neighbour: column 1,
    // row 2 gives x = 1.5 / 4 = 0.375 and y = 2.5 / 3 = 0.83. The twelfth touch fills the grid,
    // which ends the test without a choice by the operator.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            frontend->touch({ { (column + 0.5) / 4, (row + 0.5) / 3 } });
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(result(), ITest::Pass);
    EXPECT_EQ(frontend->views,
              (QList<TouchFrontend::OperatorView> { TouchFrontend::MultiTouchCheck, TouchFrontend::PressCheck,
                                                    TouchFrontend::TouchCoverage, TouchFrontend::Hidden }));
    // One report for each newly marked cell, the last with the whole grid set.
    EXPECT_EQ(frontend->grids.size(), 12);
    EXPECT_EQ(frontend->grids.last(), QList<bool>(12, true));
}

TEST_F(MultiTouchTestTest, WithoutAPressCheckTheGridFollowsTheFingers)
{
    auto* noPress = new RecordingTouchFrontend(false);
    MultiTouchTest own(noPress, settings);
    own.start();
    // Three fingers pass as well: the required number is a minimum.
    noPress->touch({ { 0.1, 0.1 }, { 0.2, 0.2 }, { 0.3, 0.3 } });
    EXPECT_EQ(own.state(), MultiTouchTest::CheckTouchCoverage);
    EXPECT_EQ(noPress->views.last(), TouchFrontend::TouchCoverage);
}

// Which cells one call of touch points marks on a new 4 x 3 grid, and whether it says so.
TEST_F(MultiTouchTestTest, PointsMarkTheirCells)
{
    struct Case {
        const char* name;
        Points points;
        // Cells count row by row from the top left, so an index is row * 4 + column.
        QList<int> cells;
    };
    // For the point 0.25, 1/3 the column is 0.25 * 4 = 1 and the row 1/3 * 3 = 1, which gives cell
    // 1 * 4 + 1 = 5. A coordinate of 1.0 would give column 4 or row 3, outside the grid, and is
    // held to the last one. A NaN has no nearest cell and marks nothing.
    const Case cases[] = {
        { "the first cell", { { 0.0, 0.0 } }, { 0 } },
        { "x = 1.0 is the last column", { { 1.0, 0.0 } }, { 3 } },
        { "y = 1.0 is the last row", { { 0.0, 1.0 } }, { 8 } },
        { "the far corner", { { 1.0, 1.0 } }, { 11 } },
        { "a cell's lower edge is the next cell", { { 0.25, 1.0 / 3 } }, { 5 } },
        { "off the surface counts for the nearest cell", { { -0.5, 2.0 } }, { 8 } },
        { "several cells at once", { { 0.1, 0.1 }, { 0.6, 0.5 }, { 0.9, 0.9 } }, { 0, 6, 11 } },
        { "a cell twice in one call", { { 0.1, 0.1 }, { 0.2, 0.2 } }, { 0 } },
        { "no number at all", { { qQNaN(), 0.5 } }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* touches = new RecordingTouchFrontend(false);
        MultiTouchTest own(touches, settings);
        own.start();
        // Passes the multi-touch check; the case's own points are then the first that the grid
        // sees.
        touches->touch({ { 0, 0 }, { 0, 0 } });
        touches->touch(c.points);
        QList<bool> expected(12, false);
        for (int cell : c.cells)
            expected[cell] = true;
        EXPECT_EQ(own.touchedSlots(), expected);
        EXPECT_EQ(own.touchedCount(), c.cells.size());
        // A call reports once however many cells it marks, and not at all when it marks none.
        EXPECT_EQ(touches->grids.size(), c.cells.isEmpty() ? 0 : 1);
    }
}

TEST_F(MultiTouchTestTest, ACellTouchedAgainCountsOnce)
{
    toCoverage();
    frontend->touch({ { 0.1, 0.1 } });
    // Also cell 0: 0.15 * 4 = 0.6 and 0.2 * 3 = 0.6 both round down to 0. With no change to the
    // grid there is no second report.
    frontend->touch({ { 0.15, 0.2 } });
    EXPECT_EQ(test.touchedCount(), 1);
    EXPECT_EQ(frontend->grids.size(), 1);
}

TEST_F(MultiTouchTestTest, TheOperatorFailsOrSkipsAnyCheck)
{
    struct Case {
        const char* name;
        // How many checks are passed before the operator acts: 0 stays at the fingers, 1 at the
        // press, 2 at the grid.
        int check;
        TouchFrontend::TestEvent event;
        ITest::TestResult result;
    };
    const Case cases[] = {
        { "fail the fingers", 0, TouchFrontend::OperatorChoosesToFail, ITest::Fail },
        { "fail the press", 1, TouchFrontend::OperatorChoosesToFail, ITest::Fail },
        { "fail the grid", 2, TouchFrontend::OperatorChoosesToFail, ITest::Fail },
        { "skip the fingers", 0, TouchFrontend::OperatorSkipsTest, ITest::Skipped },
        { "skip the grid", 2, TouchFrontend::OperatorSkipsTest, ITest::Skipped },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* own = new RecordingTouchFrontend;
        MultiTouchTest run(own, settings);
        QSignalSpy done(&run, &ITest::finished);
        run.start();
        if (c.check > 0)
            own->touch({ { 0, 0 }, { 1, 1 } });
        if (c.check > 1)
            own->press();
        own->act(c.event);
        ASSERT_EQ(done.count(), 1);
        EXPECT_EQ(done.at(0).at(0).value<ITest::TestResult>(), c.result);
        EXPECT_EQ(own->views.last(), TouchFrontend::Hidden);
        EXPECT_FALSE(run.isRunning());
    }
}

TEST_F(MultiTouchTestTest, FailWhileNotRunningOnlyWarns)
{
    LogCapture log;
    frontend->act(TouchFrontend::OperatorChoosesToFail);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(log.Contains("Invalid event in state"));
    EXPECT_EQ(test.state(), MultiTouchTest::NotRunning);
}

TEST_F(MultiTouchTestTest, SkipBeforeTheStartStillFinishes)
{
    QSignalSpy details(&test, &ITest::detailAdded);
    frontend->act(TouchFrontend::OperatorSkipsTest);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(result(), ITest::Skipped);
    ASSERT_EQ(details.count(), 1);
    EXPECT_FALSE(test.details().value("end_time").isEmpty());
    // Nothing was started, so there is no time to measure and the elapsed time reads zero.
    EXPECT_EQ(test.details().value("elapsed_time"), "00:00:00");
}

TEST_F(MultiTouchTestTest, AStartClearsTheGridOfTheLastRun)
{
    toCoverage();
    // Leaves cells 0 and 11 marked when the run is aborted. If the next start kept them, its grid
    // would be complete after ten cells instead of twelve.
    frontend->touch({ { 0.1, 0.1 }, { 0.9, 0.9 } });
    test.abort();
    EXPECT_EQ(frontend->aborts, 1);
    EXPECT_FALSE(test.isRunning());
    test.start();
    EXPECT_EQ(test.state(), MultiTouchTest::CheckMultiTouch);
    EXPECT_EQ(test.touchedCount(), 0);
    EXPECT_EQ(test.touchedSlots(), QList<bool>(12, false));
}

TEST_F(MultiTouchTestTest, TheSettingsChooseTouchesAndGrid)
{
    struct Case {
        QMap<QString, QVariant> settings;
        int touches;
        QSize grid;
    };
    // The second row holds a zero, a negative number and a word. None can serve as a count, so
    // each setting falls back to its own default.
    const Case cases[] = {
        { { { "multitouch.touches", 3 }, { "multitouch.columns", 2 }, { "multitouch.rows", 5 } }, 3, { 2, 5 } },
        { { { "multitouch.touches", 0 }, { "multitouch.columns", -1 }, { "multitouch.rows", "many" } }, 2, { 4, 3 } },
    };
    for (const Case& c : cases) {
        QMap<QString, QVariant> own = c.settings;
        MultiTouchTest run(new RecordingTouchFrontend, own);
        EXPECT_EQ(run.requiredTouches(), c.touches);
        EXPECT_EQ(run.gridSize(), c.grid);
        EXPECT_EQ(run.touchedSlots().size(), c.grid.width() * c.grid.height());
    }
}

} // namespace
