/*
 * Tests the memory stress code at two levels. The plain tests call the MemoryStress functions
 * directly: they size a buffer from free memory, hold it against what the kernel has, and run
 * passes with two callbacks, one asked whether to stop, one called between fill and check, where
 * bytes are damaged. The engine tests run MemoryStressTest against WMI fixtures and a fake front
 * end. The fill pattern is shared by the whole program and keeps rotating, so a test can't assume
 * its starting position.
 */
#include "FakeFrontends.h"
#include "HardwareTestsSupport.h"

#include "HardwareTests/src/core/MemoryStress.h"
#include "HardwareTests/src/core/MemoryStressTest.h"
#include "support/LogCapture.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

using namespace zkq::vormish;
namespace M = zkq::vormish::MemoryStress;

namespace {

using MemoryFrontend = MemoryStressTestFrontend;
constexpr std::uint64_t MiB = 1024 * 1024;
using HardwareTestsSupport::FastTickMs;
using HardwareTestsSupport::NoTickMs;

// Above the threshold the attempt is free memory less 500 MiB, and the size is that cut down to
// whole 257-byte blocks: 600 MiB free gives an attempt of 104857600, which is 408006 blocks and 58
// bytes over, so 104857542. Below the threshold the attempt is the same whatever the free figure.
TEST(MemoryStressPlanTest, BufferForFreeMemory)
{
    struct Case {
        std::uint64_t free;
        bool low;
        std::uint64_t attempt;
        std::uint64_t size;
    };
    // Exactly at the threshold the attempt is one block and no longer counts as low memory. With
    // 256 bytes more it is 513, one byte short of two blocks, so the size stays at 257.
    const Case cases[] = {
        { 600 * MiB, false, 104857600, 104857542 }, { 700 * MiB, false, 209715200, 209715084 },
        { 400 * MiB, true, 524288257, 524288224 },  { M::LowThreshold - 1, true, 524288257, 524288224 },
        { M::LowThreshold, false, 257, 257 },       { M::LowThreshold + 256, false, 513, 257 },
    };
    for (const Case& c : cases) {
        const M::Plan plan = M::plan(c.free);
        EXPECT_EQ(plan.lowMemory, c.low) << c.free;
        EXPECT_EQ(plan.attempt, c.attempt) << c.free;
        EXPECT_EQ(plan.size, c.size) << c.free;
        EXPECT_EQ(plan.size % M::BlockSize, 0u) << c.free;
    }
}

// Linux grants more than it has; a buffer is taken only within what the kernel can give
// now, less the reserve.
TEST(MemoryStressPlanTest, BufferFitsWithinAvailableMemoryLessTheReserve)
{
    struct Case {
        std::uint64_t size;
        std::optional<std::uint64_t> available;
        bool fits;
    };
    // The reserve is 500 MiB and the bound is inclusive: 100 MiB fits in 600 MiB but not in one
    // byte less. An unknown or zero figure refuses the buffer; an unsigned subtraction of the
    // reserve from 0 would wrap to a huge value, which the zero row would catch.
    const Case cases[] = {
        { 100 * MiB, 600 * MiB, true },
        { 100 * MiB, 600 * MiB - 1, false },
        { 257, 500 * MiB, false },
        { 257, std::nullopt, false },
        { 257, 0, false },
        { 257, 501 * MiB, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(M::fits(c.size, c.available), c.fits) << c.size << " of " << c.available.value_or(0);
    const auto available = M::availableMemory();
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, 0u);
}

// A few passes over a small buffer, some of them corrupted between fill and check.
class MemoryPassesTest : public ::testing::Test {
protected:
    // Runs until the given pass has been filled, corrupting one or two blocks of each
    // listed pass.
    M::Outcome run(const std::vector<int>& corrupted, int lastPass, bool twoBlocks = false)
    {
        // Passes count from 0, so -1 means none filled yet. With lastPass 6 the stop callback
        // turns true after seven passes.
        int filled = -1;
        return M::runPasses(
            buffer.data(), buffer.size(),
            [&] {
                return filled >= lastPass;
            },
            [&](unsigned char* data, std::size_t size, int pass) {
                EXPECT_EQ(size, 40 * M::BlockSize);
                filled = pass;
                if (std::find(corrupted.begin(), corrupted.end(), pass) != corrupted.end()) {
                    // XOR with a nonzero mask changes the byte whatever the rotated pattern has
                    // put there; a fixed value might equal it.
                    data[100] ^= 0xFF;
                    if (twoBlocks)
                        data[30 * M::BlockSize] ^= 0x01;
                }
            });
    }

    std::vector<unsigned char> buffer = std::vector<unsigned char>(40 * M::BlockSize + 100);
};

TEST_F(MemoryPassesTest, CorruptedPassesCountOncePerPass)
{
    struct Case {
        const char* name;
        std::vector<int> corrupted;
        int lastPass;
        bool twoBlocks;
        M::Outcome outcome;
    };
    // Five bad passes are the limit, and they need not be consecutive. Two bad blocks in one pass
    // count once, or the third row would reach eight. In the last row the fifth failure comes just
    // as the stop callback turns true, and the failure wins.
    const Case cases[] = {
        { "clean", {}, 6, false, M::Outcome::Passed },
        { "four bad passes, then time out", { 0, 1, 2, 3 }, 6, false, M::Outcome::Passed },
        { "four passes with two bad blocks each", { 0, 1, 2, 3 }, 6, true, M::Outcome::Passed },
        { "five bad passes", { 0, 1, 2, 3, 4 }, 8, false, M::Outcome::Failed },
        { "five bad passes apart", { 0, 2, 4, 6, 8 }, 12, false, M::Outcome::Failed },
        { "fifth bad pass is the last", { 1, 2, 3, 4, 5 }, 5, false, M::Outcome::Failed },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.corrupted, c.lastPass, c.twoBlocks), c.outcome) << c.name;
}

// The stop callback is asked before the first fill, so a stop already due leaves the buffer at the
// zeros the vector started with, and the outcome is Passed.
TEST_F(MemoryPassesTest, StopBeforeTheFirstPassTouchesNothing)
{
    int calls = 0;
    EXPECT_EQ(M::runPasses(
                  buffer.data(), buffer.size(),
                  [] {
                      return true;
                  },
                  [&](unsigned char*, std::size_t, int) {
                      ++calls;
                  }),
              M::Outcome::Passed);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](unsigned char b) {
        return b == 0;
    }));
}

