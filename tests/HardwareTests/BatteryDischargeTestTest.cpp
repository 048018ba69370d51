/*
 * Runs the battery discharge engine against batteries described in a fixture file, with a fake
 * front end that records views and progress and plays the operator. A test writes the batteries,
 * starts the engine, answers its requests through act() and waits for views or for the finished
 * signal. Verdict tests use a stepped engine whose countdown and battery updates are called by
 * hand; others let a shortened timer run. A changed battery counts for a stepped run only after
 * the shared hardware information is refreshed and onBatteryInfoUpdated() is called, so those two
 * come before the ticks that are to judge it.
 */
#include "FakeFrontends.h"

#include "HardwareTests/src/core/BatteryDischargeTest.h"
#include "HardwareTests/src/core/BatteryDischargeTestFrontend.h"
#include "common/Hardware/HardwareInfo.h"
#include "support/LogCapture.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

using namespace zkq::vormish;

namespace {

using DischargeFrontend = BatteryDischargeTestFrontend;
using DischargeView = DischargeFrontend::OperatorView;
using Notes = QList<QPair<QString, QString>>;

class FakeDischargeFrontend : public FakeFrontend<DischargeFrontend> {
public:
    // Keeps the pairs of seconds left and charge in order, so tests can look at the first and the
    // last update of a countdown.
    void onProgressUpdate(int timeRemaining, int chargeRemaining) override
    {
        progress.append({ timeRemaining, chargeRemaining });
    }
    QList<QPair<int, int>> progress;
};

// A countdown second lasts this long here; the battery updates shrink with it.
constexpr int TickMs = 10;

// Counted down by the test itself: its timer and update worker are too slow to run on their own.
class SteppedDischargeTest : public BatteryDischargeTest {
public:
    // One hour for a tick, 3,600,000 ms, given where startTest() otherwise gives TickMs. No test
    // lasts that long, so only explicit calls count down.
    static constexpr int NeverMs = 3600 * 1000;
    SteppedDischargeTest(BatteryDischargeTestFrontend* frontend, QMap<QString, QVariant>& settings)
        : BatteryDischargeTest(frontend, settings, nullptr, NeverMs)
    {
    }
    using BatteryDischargeTest::onBatteryInfoUpdated;
    using BatteryDischargeTest::onCountdown;
};

// One battery of the fixture: its charge in percent and its status text, the two values the tests
// vary.
struct Cell {
    int charge;
    const char* status;
};

class BatteryDischargeTestTest : public ::testing::Test {
protected:
    // Finished workers and the front ends go through the event loop to their deletion.
    void TearDown() override
    {
        // The order matters: the engine goes first, then the event loop handles what its workers
        // and its end have posted, and last the deferred deletions are sent by type, since
        // ordinary event processing outside a running loop may leave them waiting.
        test.reset();
        Spin(std::chrono::milliseconds(0));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Replaces the whole battery list in the fixture file. An empty list means a machine without a
    // battery.
    void setBatteries(const QList<Cell>& cells, bool refresh = true)
    {
        QJsonArray supplies;
        int n = 0;
        for (const Cell& cell : cells) {
            // Name, serial number and model are numbered from 0 (BAT0, S0, Cell 0), so several
            // cells stay distinct.
            supplies.append(QJsonObject { { "name", QStringLiteral("BAT%1").arg(n) },
                                          { "type", "Battery" },
                                          { "serial_number", QStringLiteral("S%1").arg(n) },
                                          { "model_name", QStringLiteral("Cell %1").arg(n) },
                                          { "status", cell.status },
                                          { "energy_full_design", 50000000 },
                                          { "energy_full", 45000000 },
                                          { "capacity", cell.charge } });
            ++n;
        }
        ASSERT_TRUE(machine.WriteFile("batteries.json", QJsonDocument(supplies).toJson()));
        // Without the refresh only the file changes and the shared hardware information keeps the
        // former batteries, which is how a test gets an empty cache beside a file with a battery.
        if (refresh)
            Common::Hardware::HardwareInfo::Instance().RefreshBatteries();
    }

    DischargeView lastView() const
    {
        // Hidden also stands for "no view yet", so this value alone does not prove that the front
        // end was told to hide.
        return frontend->views.isEmpty() ? DischargeView::Hidden : DischargeView(frontend->views.last());
    }
    bool waitForView(DischargeView view)
    {
        return WaitUntil([&] {
            return lastView() == view;
        });
    }

    // A test started on the cached batteries, waiting for the operator's first answer.
    BatteryDischargeTest& startTest(bool stepped = false)
    {
        // The fixture does not delete this object; it keeps the pointer only to act and to look.
        // Each call replaces the pointer and then destroys the former engine, so a reference
        // returned by an earlier call must not be used any more.
        frontend = new FakeDischargeFrontend;
        if (stepped)
            test = std::make_unique<SteppedDischargeTest>(frontend, settings);
        else
            test = std::make_unique<BatteryDischargeTest>(frontend, settings, nullptr, TickMs);
        // Connected before start(), so that a run which ends at once is recorded too.
        finished = std::make_unique<QSignalSpy>(test.get(), &ITest::finished);
        test->start(true);
        return *test;
    }
    ITest::TestResult waitForResult()
    {
        EXPECT_TRUE(WaitUntil([&] {
            return finished->count() == 1;
        }));
        // If the wait timed out there is no signal to read; NotPerformed then makes the caller's
        // comparison fail instead of reading an empty list.
        return finished->isEmpty() ? ITest::NotPerformed : finished->at(0).at(0).value<ITest::TestResult>();
    }

    // Declared first, so it is there before the other members are made and goes after them.
    TestMachine machine { QJsonObject { { "hardwareSource", "fixtures" } } };
    // A setting of 1 gives a discharge of 60 seconds, the "duration" that DischargeVerdicts
    // expects.
    QMap<QString, QVariant> settings { { "battery.discharge.duration", 1 } };
    FakeDischargeFrontend* frontend = nullptr;
    std::unique_ptr<BatteryDischargeTest> test;
    std::unique_ptr<QSignalSpy> finished;
};

TEST_F(BatteryDischargeTestTest, SettingsBelowOneTakeTheirFloors)
{
    // Zero and negative values are both covered. An allowed drop of 0 does not mean that no drop
    // is allowed: it becomes 10.
    QMap<QString, QVariant> zero { { "battery.charge.duration", 0 },
                                   { "battery.discharge.duration", -3 },
                                   { "battery.discharge.allowed", 0 } };
    BatteryDischargeTest low(new FakeDischargeFrontend, zero);
    EXPECT_EQ(low.chargeSeconds(), 60);
    EXPECT_EQ(low.dischargeSeconds(), 60);
    EXPECT_EQ(low.allowedDrop(), 10);
    // Missing settings differ from zero ones: the charge time is 900 s when absent but 60 s when
    // set to 0.
    QMap<QString, QVariant> none;
    BatteryDischargeTest defaults(new FakeDischargeFrontend, none);
    EXPECT_EQ(defaults.chargeSeconds(), 900);
    EXPECT_EQ(defaults.dischargeSeconds(), 600);
    EXPECT_EQ(defaults.allowedDrop(), 10);
}

TEST_F(BatteryDischargeTestTest, LoadThreadsPerLogicalProcessors)
{
    // The expected counts are the largest power of two below the number of processors, and at
    // least 1: 8 gives 4, and 12 gives 8 rather than half.
    const QList<QPair<int, int>> cases { { 1, 1 }, { 2, 1 }, { 3, 2 }, { 4, 2 }, { 8, 4 }, { 12, 8 } };
    for (const auto& [processors, threads] : cases)
        EXPECT_EQ(BatteryDischargeTest::loadThreadsFor(processors), threads) << processors;
}

TEST_F(BatteryDischargeTestTest, SummaryNote)
{
    EXPECT_EQ(BatteryDischargeTest::dischargeSummary("00:10:00", 80, 72, 10), "10 m 0 s, 80% -> 72% (8/10)");
    // Hours are folded into minutes: 1 h 2 min 5 s becomes 62 m 5 s. The brackets hold start minus
    // end, 55 - 9 = 46, over the allowed drop.
    EXPECT_EQ(BatteryDischargeTest::dischargeSummary("01:02:05", 55, 9, 10), "62 m 5 s, 55% -> 9% (46/10)");
    // A charge that rose gives a negative drop, 60 - 70 = -10.
    EXPECT_EQ(BatteryDischargeTest::dischargeSummary("00:00:07", 60, 70, 5), "0 m 7 s, 60% -> 70% (-10/5)");
    // An empty time leaves out the duration and its comma, but the space before the charge stays.
    EXPECT_EQ(BatteryDischargeTest::dischargeSummary("", 60, 50, 10), " 60% -> 50% (10/10)");
}

// The first request after gathering: plug in below an average of 50 %, else unplug.
TEST_F(BatteryDischargeTestTest, FirstRequestFollowsTheAverage)
{
    struct Case {
        QList<Cell> cells;
        DischargeView view;
    };
    // With two cells the average decides: 60 and 30 give 45, so plug in, while 60 and 41 give
    // 50.5, so unplug. Exactly 50 is enough to unplug.
    const Case cases[] = {
        { { { 50, "Discharging" } }, DischargeView::RequestRemovePower },
        { { { 49, "Discharging" } }, DischargeView::RequestAttachPower },
        { { { 60, "Discharging" }, { 30, "Discharging" } }, DischargeView::RequestAttachPower },
        { { { 60, "Discharging" }, { 41, "Discharging" } }, DischargeView::RequestRemovePower },
    };
    for (const Case& c : cases) {
        setBatteries(c.cells);
        startTest();
        // Compared without waiting: on cached batteries both views have been shown by the time
        // start() returns.
        EXPECT_EQ(frontend->views, (QList<int> { int(DischargeView::GatheringBatteryInfo), int(c.view) }))
            << c.cells.first().charge << " " << c.cells.size();
        EXPECT_EQ(test->state(), BatteryDischargeTest::WaitingForConfirmation);
    }
}

// A discharge from the starting charge to the ending one, judged against the allowed drop.
TEST_F(BatteryDischargeTestTest, DischargeVerdicts)
{
    struct Case {
        int start;
        int end;
        // An invalid value means that the row leaves the setting alone.
        QVariant allowed;
        ITest::TestResult result;
        const char* note;
    };
    // A drop equal to the allowed one passes and one point more fails. The row from 50 to 9 fails
    // although its drop of 41 is within 45, because it ends below 10 %. The last row sets 0 and is
    // judged by 10.
    const Case cases[] = {
        { 60, 50, {}, ITest::Pass, "60% -> 50% (10/10)" },  { 60, 49, {}, ITest::Fail, "60% -> 49% (11/10)" },
        { 60, 70, {}, ITest::Pass, "60% -> 70% (-10/10)" }, { 50, 10, 40, ITest::Pass, "50% -> 10% (40/40)" },
        { 50, 9, 45, ITest::Fail, "50% -> 9% (41/45)" },    { 60, 50, 0, ITest::Pass, "60% -> 50% (10/10)" },
    };
    for (const Case& c : cases) {
        // The setting stays in place for the following rows, so rows that rely on the default must
        // come before those that set a value.
        if (c.allowed.isValid())
            settings.insert("battery.discharge.allowed", c.allowed);
        setBatteries({ { c.start, "Discharging" } });
        // The cast holds only because startTest(true) builds a SteppedDischargeTest.
        auto& stepped = static_cast<SteppedDischargeTest&>(startTest(true));
        frontend->act(DischargeFrontend::OperatorRemovesPower);
        ASSERT_TRUE(waitForView(DischargeView::Dishcharging)) << c.start;
        EXPECT_GT(test->loadThreadCount(), 0);
        // The update worker's reading, then the whole countdown and one tick past it.
        setBatteries({ { c.end, "Discharging" } });
        stepped.onBatteryInfoUpdated();
        // With 60 seconds this makes up to 61 calls. The loop stops once the result is in, so a
        // run that ends early gets no further ticks.
        for (int tick = 0; tick <= test->dischargeSeconds() && finished->isEmpty(); ++tick)
            stepped.onCountdown();
        EXPECT_EQ(waitForResult(), c.result) << c.start << " " << c.end;
        ASSERT_EQ(test->notes().size(), 1);
        EXPECT_EQ(test->notes().first().first, "comment");
        // Only the end is compared, since the note begins with the time the run really took.
        EXPECT_TRUE(test->notes().first().second.endsWith(c.note)) << test->notes().first().second.toStdString();
        EXPECT_EQ(test->details().value("starting_charge"), QString::number(c.start));
        EXPECT_EQ(test->details().value("ending_charge"), QString::number(c.end));
        EXPECT_EQ(test->details().value("duration"), "60");
        // The load that was running during the discharge must have stopped by the time the result
        // is reported.
        EXPECT_EQ(test->loadThreadCount(), 0);
    }
}

// The whole charging cycle: plug in, the countdown ends early once half is reached, unplug,
// and a fall below 10 % ends the discharge at the next tick.
TEST_F(BatteryDischargeTestTest, ChargeThenDischarge)
{
    setBatteries({ { 40, "Discharging" } });
    auto& stepped = static_cast<SteppedDischargeTest&>(startTest(true));
    ASSERT_EQ(lastView(), DischargeView::RequestAttachPower);
    // Still unplugged: asked again.
    frontend->act(DischargeFrontend::OperatorAttachesPower);
    // The start shows two views and the answer two more. The count is needed because the last view
    // is RequestAttachPower before the answer as well, so waiting for that view would succeed at
    // once.
    ASSERT_TRUE(WaitUntil([&] {
        return frontend->views.size() == 4;
    }));
    EXPECT_EQ(lastView(), DischargeView::RequestAttachPower);
    setBatteries({ { 40, "Charging" } });
    frontend->act(DischargeFrontend::OperatorAttachesPower);
    ASSERT_TRUE(waitForView(DischargeView::Charging));
    ASSERT_FALSE(frontend->progress.isEmpty());
    // The first update carries the full default charge time, 900 s, and the charge of 40.
    EXPECT_EQ(frontend->progress.first(), (QPair<int, int> { 900, 40 }));
    // Continue is not offered while charging; the engine ignores it.
    frontend->act(DischargeFrontend::OperatorRemovesPower);
    // Fail is not offered in this view either, so both answers must leave the state as it is.
    frontend->act(DischargeFrontend::OperatorChoosesToFail);
    EXPECT_EQ(test->state(), BatteryDischargeTest::Charging);
    setBatteries({ { 55, "Charging" } });
    stepped.onBatteryInfoUpdated();
    // 55 is above the needed half, yet the first tick after the reading still shows Charging; the
    // second one ends the countdown.
    stepped.onCountdown();
    EXPECT_EQ(lastView(), DischargeView::Charging);
    stepped.onCountdown();
    ASSERT_TRUE(waitForView(DischargeView::RequestRemovePower));
    // The closing update has -1 for the time, the value for which the front end leaves the
    // remaining time blank.
    EXPECT_EQ(frontend->progress.last().first, -1);
    // Plugged in and charged: asked to unplug again.
    frontend->act(DischargeFrontend::OperatorRemovesPower);
    // Counts the requests, because the view before the answer is the same as the one after it.
    ASSERT_TRUE(WaitUntil([&] {
        return frontend->views.count(int(DischargeView::RequestRemovePower)) == 2;
    }));
    setBatteries({ { 55, "Discharging" } });
    frontend->act(DischargeFrontend::OperatorRemovesPower);
    ASSERT_TRUE(waitForView(DischargeView::Dishcharging));
    // A running discharge ignores Fail too; of the operator's answers, Skip is the one that ends
    // it in these tests.
    frontend->act(DischargeFrontend::OperatorChoosesToFail);
    EXPECT_EQ(test->state(), BatteryDischargeTest::Discharging);
    setBatteries({ { 9, "Discharging" } });
    stepped.onBatteryInfoUpdated();
    stepped.onCountdown();
    // As with charging, the tick after the new reading does not end the run yet. The next one
    // does, long before the 60 seconds are over.
    EXPECT_TRUE(finished->isEmpty());
    stepped.onCountdown();
    EXPECT_EQ(waitForResult(), ITest::Fail);
    // 55 - 9 = 46 is over the allowed 10, and 9 is below the limit of 10 % as well.
    EXPECT_TRUE(test->notes().first().second.endsWith("55% -> 9% (46/10)"));
    EXPECT_EQ(frontend->views.last(), int(DischargeView::Hidden));
}

// The charge countdown running out below half asks to keep charging; Fail is offered there.
TEST_F(BatteryDischargeTestTest, ChargeTimeOverAsksToContinue)
{
    settings.insert("battery.charge.duration", 0); // 60 ticks
    setBatteries({ { 30, "Charging" } });
    // The timer runs by itself here: 60 ticks of 10 ms make a countdown of about 0.6 s.
    startTest();
    frontend->act(DischargeFrontend::OperatorAttachesPower);
    ASSERT_TRUE(waitForView(DischargeView::RequestContinuedCharge));
    frontend->act(DischargeFrontend::OperatorConfirmsContinuedCharge);
    // Read without waiting: confirming goes straight back to charging, with no new check of the
    // power state in between.
    EXPECT_EQ(lastView(), DischargeView::Charging);
    // A second full countdown must run out and ask again, since the charge is still 30.
    ASSERT_TRUE(waitForView(DischargeView::RequestContinuedCharge));
    frontend->act(DischargeFrontend::OperatorChoosesToFail);
    EXPECT_EQ(waitForResult(), ITest::Fail);
    // Fail chosen by the operator before any discharge leaves no summary note.
    EXPECT_TRUE(test->notes().isEmpty());
}

// Skip ends the test from every state, with its workers, load and countdown.
TEST_F(BatteryDischargeTestTest, SkipInEveryState)
{
    using State = BatteryDischargeTest::State;
    struct Case {
        State state;
        Cell cell;
        // Brings the started test to the state (none: the start does), false when it cannot.
        std::function<bool()> reach;
    };
    const Case cases[] = {
        // An empty cache: the discovery worker still looks for the battery.
        { State::GatheringBatteryInfo, { 55, "Discharging" }, {} },
        { State::WaitingForConfirmation, { 55, "Discharging" }, {} },
        // The single-shot update is on its way.
        { State::GatheringPowerState,
          { 55, "Discharging" },
          [this] {
              // Returns without waiting, so that the test is still in the state between the answer
              // and the reading. The lambdas capture the fixture, not the pointer, and so act on
              // the front end that startTest() made for their row.
              frontend->act(DischargeFrontend::OperatorRemovesPower);
              return true;
          } },
        { State::Charging,
          { 40, "Charging" },
          [this] {
              frontend->act(DischargeFrontend::OperatorAttachesPower);
              return waitForView(DischargeView::Charging);
          } },
        { State::Discharging,
          { 55, "Discharging" },
          [this] {
              frontend->act(DischargeFrontend::OperatorRemovesPower);
              return waitForView(DischargeView::Dishcharging);
          } },
    };
    for (const Case& c : cases) {
        if (c.state == State::GatheringBatteryInfo) {
            // The first call empties the cache and the second puts the battery into the file only.
            // The start therefore finds nothing cached and stays in the gathering state while its
            // worker looks.
            setBatteries({});
            setBatteries({ c.cell }, false);
        } else {
            setBatteries({ c.cell });
        }
        // No countdown of its own: a state that ends on time is still there at the skip.
        startTest(true);
        ASSERT_TRUE(!c.reach || c.reach()) << c.state;
        // Makes sure that the state was really reached; otherwise the skip would be tested from
        // another one.
        ASSERT_EQ(test->state(), c.state);
        frontend->act(DischargeFrontend::OperatorSkipsTest);
        EXPECT_EQ(waitForResult(), ITest::Skipped) << c.state;
        EXPECT_EQ(test->state(), State::NotRunning) << c.state;
        EXPECT_EQ(test->loadThreadCount(), 0) << c.state;
        EXPECT_TRUE(test->notes().isEmpty()) << c.state;
        EXPECT_EQ(lastView(), DischargeView::Hidden) << c.state;
    }
}

TEST_F(BatteryDischargeTestTest, NoBatteryFails)
{
    // Both the file and the cache are empty, so looking again cannot find a battery either.
    setBatteries({});
    startTest();
    EXPECT_EQ(waitForResult(), ITest::Fail);
    // The whole list is compared: this failure has an "Error" note and no "comment" summary beside
    // it.
    EXPECT_EQ(test->notes(), (Notes { { "Error", "No battery detected" } }));
}

// A run that ends before any countdown started has no span of its own: it starts when it ends.
TEST_F(BatteryDischargeTestTest, RunEndedBeforeAnyCountdownStartsWhenItEnds)
{
    struct Case {
        const char* name;
        QList<Cell> cells;
        bool failWhileWaiting;
    };
    const Case cases[] = {
        { "no battery", {}, false },
        { "failed while waiting", { { 55, "Discharging" } }, true },
    };
    for (const Case& c : cases) {
        setBatteries(c.cells);
        startTest(true);
        // The second way to end early: the operator fails the test at the request to unplug,
        // before a countdown exists.
        if (c.failWhileWaiting) {
            ASSERT_TRUE(waitForView(DischargeView::RequestRemovePower)) << c.name;
            frontend->act(DischargeFrontend::OperatorChoosesToFail);
        }
        EXPECT_EQ(waitForResult(), ITest::Fail) << c.name;
        const auto& details = test->details();
        // Checked first, because two empty times would also pass the comparison below.
        EXPECT_FALSE(details.value("end_time").isEmpty()) << c.name;
        EXPECT_EQ(details.value("start_time"), details.value("end_time")) << c.name;
        EXPECT_EQ(details.value("elapsed_time"), "00:00:00") << c.name;
        // The allowed drop is reported even though nothing was discharged; 10 is the default, as
        // no setting is given here.
        EXPECT_EQ(details.value("threshold"), "10") << c.name;
    }
}

} // namespace
