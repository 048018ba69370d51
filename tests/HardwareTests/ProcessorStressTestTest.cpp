/*
 * Checks the processor load test from both sides: the countdown that the operator sees and the
 * worker threads behind it. The tick length is a constructor argument, so each test chooses how
 * fast the seconds pass. Starting the test creates the workers, and its end, by countdown or by
 * Skip, has to leave none in its list.
 */
#include "FakeFrontends.h"
#include "HardwareTestsSupport.h"

#include "HardwareTests/src/core/ProcessorStressTest.h"
#include "HardwareTests/src/core/ProcessorStressTestWorker.h"
#include "support/WaitUntil.h"

#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <sched.h>

using namespace zkq::vormish;

namespace {

using ProcessorFrontend = ProcessorStressTestFrontend;

using HardwareTestsSupport::FastTickMs;
using HardwareTestsSupport::NoTickMs;

// An invalid QVariant leaves the key out, which stands for a setting that was never made.
QMap<QString, QVariant> minutes(const QVariant& value)
{
    QMap<QString, QVariant> settings;
    if (value.isValid())
        settings.insert("processor.duration", value);
    return settings;
}

TEST(ProcessorStressTestTest, ShortDurationsRunAMinute)
{
    // 0 and -5 are raised to one minute; 1 is the shortest duration that is taken as it is.
    for (const QVariant& value : { QVariant(0), QVariant(-5), QVariant(1) }) {
        QMap<QString, QVariant> settings = minutes(value);
        ProcessorStressTest test(new FakeProcessorFrontend, settings, nullptr, NoTickMs);
        EXPECT_EQ(test.durationSeconds(), 60) << value.toInt();
    }
}

// The countdown shows every second from the full duration down to 0 and passes on the
// tick after, with the duration and times in the details.
TEST(ProcessorStressTestTest, CountsDownTickByTickThenPasses)
{
    QMap<QString, QVariant> settings = minutes(1);
    auto* frontend = new FakeProcessorFrontend;
    ProcessorStressTest test(frontend, settings, nullptr, FastTickMs);
    QSignalSpy finished(&test, &ITest::finished);
    test.start();
    EXPECT_EQ(frontend->views, QList<int> { ProcessorFrontend::TestRunning });
    // value(0) yields 0 for an empty list, so a missing first report fails the check instead of
    // reading past the end.
    ASSERT_EQ(frontend->progress.value(0), 60);
    ASSERT_TRUE(WaitUntil([&] {
        return finished.count() == 1;
    }));
    // Both ends are shown, which makes 61 entries for 60 seconds.
    QList<int> expected;
    for (int s = 60; s >= 0; --s)
        expected << s;
    EXPECT_EQ(frontend->progress, expected);
    EXPECT_EQ(finished.at(0).at(0).value<ITest::TestResult>(), ITest::Pass);
    EXPECT_EQ(test.details().value("duration"), "60");
    EXPECT_FALSE(test.details().value("start_time").isEmpty());
    EXPECT_FALSE(test.details().value("end_time").isEmpty());
    EXPECT_EQ(frontend->views, (QList<int> { ProcessorFrontend::TestRunning, ProcessorFrontend::Hidden }));
    EXPECT_TRUE(test.workers().isEmpty());
}

// One worker per processor this process may run on (QM_EXPECTED_PROCESSORS, when set,
// says how many the test was started with), each stopped by Skip.
TEST(ProcessorStressTestTest, OneWorkerPerProcessorNoneAfterSkip)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Process id 0 means the caller. The mask can hold fewer processors than the machine has, for
    // instance under taskset, so the installed number would be the wrong yardstick.
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const int allowed = CPU_COUNT(&set);
    if (qEnvironmentVariableIsSet("QM_EXPECTED_PROCESSORS")) {
        ASSERT_EQ(allowed, qEnvironmentVariableIntValue("QM_EXPECTED_PROCESSORS"));
    }

    QMap<QString, QVariant> settings = minutes(20);
    auto* frontend = new FakeProcessorFrontend;
    ProcessorStressTest test(frontend, settings, nullptr, NoTickMs);
    QSignalSpy finished(&test, &ITest::finished);
    test.start();
    // The workers delete themselves after their end, and a QPointer then turns null where a plain
    // pointer would dangle.
    QList<QPointer<ProcessorStressTestWorker>> workers;
    QList<int> indexes;
    for (ProcessorStressTestWorker* worker : test.workers()) {
        workers << worker;
        indexes << worker->index();
    }
    QList<int> expected;
    for (int i = 0; i < allowed; ++i)
        expected << i;
    // Indexes run from 0 without gaps or repeats, in the order of the list.
    EXPECT_EQ(indexes, expected);
    // A worker in the list may not have run yet; a unit count above 0 proves that its thread has
    // done work.
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& worker : workers)
            if (worker->units() == 0)
                return false;
        return true;
    }));

    frontend->act(ProcessorFrontend::OperatorSkipsTest);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<ITest::TestResult>(), ITest::Skipped);
    EXPECT_FALSE(test.details().value("end_time").isEmpty());
    EXPECT_TRUE(test.workers().isEmpty());
    // Skip returns only when the threads have ended, so there is no wait here. A null pointer
    // means that the worker is already deleted.
    for (const auto& worker : workers)
        EXPECT_TRUE(!worker || worker->isFinished());
    // Each deletes itself once its end has been delivered.
    EXPECT_TRUE(WaitUntil([&] {
        for (const auto& worker : workers)
            if (worker)
                return false;
        return true;
    }));
}

} // namespace
