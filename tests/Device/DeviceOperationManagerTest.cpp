#include "Device/DeviceOperationManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using Common::DataStructs::WipeProgress;

namespace {

using namespace std::chrono_literals;

// What a fake operation went through, kept beyond the operation's life.
struct Trace {
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
    bool returned = false;
    bool destroyed = false;
    bool release = false;
    int runs = 0;
    std::vector<CancelSource> cancels;

    void Set(bool Trace::*flag)
    {
        std::lock_guard lock(mutex);
        this->*flag = true;
        changed.notify_all();
    }
    bool WaitFor(bool Trace::*flag)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] {
            return this->*flag;
        });
    }
    bool Get(bool Trace::*flag)
    {
        std::lock_guard lock(mutex);
        return this->*flag;
    }
    std::vector<CancelSource> Cancels()
    {
        std::lock_guard lock(mutex);
        return cancels;
    }
};

// Runs until released or cancelled; reports a fixed running state.
class FakeOperation : public IDeviceOperation {
public:
    explicit FakeOperation(std::shared_ptr<Trace> trace, std::int32_t state = 10)
        : m_trace(std::move(trace))
        , m_state(state)
    {
    }
    ~FakeOperation() override { m_trace->Set(&Trace::destroyed); }

    void Run() override
    {
        std::unique_lock lock(m_trace->mutex);
        ++m_trace->runs;
        m_trace->running = true;
        m_trace->changed.notify_all();
        m_trace->changed.wait(lock, [&] {
            return m_trace->release || m_cancel.load();
        });
        m_trace->returned = true;
        m_trace->changed.notify_all();
    }
    bool Cancel(CancelSource source) override
    {
        std::lock_guard lock(m_trace->mutex);
        m_trace->cancels.push_back(source);
        const bool previous = m_cancel.exchange(true);
        m_trace->changed.notify_all();
        return previous;
    }
    bool IsCancelled() const override { return m_cancel; }
    WipeProgress GetProgress() override
    {
        WipeProgress progress;
        progress.State = m_state;
        progress.StorageDeviceUUID = "fake";
        return progress;
    }
    void GetByteDistributionStats(ByteDistribution& counters) override { counters[0x5A] = 7; }

private:
    std::shared_ptr<Trace> m_trace;
    std::int32_t m_state;
    std::atomic<bool> m_cancel { false };
};

struct Fake {
    std::shared_ptr<Trace> trace = std::make_shared<Trace>();
    std::unique_ptr<IDeviceOperation> Make(std::int32_t state = 10)
    {
        return std::make_unique<FakeOperation>(trace, state);
    }
    void Release() { trace->Set(&Trace::release); }
};

// Polls the manager until the key's worker has ended.
bool WaitUntilFinished(const DeviceOperationManager& manager, std::size_t index)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto all = manager.GetAllProgress();
        if (index < all.size() && all[index].IsFinished()) {
            return true;
        }
        std::this_thread::yield();
    }
    return false;
}

TEST(DeviceOperationManagerTest, ASecondOperationForOneKeyIsRefusedAndNeverRuns)
{
    DeviceOperationManager manager;
    Fake first, second;
    ASSERT_TRUE(manager.AddOperation("disk-1", first.Make(), true));
    ASSERT_TRUE(first.trace->WaitFor(&Trace::running));

    EXPECT_FALSE(manager.AddOperation("disk-1", second.Make(), true));
    EXPECT_TRUE(second.trace->Get(&Trace::destroyed));
    EXPECT_EQ(second.trace->runs, 0);
    EXPECT_FALSE(manager.AddOperation("disk-1", nullptr, true));

    first.Release();
    ASSERT_TRUE(WaitUntilFinished(manager, 0));
    EXPECT_EQ(first.trace->runs, 1) << "the registered one is untouched";
    EXPECT_FALSE(first.trace->Get(&Trace::destroyed));

    manager.RemoveOperation("disk-1");
    EXPECT_TRUE(first.trace->Get(&Trace::destroyed));
    EXPECT_TRUE(manager.AddOperation("disk-1", second.Make(), false)) << "the key is free once removed";
}

TEST(DeviceOperationManagerTest, CancelReachesARunningOperationOnly)
{
    DeviceOperationManager manager;
    Fake fake;
    EXPECT_FALSE(manager.Cancel("unknown", CancelSource::User));
    ASSERT_TRUE(manager.AddOperation("disk-1", fake.Make(), true));
    ASSERT_TRUE(fake.trace->WaitFor(&Trace::running));

    EXPECT_TRUE(manager.Cancel("disk-1", CancelSource::User));
    ASSERT_TRUE(fake.trace->WaitFor(&Trace::returned));
    ASSERT_TRUE(WaitUntilFinished(manager, 0));

    EXPECT_FALSE(manager.Cancel("disk-1", CancelSource::User)) << "cancel after the worker finished";
    EXPECT_EQ(fake.trace->Cancels(), std::vector<CancelSource> { CancelSource::User })
        << "the finished operation is not asked again";
}

