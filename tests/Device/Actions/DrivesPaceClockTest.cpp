#include "Device/Actions/DrivesPaceClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;

// A reopen's half minute passes in the drives' time, while the readings stay the machine's,
// so a record's start and end times are still true.
TEST(DrivesPaceClockTest, WaitsShrinkByTheFactorAndReadingsStayReal)
{
    DrivesPaceClock clock(1000.0);
    ActionClock real;
    const auto before = std::chrono::steady_clock::now();
    clock.Sleep(30s);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);

    const std::int64_t ours = clock.Now();
    const std::int64_t theirs = real.Now();
    EXPECT_LT(std::abs(ours - theirs), 10 * 10'000'000LL); // within 10 s, in 100 ns units
    const std::int64_t steadyOurs = clock.SteadyNanoseconds();
    EXPECT_LT(std::abs(real.SteadyNanoseconds() - steadyOurs), 10'000'000'000LL);
}

TEST(DrivesPaceClockTest, AFactorOfOneOrLessWaitsInRealTime)
{
    for (double factor : { 1.0, 0.5, 0.0, -3.0 }) {
        EXPECT_EQ(DrivesPaceClock(factor).SpeedFactor(), 1.0) << factor;
    }
}

} // namespace