// A buffer of several runs of blocks and a part run: every block is filled with the
// pattern, a changed byte in any run (the first, the last block of one, the part run's
// last) fails the pass, and a byte past the last whole block is neither written nor read.
TEST(MemoryRunsTest, EveryBlockOfEveryRunIsFilledAndChecked)
{
    const std::size_t blocks = 2 * M::RunBlocks + 7;
    const std::size_t changed[]
        = { 3, M::RunBlocks * M::BlockSize - 1, M::RunBlocks * M::BlockSize + 5, blocks * M::BlockSize - 1 };
    for (const std::size_t at : changed) {
        std::vector<unsigned char> buffer(blocks * M::BlockSize + 100, 0xEE);
        bool filledRight = true;
        int passes = 0;
        const M::Outcome outcome = M::runPasses(
            buffer.data(), buffer.size(),
            [&] {
                // Only a bound for damage that goes unnoticed: the loop would then end after nine
                // passes, while noticed damage ends it after five.
                return passes > 8;
            },
            [&](unsigned char* data, std::size_t size, int) {
                ++passes;
                EXPECT_EQ(size, blocks * M::BlockSize);
                // pattern() still gives the current pass's bytes while this callback runs. The
                // comparison has to come before the damage below, or it would meet the changed
                // byte.
                for (std::size_t b = 0; b < blocks; ++b)
                    filledRight
                        = filledRight && std::equal(M::pattern(), M::pattern() + M::BlockSize, data + b * M::BlockSize);
                data[at] ^= 0x10;
            });
        EXPECT_EQ(outcome, M::Outcome::Failed) << at;
        EXPECT_EQ(passes, M::MaxFailingPasses) << at;
        EXPECT_TRUE(filledRight) << at;
        EXPECT_TRUE(std::all_of(buffer.end() - 100, buffer.end(), [](unsigned char b) {
            return b == 0xEE;
        })) << at;
    }
}

// Each pass writes the pattern left-rotated by 13 from the one before; it holds every
// byte value once and one more.
TEST_F(MemoryPassesTest, PatternRotatesBetweenPasses)
{
    // A copy, because the passes rotate what pattern() shows.
    std::vector<unsigned char> before(M::pattern(), M::pattern() + M::BlockSize);
    // Earlier passes of this program may have rotated it already.
    std::set<unsigned char> values(before.begin(), before.end());
    EXPECT_EQ(values.size(), 256u);
    std::vector<std::vector<unsigned char>> written;
    int filled = -1;
    M::runPasses(
        buffer.data(), buffer.size(),
        [&] {
            return filled >= 1;
        },
        [&](unsigned char* data, std::size_t, int pass) {
            filled = pass;
            written.emplace_back(data + 5 * M::BlockSize, data + 6 * M::BlockSize);
        });
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], before);
    // The first pass uses the pattern as found. For the second, the byte at index 13 moves to
    // index 0 and the first 13 go to the end.
    std::rotate(before.begin(), before.begin() + 13, before.end());
    EXPECT_EQ(written[1], before);
}

// The engine over a machine whose WMI says how much memory is free.
class MemoryStressEngineTest : public ::testing::Test {
protected:
    // Free memory is written in KiB and the total in bytes, so 600 MiB becomes 614400. Only the
    // reported figure is faked: the allocation is still held against what the kernel really has.
    void setFree(std::uint64_t bytes)
    {
        machine.WriteFile("wmi/Win32_OperatingSystem.json",
                          QStringLiteral(R"([{"FreePhysicalMemory": "%1"}])").arg(bytes / 1024).toUtf8());
        machine.WriteFile("wmi/Win32_ComputerSystem.json", R"([{"TotalPhysicalMemory": "8589934592"}])");
    }

