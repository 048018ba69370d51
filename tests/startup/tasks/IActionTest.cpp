#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"
#include "startup/tasks/IAction.h"

#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// A task that follows the run contract over work of a given length.
class TimedTask : public IAction {
public:
    explicit TimedTask(int workMs)
        : m_workMs(workMs)
    {
        m_skippable = true;
        m_retriable = true;
    }

    void start() override
    {
        m_clock.start();
        emit started(QStringLiteral("Testing"));
        if (m_live)
            QThread::msleep(static_cast<unsigned long>(m_workMs));
        else
            emit update({}, QStringLiteral("Would test"));
        workDoneMs = m_clock.elapsed();
        waitMinimumDuration();
        if (!m_cancelled.load())
            emit finished();
        ++runsReturned;
    }

    bool live() const { return m_live; }

    std::atomic<qint64> workDoneMs { -1 };
    std::atomic<int> runsReturned { 0 };

private:
    int m_workMs;
};

// Runs a task on a thread of its own as the application object does, timing its signals
// on that thread.
class ThreadedTaskRun {
public:
    explicit ThreadedTaskRun(IAction& task)
        : m_task(task)
    {
        task.moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::started, &task, &IAction::start);
        QObject::connect(&task, &IAction::finished, &m_thread, &QThread::quit);
        QObject::connect(&task, &IAction::error, &m_thread, &QThread::quit);
        QObject::connect(
            &task, &IAction::started, &task,
            [this] {
                startedMs = m_clock.elapsed();
            },
            Qt::DirectConnection);
        QObject::connect(
            &task, &IAction::update, &task,
            [this](const QString&, const QString& secondary) {
                updates.push_back(secondary);
            },
            Qt::DirectConnection);
        QObject::connect(
            &task, &IAction::finished, &task,
            [this] {
                finishedMs = m_clock.elapsed();
                ++finishedCount;
            },
            Qt::DirectConnection);
        m_clock.start();
    }
    ~ThreadedTaskRun()
    {
        m_thread.quit();
        m_thread.wait();
    }

    // Starts a run and waits until its body has returned; the thread is stopped after it.
    bool run(const std::atomic<int>& returned)
    {
        const int before = returned.load();
        startedMs = finishedMs = -1;
        m_clock.restart();
        m_thread.start();
        const bool done = WaitUntil(
            [&] {
                return returned.load() > before;
            },
            std::chrono::seconds(30));
        m_thread.quit();
        return m_thread.wait(30000) && done;
    }

    std::atomic<qint64> startedMs { -1 };
    std::atomic<qint64> finishedMs { -1 };
    std::atomic<int> finishedCount { 0 };
    std::vector<QString> updates;

private:
    IAction& m_task;
    QThread m_thread;
    QElapsedTimer m_clock;
};

TEST(IActionTest, SuccessfulRunsLastAtLeastTheMinimumDuration)
{
    struct Case {
        const char* what;
        int workMs;
        bool dryRun;
        qint64 earliest; // finished after started, at least
        qint64 latest;   // at most
    };
    const std::vector<Case> cases = {
        { "short work waits out the rest", 200, false, 2990, 3600 },
        { "a dry run too", 200, true, 2990, 3600 },
        { "long work finishes at once", 5000, false, 4990, 5600 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartupOptions options;
        options.setFlag(StartupOptionNames::DryRun, c.dryRun);
        TimedTask task(c.workMs);
        task.loadOptions(options);
        EXPECT_EQ(task.live(), !c.dryRun);
        ThreadedTaskRun run(task);
        ASSERT_TRUE(run.run(task.runsReturned));
        EXPECT_EQ(run.finishedCount.load(), 1);
        const qint64 took = run.finishedMs - run.startedMs;
        EXPECT_GE(took, c.earliest);
        EXPECT_LE(took, c.latest);
        EXPECT_EQ(run.updates.size(), c.dryRun ? 1u : 0u);
    }
}

TEST(IActionTest, CancelledTaskNeverFinishesAgain)
{
    TimedTask task(0);
    ThreadedTaskRun run(task);
    // Queued into the task's thread as the window's cancel is: it arrives while the task
    // sleeps out its minimum duration.
    QObject::connect(&task, &IAction::started, &task, &IAction::cancel, Qt::QueuedConnection);
    ASSERT_TRUE(run.run(task.runsReturned));
    EXPECT_GE(run.startedMs.load(), 0);
    EXPECT_EQ(run.finishedCount.load(), 0);

    ASSERT_TRUE(run.run(task.runsReturned));
    EXPECT_GE(run.startedMs.load(), 0);
    EXPECT_EQ(run.finishedCount.load(), 0);
}

TEST(IActionTest, DirectCancelSkipsTheMinimumWait)
{
    TimedTask task(200);
    ThreadedTaskRun run(task);
    task.cancel();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(run.run(task.runsReturned));
    EXPECT_EQ(run.finishedCount.load(), 0);
    EXPECT_LT(clock.elapsed(), 2500);
}

// A task that fails with nothing but what failed.
class FailingTask : public IAction {
public:
    void start() override { emit error(QStringLiteral("Could not prepare")); }
};

TEST(IActionTest, ErrorDefaultsToNoSecondTextAndNoChoices)
{
    FailingTask task;
    EXPECT_FALSE(task.isSkippable());
    EXPECT_FALSE(task.isRetriable());
    std::vector<std::tuple<QString, QString, bool, bool, bool>> errors;
    QObject::connect(
        &task, &IAction::error,
        [&](const QString& primary, const QString& secondary, bool retriable, bool skippable, bool configurable) {
            errors.emplace_back(primary, secondary, retriable, skippable, configurable);
        });
    task.start();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_tuple(QStringLiteral("Could not prepare"), QString(), false, false, false));
}

} // namespace
