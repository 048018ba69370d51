/*
 * Checks how a tracker turns raw progress snapshots into the remaining time and speed it
 * publishes. Tests push snapshots while moving a fake clock by hand, then read the result through
 * GetCurrent. The remaining time mixes 0.6 of the shown value with 0.4 of a fresh estimate and
 * rounds up, so the expected figures depend on every earlier push. The fresh estimate comes from
 * work done per second once StartClock has run and work has moved, and otherwise from the
 * snapshot's own seconds.
 */
#include "Device/ProgressTracker.h"

#include "support/FakeActionClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

using Common::DataStructs::WipeProgress;
using namespace std::chrono_literals;

namespace {

WipeProgress Snapshot(std::uint64_t done, std::uint64_t total, std::int32_t seconds = 0, double speed = 0.0)
{
    WipeProgress progress;
    progress.State = 2;
    progress.WorkCompleted = done;
    progress.EstimatedTotalWork = total;
    progress.SecondsRemaining = seconds;
    progress.SpeedMbps = speed;
    return progress;
}

class ProgressTrackerTest : public ::testing::Test {
protected:
    // Must stay above the tracker: members are initialised in declaration order, and the tracker's
    // initialiser reads this pointer.
    std::shared_ptr<FakeActionClock> clock = std::make_shared<FakeActionClock>();
    ProgressTracker tracker { 22, clock };
};

TEST_F(ProgressTrackerTest, WithoutAStartedClockTheOperationsOwnEstimateIsSmoothed)
{
    tracker.Push(Snapshot(10, 100, 100));
    EXPECT_EQ(tracker.GetCurrent().SecondsRemaining, 40) << "0.6 x 0 + 0.4 x 100";
    tracker.Push(Snapshot(20, 100, 100));
    EXPECT_EQ(tracker.GetCurrent().SecondsRemaining, 64) << "0.6 x 40 + 0.4 x 100";
    EXPECT_EQ(tracker.GetCurrent().WorkCompleted, 20u) << "the newest snapshot is published";
}

TEST_F(ProgressTrackerTest, TheRemainingTimeComesFromTheWorkDonePerSecond)
{
    tracker.StartClock();
    clock->Advance(2s);
    tracker.Push(Snapshot(100, 1000, 999));
    EXPECT_EQ(tracker.GetCurrent().SecondsRemaining, 8) << "50 per second, 18 s left, 0.4 x 18 rounded up";

    clock->Advance(1s);
    // Only the step since the last push counts as the new rate: 300 units in 1 s, not 400 units in
    // 3 s.
    tracker.Push(Snapshot(400, 1000));
    // Rates 50 and 300 average to 175: 600 / 175 = 3.43 -> 4; 0.6 x 8 + 0.4 x 4 = 6.4 -> 7.
    EXPECT_EQ(tracker.GetCurrent().SecondsRemaining, 7);
}

TEST_F(ProgressTrackerTest, ASecondPushWithinOneSecondRepeatsThePreviousValue)
{
    tracker.StartClock();
    clock->Advance(2s);
    tracker.Push(Snapshot(100, 1000));
    ASSERT_EQ(tracker.GetCurrent().SecondsRemaining, 8);
    clock->Advance(500ms);
    // The snapshot's own 1 s must be ignored too; mixed in, it would give 0.6 x 8 + 0.4 x 1 = 5.2,
    // shown as 6.
    tracker.Push(Snapshot(150, 1000, 1));
    EXPECT_EQ(tracker.GetCurrent().SecondsRemaining, 8);
    EXPECT_EQ(tracker.GetCurrent().WorkCompleted, 150u);
}

TEST_F(ProgressTrackerTest, TheSpeedIsTheMeanOfTheKeptHistory)
{
    // The speeds 2 to 23 add up to 275, and 275 / 22 = 12.5. Keeping all 23 values would give 12.
    for (int push = 1; push <= 23; ++push) {
        tracker.Push(Snapshot(0, 0, 0, push));
    }
    EXPECT_DOUBLE_EQ(tracker.GetCurrent().SpeedMbps, 12.5) << "the 23rd push dropped the first: mean of 2 to 23";
}

TEST_F(ProgressTrackerTest, AZeroSpeedHistoryKeepsTheSnapshotsSpeed)
{
    tracker.Push(Snapshot(0, 0, 0, 0.0));
    EXPECT_DOUBLE_EQ(tracker.GetCurrent().SpeedMbps, 0.0);
}

TEST_F(ProgressTrackerTest, ZeroCanBeShownAtTheEnd)
{
    // Rounding up alone could hold the display at 1, since 0.6 x 1 + 0.4 x 0 = 0.6 rounds back to
    // 1.
    tracker.Push(Snapshot(1000, 1000, 0));
    EXPECT_EQ(tracker.GetCurrent().SecondsRemaining, 0) << "a smoothed value below 1 gives way to the fresh one";
}

TEST_F(ProgressTrackerTest, NothingIsEstimatedWhileNothingIsProcessed)
{
    tracker.StartClock();
    clock->Advance(5s);
    tracker.Push(Snapshot(0, 1000, 30));
    EXPECT_EQ(tracker.GetCurrent().SecondsRemaining, 12) << "the operation's own 30, smoothed";

    clock->Advance(1s);
    tracker.Push(Snapshot(120, 1000));
    // The first sample spans all six seconds: 20 per second, 880 / 20 = 44; 0.6 x 12 + 0.4 x 44 = 24.8.
    EXPECT_EQ(tracker.GetCurrent().SecondsRemaining, 25);
}

TEST_F(ProgressTrackerTest, AFallingWorkCountTakesNoSample)
{
    tracker.StartClock();
    clock->Advance(1s);
    // The mix is 0.4 x 1 = 0.4, which is below 1, so the fresh estimate of 1 is shown.
    tracker.Push(Snapshot(500, 1000));
    const std::int32_t before = tracker.GetCurrent().SecondsRemaining;
    ASSERT_EQ(before, 1) << "500 per second, 1 s left";

    clock->Advance(1s);
    tracker.Push(Snapshot(300, 1000));
    EXPECT_EQ(tracker.GetCurrent().SecondsRemaining, before);

    clock->Advance(1s);
    // Mixed with the shown 1 this gives 0.6 x 1 + 0.4 x 2 = 1.4, rounded up to 2.
    tracker.Push(Snapshot(400, 1000));
    // Measured from the new baseline 300: rates 500 and 100 average 300, 600 / 300 = 2.
    EXPECT_EQ(tracker.GetCurrent().SecondsRemaining, 2);
}

TEST_F(ProgressTrackerTest, NothingWrapsOrOverflows)
{
    tracker.StartClock();
    clock->Advance(1s);
    // The counts are unsigned, so a plain 1000 - 1200 would wrap to a huge amount of remaining
    // work.
    tracker.Push(Snapshot(1200, 1000));
    EXPECT_EQ(tracker.GetCurrent().SecondsRemaining, 0) << "more done than estimated leaves nothing to do";

    ProgressTracker huge(22, clock);
    huge.StartClock();
    clock->Advance(1s);
    // One unit per second leaves about 1.8e19 seconds, far beyond a 32-bit signed value; the
    // second push then mixes two such huge values.
    huge.Push(Snapshot(1, std::numeric_limits<std::uint64_t>::max()));
    const std::int32_t seconds = huge.GetCurrent().SecondsRemaining;
    EXPECT_GT(seconds, 0);
    EXPECT_LE(seconds, std::numeric_limits<std::int32_t>::max());
    clock->Advance(1s);
    huge.Push(Snapshot(2, std::numeric_limits<std::uint64_t>::max()));
    EXPECT_GT(huge.GetCurrent().SecondsRemaining, 0);
}

TEST_F(ProgressTrackerTest, AClockThatGoesBackTakesNoSample)
{
    tracker.StartClock();
    clock->Advance(-10s);
    // If the snapshot's own 50 were used as the fallback here, 0.4 x 50 = 20 would be shown.
    tracker.Push(Snapshot(100, 1000, 50));
    EXPECT_EQ(tracker.GetCurrent().SecondsRemaining, 0) << "no sample, and nothing was shown before";
}

} // namespace