    TestMachine machine { QJsonObject { { "hardwareSource", "fixtures" } } };
    // One minute, which the engine counts as 60 ticks, from 59 down to 0.
    QMap<QString, QVariant> settings { { "memory.duration", 1 } };
};

TEST_F(MemoryStressEngineTest, SixHundredMiBFreePassesWhenTheTimeRunsOut)
{
    setFree(600 * MiB);
    LogCapture log;
    auto* frontend = new FakeMemoryFrontend;
    MemoryStressTest test(frontend, settings, nullptr, FastTickMs);
    QSignalSpy finished(&test, &ITest::finished);
    test.start();
    // start() itself reports no progress; the first figure, 59, comes with a later tick.
    EXPECT_TRUE(frontend->progress.isEmpty());
    ASSERT_TRUE(WaitUntil([&] {
        return finished.count() == 1;
    }));
    EXPECT_EQ(finished.at(0).at(0).value<ITest::TestResult>(), ITest::Pass);
    EXPECT_TRUE(log.Contains("MemoryTestWorker: Attempting to allocate 104857600 bytes."));
    EXPECT_FALSE(log.Contains("free memory low"));
    QList<int> expected;
    for (int s = 59; s >= 0; --s)
        expected << s;
    EXPECT_EQ(frontend->progress.mid(0, 60), expected);
    EXPECT_TRUE(test.notes().isEmpty());
    EXPECT_EQ(test.details().value("duration"), "60");
}

TEST_F(MemoryStressEngineTest, LowMemoryWarnsAndTriesTheAssumedFigure)
{
    setFree(400 * MiB);
    LogCapture log;
    auto* frontend = new FakeMemoryFrontend;
    MemoryStressTest test(frontend, settings, nullptr, NoTickMs);
    QSignalSpy finished(&test, &ITest::finished);
    test.start();
    // The assumed 1048576257 bytes less the 500 MiB reserve give 524288257, though the fixture
    // reports only 419430400 free.
    ASSERT_TRUE(log.WaitFor("MemoryTestWorker: Attempting to allocate 524288257 bytes.", 1, std::chrono::seconds(20)));
    EXPECT_TRUE(log.Contains("Memory Test: free memory low: 419430400 Total: 8589934592"));
    EXPECT_TRUE(log.Contains("Using default minimum to proceed with the testing: 1048576257"));
    frontend->act(MemoryFrontend::OperatorSkipsTest);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<ITest::TestResult>(), ITest::Skipped);
    // The worker may still be winding down after the skip, so its existence alone is no failure.
    EXPECT_FALSE(test.hasWorker() && test.isRunning());
}

// More than the kernel has now is refused as a failed allocation, never taken.
TEST_F(MemoryStressEngineTest, AboveAvailableMemoryFailsCleanly)
{
    // 64 TiB; the cast makes the shift 64 bits wide, as an int could not hold it.
    setFree(std::uint64_t(64) << 40);
    LogCapture log;
    auto* frontend = new FakeMemoryFrontend;
    MemoryStressTest test(frontend, settings, nullptr, NoTickMs);
    QSignalSpy finished(&test, &ITest::finished);
    test.start();
    ASSERT_TRUE(WaitUntil([&] {
        return finished.count() == 1;
    }));
    EXPECT_EQ(finished.at(0).at(0).value<ITest::TestResult>(), ITest::Fail);
    EXPECT_EQ(test.notes(),
              (QList<QPair<QString, QString>> { { "Note", "Unable to allocate a portion of memory for the test." } }));
    EXPECT_TRUE(log.Contains("Memory Test: The attempt to allocate"));
    EXPECT_EQ(frontend->views, (QList<int> { MemoryFrontend::TestRunning, MemoryFrontend::Hidden }));
}

// The worker's verdict after an abort is dropped: no result, no details.
TEST_F(MemoryStressEngineTest, VerdictAfterAbortChangesNothing)
{
    setFree(std::uint64_t(64) << 40);
    LogCapture log;
    auto* frontend = new FakeMemoryFrontend;
    MemoryStressTest test(frontend, settings, nullptr, NoTickMs);
    QSignalSpy finished(&test, &ITest::finished);
    QSignalSpy details(&test, &ITest::detailAdded);
    QSignalSpy aborted(&test, &ITest::aborted);
    test.start();
    // Once this line is logged the allocation has failed, so abort() comes when the outcome is
    // already settled.
    ASSERT_TRUE(log.WaitFor("Memory Test: The attempt to allocate", 1, std::chrono::seconds(20)));
    test.abort();
    // The counts below mean something only when the worker is gone, since until then a late
    // verdict could still arrive.
    ASSERT_TRUE(WaitUntil([&] {
        return !test.hasWorker();
    }));
    EXPECT_EQ(aborted.count(), 1);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(details.count(), 0);
    EXPECT_TRUE(test.notes().isEmpty());
    EXPECT_EQ(test.state(), MemoryStressTest::NotRunning);
}

} // namespace
