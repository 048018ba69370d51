/*
 * Tests the ThroughputMeter, which turns a running byte total and a clock into a rate in millions
 * of bytes per second. Update computes a rate when enough time and bytes have passed and otherwise
 * hands back the old one; Conclude covers a pass that ended before that. Reset starts a new count
 * but keeps the rate. The fake clock moves only through Advance, so the time spans are exact.
 */
#include "Device/Actions/ThroughputMeter.h"

#include "support/FakeActionClock.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

struct UpdateCase {
    const char* name;
    std::chrono::milliseconds after;
    std::uint64_t bytes;
    double expected;
};

// A span of exactly 1000 ms is still too short, and 1500 bytes are too few however long they took.
// 3,000,000 bytes in 1.5 s give 2.0.
TEST(ThroughputMeterTest, RateNeedsASecondAndTwoThousandBytes)
{
    const UpdateCase cases[] = {
        { "3 MB in 1.5 s", 1500ms, 3'000'000, 2.0 },
        { "1500 bytes in 3 s keeps the old rate", 3000ms, 1500, 0.0 },
        { "0.9 s after a reset keeps the old rate", 900ms, 100'000'000, 0.0 },
        { "exactly one second is not enough", 1000ms, 100'000'000, 0.0 },
        { "2001 bytes in 2 s", 2000ms, 2001, 2001.0 / 2e6 },
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<FakeActionClock>();
        ThroughputMeter meter(clock);
        clock->Advance(c.after);
        // Expecting 0.0 and not -1.0 shows that Update writes the meter's stored rate even when it
        // computes nothing.
        double speed = -1.0;
        meter.Update(c.bytes, speed);
        EXPECT_DOUBLE_EQ(speed, c.expected);
    }
}

TEST(ThroughputMeterTest, UpdateMeasuresFromTheLastComputation)
{
    auto clock = std::make_shared<FakeActionClock>();
    ThroughputMeter meter(clock);
    clock->Advance(2s);
    double speed = 0.0;
    meter.Update(4'000'000, speed);
    EXPECT_DOUBLE_EQ(speed, 2.0);
    EXPECT_DOUBLE_EQ(meter.ElapsedSeconds(), 0.0);

    clock->Advance(500ms);
    EXPECT_DOUBLE_EQ(meter.ElapsedSeconds(), 0.5);
    // A reading that comes too soon must leave the start time and byte base alone. The next one
    // then sees 12 - 4 = 8 MB over 0.5 + 1.5 = 2 s, which is 4.0; a moved base would give 3 MB in
    // 1.5 s, or 2.0.
    meter.Update(9'000'000, speed);
    EXPECT_DOUBLE_EQ(speed, 2.0) << "too soon: the old rate stays";

    clock->Advance(1500ms);
    meter.Update(12'000'000, speed);
    EXPECT_DOUBLE_EQ(speed, 4.0) << "8 MB since the last computation, 2 s ago";
}

TEST(ThroughputMeterTest, ResetKeepsTheRateAndRestartsTheCount)
{
    auto clock = std::make_shared<FakeActionClock>();
    ThroughputMeter meter(clock);
    clock->Advance(2s);
    double speed = 0.0;
    meter.Update(10'000'000, speed);
    ASSERT_DOUBLE_EQ(speed, 5.0);

    // These 3 s must be dropped by the reset, or the one byte reading below would not be measured
    // from zero time.
    clock->Advance(3s);
    meter.Reset();
    EXPECT_DOUBLE_EQ(meter.ElapsedSeconds(), 0.0);
    meter.Update(1, speed);
    EXPECT_DOUBLE_EQ(speed, 5.0);
    clock->Advance(2s);
    meter.Update(2'000'000, speed);
    EXPECT_DOUBLE_EQ(speed, 1.0) << "counted from 0 again";
}

// Byte counts are unsigned, so subtracting 10 MB from 5 MB would wrap to a huge number; the old
// rate of 5.0 has to stay.
TEST(ThroughputMeterTest, AFallingCountIsNoProgress)
{
    auto clock = std::make_shared<FakeActionClock>();
    ThroughputMeter meter(clock);
    clock->Advance(2s);
    double speed = 0.0;
    meter.Update(10'000'000, speed);
    clock->Advance(2s);
    meter.Update(5'000'000, speed);
    EXPECT_DOUBLE_EQ(speed, 5.0);
}

// The measure at a pass's end: only for a pass that had no timed reading of its own.
TEST(ThroughputMeterTest, ConcludeMeasuresAPassTooShortForATimedReading)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds updateAfter; // 0: no timed reading in the pass
        std::uint64_t updateBytes;
        std::chrono::milliseconds endAfter;
        std::uint64_t endBytes;
        bool computed;
        double expected;
    };
    // Conclude has no one second minimum, but it still needs some bytes and a time above zero,
    // which also rules out a division by zero. In the third case the early reading computed
    // nothing, so the whole pass counts: 3 MB in 1 s.
    const Case cases[] = {
        { "4 MB in 0.4 s", 0ms, 0, 400ms, 4'000'000, true, 10.0 },
        { "a timed reading in the pass stands", 2000ms, 4'000'000, 300ms, 5'000'000, false, 2.0 },
        { "a reading too soon leaves the pass unmeasured", 500ms, 1'000'000, 500ms, 3'000'000, true, 3.0 },
        { "too few bytes", 0ms, 0, 400ms, 1500, false, 0.0 },
        { "no time passed", 0ms, 0, 0ms, 4'000'000, false, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<FakeActionClock>();
        ThroughputMeter meter(clock);
        // Where Conclude returns false, speed still receives the stored rate: 2.0 after a timed
        // reading, 0.0 if there was none.
        double speed = -1.0;
        if (c.updateAfter > 0ms) {
            clock->Advance(c.updateAfter);
            meter.Update(c.updateBytes, speed);
        }
        clock->Advance(c.endAfter);
        EXPECT_EQ(meter.Conclude(c.endBytes, speed), c.computed);
        EXPECT_DOUBLE_EQ(speed, c.expected);
    }
}

} // namespace
