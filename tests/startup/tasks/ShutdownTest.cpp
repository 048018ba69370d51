#include "startup/tasks/Shutdown.h"

#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"

#include "RecordedRun.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

QString countdownText(int seconds)
{
    return QStringLiteral("Shutting down to Out of Box Experience (OOBE) in %1 seconds...").arg(seconds);
}

// The countdown does not look at the switch; a dry run is where it matters least.
struct DryRun : StartupOptions {
    DryRun() { setFlag(QLatin1String(StartupOptionNames::DryRun), true); }
};

} // namespace

TEST(ShutdownTest, CountsDownFromTenToOneASecondApartThenFinishes)
{
    Shutdown task;
    EXPECT_FALSE(task.isRetriable());
    EXPECT_FALSE(task.isSkippable());
    RecordedRun run(task, DryRun());
    ASSERT_TRUE(run.waitReturned());

    const auto all = run.signalsSoFar();
    ASSERT_EQ(all.size(), 11u) << run.describe();
    EXPECT_EQ(all.front().name, "started");
    EXPECT_EQ(all.front().texts.at(0), countdownText(10));
    for (int i = 1; i <= 9; ++i) {
        const auto& signal = all.at(static_cast<size_t>(i));
        EXPECT_EQ(signal.name, "update");
        EXPECT_EQ(signal.texts, QStringList({ countdownText(10 - i), QString() })) << run.describe();
        // A second apart, give or take the scheduler.
        EXPECT_GE(signal.atMs - all.at(static_cast<size_t>(i - 1)).atMs, 950) << run.describe();
        EXPECT_LT(signal.atMs - all.at(static_cast<size_t>(i - 1)).atMs, 2000) << run.describe();
    }
    EXPECT_EQ(all.back().name, "finished");
    EXPECT_GE(all.back().atMs - all.front().atMs, 9950);
}

TEST(ShutdownTest, CancelAfterFourStopsTheCountdownWithoutFinished)
{
    Shutdown task;
    RecordedRun run(task, DryRun());
    ASSERT_TRUE(run.waitFor("update", countdownText(4))) << run.describe();
    QElapsedTimer clock;
    clock.start();
    run.cancelQueued();
    ASSERT_TRUE(run.waitReturned());
    // The queued cancel is seen within a step of the countdown, not at its next second.
    EXPECT_LT(clock.elapsed(), 900);

    const auto updates = run.named("update");
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back().texts.at(0), countdownText(4)) << run.describe();
    EXPECT_EQ(run.count("finished"), 0);
    EXPECT_EQ(run.count("error"), 0);
}
