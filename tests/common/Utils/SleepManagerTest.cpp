/*
 * Puts a SleepManager through awake periods and reads the execution-state events kept by the
 * TestMachine to see when idle sleep was blocked and given back. One test calls OnTimeout by hand,
 * the other lets the event loop run the manager's own timer. The machine is declared before the
 * manager, so it still exists when the manager's destructor gives sleep back.
 */
#include "support/TestMachine.h"

#include "common/Utils/SleepManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

using Common::Utils::SleepManager;

namespace {

constexpr const char* kPrevent = "execution-state 0x80000003";
constexpr const char* kAllow = "execution-state 0x80000000";

// Ticks until idle sleep is given back; the ticks are driven by hand.
int TicksUntilReleased(SleepManager& manager, int limit = 1000)
{
    int ticks = 0;
    // The limit ends the loop if the manager never lets go, so a failure shows as a wrong count
    // and not as a hang.
    while (manager.IsKeepingAwake() && ticks < limit) {
        manager.OnTimeout();
        ++ticks;
    }
    return ticks;
}

int Count(const QStringList& events, const char* text)
{
    int count = 0;
    for (const QString& event : events)
        count += event.contains(QLatin1String(text));
    return count;
}

} // namespace

TEST(SleepManagerTest, PeriodsLastTheLongestRequestPlusOneTick)
{
    TestMachine machine;
    SleepManager manager(3600000);
    manager.Start(30);
    for (int tick = 0; tick < 30; ++tick) {
        manager.OnTimeout();
        if (tick == 5)
            manager.Start(10); // shorter: changes nothing
    }
    EXPECT_TRUE(manager.IsKeepingAwake());
    manager.OnTimeout();
    EXPECT_FALSE(manager.IsKeepingAwake());
    EXPECT_EQ(manager.MinutesLeft(), 0);

    manager.Start(30);
    for (int tick = 0; tick < 5; ++tick)
        manager.OnTimeout();
    // With 26 ticks of the old period left, the longer request takes over and counts from now: 60
    // + 1 = 61.
    manager.Start(60);
    EXPECT_EQ(TicksUntilReleased(manager), 61);

    manager.Start(0);
    EXPECT_EQ(TicksUntilReleased(manager), 1);

    // One request and one release per awake period, in order.
    QStringList power;
    for (const QString& event : machine.Events())
        if (event.contains(QLatin1String("execution-state")))
            power << event;
    // Three periods make six events; Start(10) and Start(60) fall inside running periods and add
    // none.
    ASSERT_EQ(power.size(), 6) << power.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < power.size(); ++i)
        EXPECT_TRUE(power[i].contains(QLatin1String(i % 2 ? kAllow : kPrevent))) << power[i].toStdString();
}

TEST(SleepManagerTest, TheTimerCountsTheTicksAndTheDestructorReleases)
{
    TestMachine machine;
    {
        SleepManager manager(5);
        manager.Start(2);
        const QDeadlineTimer deadline(5000);
        while (manager.IsKeepingAwake() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_FALSE(manager.IsKeepingAwake());
        // Still awake when the block ends, so the second release can come only from the
        // destructor.
        manager.Start(100);
        EXPECT_TRUE(manager.IsKeepingAwake());
    }
    const QStringList events = machine.Events();
    EXPECT_EQ(Count(events, kPrevent), 2);
    EXPECT_EQ(Count(events, kAllow), 2);
    EXPECT_TRUE(events.last().contains(QLatin1String(kAllow)));
}