TEST(DeviceOperationManagerTest, AFinishedWorkerIsReportedDoneWhateverItsLastSnapshotSaid)
{
    DeviceOperationManager manager;
    Fake running, finished, failed;
    ASSERT_TRUE(manager.AddOperation("a", running.Make(10), true));
    ASSERT_TRUE(manager.AddOperation("b", finished.Make(10), true));
    ASSERT_TRUE(manager.AddOperation("c", failed.Make(15), true));
    finished.Release();
    failed.Release();
    ASSERT_TRUE(WaitUntilFinished(manager, 1));
    ASSERT_TRUE(WaitUntilFinished(manager, 2));

    const auto all = manager.GetAllProgress();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].State, 10) << "still running";
    EXPECT_EQ(all[1].State, 13);
    EXPECT_EQ(all[2].State, 15) << "a terminal state stays";
    running.Release();
}

TEST(DeviceOperationManagerTest, RemovingARunningOperationCancelsItAsRemovedAndWaitsForIt)
{
    DeviceOperationManager manager;
    Fake fake;
    ASSERT_TRUE(manager.AddOperation("disk-1", fake.Make(), true));
    ASSERT_TRUE(fake.trace->WaitFor(&Trace::running));

    manager.RemoveOperation("disk-1");
    EXPECT_TRUE(fake.trace->Get(&Trace::returned)) << "Run has returned before RemoveOperation does";
    EXPECT_TRUE(fake.trace->Get(&Trace::destroyed));
    EXPECT_EQ(fake.trace->Cancels(), std::vector<CancelSource> { CancelSource::DeviceRemoved });
    EXPECT_FALSE(manager.HasOperation("disk-1"));
    manager.RemoveOperation("disk-1");
}

TEST(DeviceOperationManagerTest, RemovingAFinishedOperationDoesNotCancelIt)
{
    DeviceOperationManager manager;
    Fake fake;
    ASSERT_TRUE(manager.AddOperation("disk-1", fake.Make(), true));
    fake.Release();
    ASSERT_TRUE(WaitUntilFinished(manager, 0));
    manager.RemoveOperation("disk-1");
    EXPECT_TRUE(fake.trace->Cancels().empty());
    EXPECT_TRUE(fake.trace->Get(&Trace::destroyed));
}

TEST(DeviceOperationManagerTest, CancelAllSkipsFinishedOperations)
{
    DeviceOperationManager manager;
    Fake a, b, c;
    ASSERT_TRUE(manager.AddOperation("c", c.Make(), true));
    ASSERT_TRUE(manager.AddOperation("a", a.Make(), true));
    ASSERT_TRUE(manager.AddOperation("b", b.Make(), true));
    b.Release();
    ASSERT_TRUE(WaitUntilFinished(manager, 1));

    EXPECT_EQ(manager.GetActiveDeviceIds(), (std::vector<std::string> { "a", "b", "c" })) << "key order, finished too";
    EXPECT_TRUE(manager.HasOperation("b"));
    manager.CancelAll(CancelSource::User);
    EXPECT_EQ(a.trace->Cancels(), std::vector<CancelSource> { CancelSource::User });
    EXPECT_TRUE(b.trace->Cancels().empty());
    EXPECT_EQ(c.trace->Cancels(), std::vector<CancelSource> { CancelSource::User });
    ASSERT_TRUE(WaitUntilFinished(manager, 0));
    ASSERT_TRUE(WaitUntilFinished(manager, 2));
}

TEST(DeviceOperationManagerTest, AnOperationAddedWithoutStartWaits)
{
    DeviceOperationManager manager;
    Fake fake;
    ASSERT_TRUE(manager.AddOperation("disk-1", fake.Make(12), false));
    const auto all = manager.GetAllProgress();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].State, 12);
    EXPECT_EQ(fake.trace->runs, 0);
    manager.RemoveOperation("disk-1");
    EXPECT_EQ(fake.trace->runs, 0);
    EXPECT_TRUE(fake.trace->Get(&Trace::destroyed));
}

TEST(DeviceOperationManagerTest, ByteDistributionGoesToTheKeysOperationOnly)
{
    DeviceOperationManager manager;
    Fake fake;
    ASSERT_TRUE(manager.AddOperation("disk-1", fake.Make(), false));
    IDeviceOperation::ByteDistribution counters {};
    manager.GetByteDistributionStats("other", counters);
    EXPECT_EQ(counters[0x5A], 0u);
    manager.GetByteDistributionStats("disk-1", counters);
    EXPECT_EQ(counters[0x5A], 7u);
}

TEST(DeviceOperationManagerTest, TheDestructorWaitsForWorkersWithoutCancelling)
{
    Fake fake;
    {
        DeviceOperationManager manager;
        ASSERT_TRUE(manager.AddOperation("disk-1", fake.Make(), true));
        ASSERT_TRUE(fake.trace->WaitFor(&Trace::running));
        fake.Release();
    }
    EXPECT_TRUE(fake.trace->Get(&Trace::returned));
    EXPECT_TRUE(fake.trace->Get(&Trace::destroyed));
    EXPECT_TRUE(fake.trace->Cancels().empty());
}

} // namespace
