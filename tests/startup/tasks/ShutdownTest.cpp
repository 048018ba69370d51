/*
 * Runs the shutdown countdown in a dry run and checks what it reports and how soon it reacts to a
 * cancel. StartupTaskRun starts the task and records its signals with their times, which the tests
 * read back once WaitReturned has confirmed the end. The first test follows a whole countdown and
 * the second cuts one short, so both take real seconds.
 */
#include "startup/tasks/Shutdown.h"

#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"

#include "support/StartupTaskRun.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using Kind = StartupTaskRun::Signal::Kind;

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
    StartupTaskRun run(task, DryRun());
    ASSERT_TRUE(run.WaitReturned());

    const auto all = run.Signals();
    // One Started for second 10, nine Updates for 9 down to 1, and one Finished make 11.
    ASSERT_EQ(all.size(), 11u) << run.Describe();
    EXPECT_EQ(all.front().kind, Kind::Started);
    EXPECT_EQ(all.front().Texts().at(0), countdownText(10));
    // Signal i shows 10 - i seconds: the first update reads 9 and the ninth reads 1.
    for (int i = 1; i <= 9; ++i) {
        const auto& signal = all.at(static_cast<size_t>(i));
        EXPECT_EQ(signal.kind, Kind::Update);
        EXPECT_EQ(signal.Texts(), QStringList({ countdownText(10 - i), QString() })) << run.Describe();
        // A second apart, give or take the scheduler.
        EXPECT_GE(signal.ms - all.at(static_cast<size_t>(i - 1)).ms, 950) << run.Describe();
        EXPECT_LT(signal.ms - all.at(static_cast<size_t>(i - 1)).ms, 2000) << run.Describe();
    }
    EXPECT_EQ(all.back().kind, Kind::Finished);
    EXPECT_GE(all.back().ms - all.front().ms, 9950);
}

TEST(ShutdownTest, CancelAfterFourStopsTheCountdownWithoutFinished)
{
    Shutdown task;
    StartupTaskRun run(task, DryRun());
    ASSERT_TRUE(run.WaitFor(Kind::Update, countdownText(4))) << run.Describe();
    QElapsedTimer clock;
    clock.start();
    run.CancelQueued();
    ASSERT_TRUE(run.WaitReturned());
    // The queued cancel is seen within a step of the countdown, not at its next second.
    EXPECT_LT(clock.elapsed(), 900);

    // No text for 3 may follow the cancel, and a cancelled countdown reports neither success nor
    // an error.
    const auto updates = run.Of(Kind::Update);
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back().Texts().at(0), countdownText(4)) << run.Describe();
    EXPECT_EQ(run.Count(Kind::Finished), 0);
    EXPECT_EQ(run.Count(Kind::Error), 0);
}
