#include "emulator/core/SimClock.h"

#include <gtest/gtest.h>

using emu::SimClock;
using emu::TimedOperation;

TEST(SimClockTest, StandsStillAtSpeedZeroAndMovesByHand)
{
    SimClock clock(0.0);
    EXPECT_DOUBLE_EQ(clock.Now(), 0.0);
    clock.Advance(90.5);
    EXPECT_DOUBLE_EQ(clock.Now(), 90.5);
    clock.Advance(-10);
    EXPECT_DOUBLE_EQ(clock.Now(), 90.5);
}

TEST(SimClockTest, SpeedChangeKeepsThePresent)
{
    SimClock clock(0.0);
    clock.Advance(5);
    clock.SetSpeedFactor(1000.0);
    EXPECT_GE(clock.Now(), 5.0);
    clock.SetSpeedFactor(0.0);
    const double frozen = clock.Now();
    EXPECT_DOUBLE_EQ(clock.Now(), frozen);
}

TEST(SimClockTest, TimedOperationProgress)
{
    struct Case {
        double now;
        double progress;
        uint16_t progress16;
        bool done;
    };
    const TimedOperation operation(100.0, 200.0);
    const Case cases[] = {
        { 100, 0.0, 0, false }, { 200, 0.5, 0x8000, false }, { 300, 1.0, 0xFFFF, true }, { 500, 1.0, 0xFFFF, true }
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(operation.Progress(c.now), c.progress) << c.now;
        EXPECT_EQ(operation.Progress16(c.now), c.progress16) << c.now;
        EXPECT_EQ(operation.IsDone(c.now), c.done) << c.now;
    }
    EXPECT_FALSE(TimedOperation().IsActive());
    EXPECT_DOUBLE_EQ(TimedOperation().Progress(10), 0.0);
}
