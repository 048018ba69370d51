#include "Device/OperationThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <utility>

namespace {

// Runs a given body; stands in for a device operation.
struct FakeThreadOperation {
    std::function<void()> body;
    std::atomic<int> runs { 0 };

    void Run()
    {
        ++runs;
        if (body) {
            body();
        }
    }
};

TEST(OperationThreadTest, RunsTheOperationOnceAndReportsItsEnd)
{
    auto operation = std::make_unique<FakeThreadOperation>();
    std::promise<void> release;
    std::promise<void> running;
    auto released = release.get_future().share();
    operation->body = [&] {
        running.set_value();
        released.wait();
    };
    OperationThread<FakeThreadOperation> holder(std::move(operation));
    EXPECT_FALSE(holder.IsStarted());
    ASSERT_TRUE(holder.Start());
    running.get_future().wait();
    EXPECT_TRUE(holder.IsStarted());
    EXPECT_FALSE(holder.IsFinished());
    EXPECT_FALSE(holder.Start()) << "never started twice";
    release.set_value();
    EXPECT_TRUE(holder.Join());
    EXPECT_TRUE(holder.IsFinished());
    EXPECT_EQ(holder.GetOperation()->runs, 1);
    EXPECT_FALSE(holder.Start()) << "not even after it ended";
    EXPECT_TRUE(holder.Join()) << "a second join has nothing to wait for";
}

TEST(OperationThreadTest, JoinWithoutStartAndWithoutOperation)
{
    OperationThread<FakeThreadOperation> holder(std::make_unique<FakeThreadOperation>());
    EXPECT_TRUE(holder.Join());
    OperationThread<FakeThreadOperation> empty(nullptr);
    EXPECT_FALSE(empty.Start());
}

TEST(OperationThreadTest, TheWorkerCannotJoinItself)
{
    auto operation = std::make_unique<FakeThreadOperation>();
    OperationThread<FakeThreadOperation>* self = nullptr;
    std::promise<bool> joined;
    operation->body = [&] {
        joined.set_value(self->Join());
    };
    OperationThread<FakeThreadOperation> holder(std::move(operation));
    self = &holder;
    ASSERT_TRUE(holder.Start());
    EXPECT_FALSE(joined.get_future().get());
    EXPECT_TRUE(holder.Join());
    EXPECT_TRUE(holder.IsFinished());
}

// Publishes Success once its run is over; a poll can be held inside its snapshot.
struct PublishingOperation {
    std::shared_future<void> released;
    std::atomic<bool> ended { false };
    std::function<void()> whileSnapshotting;

    void Run()
    {
        released.wait();
        ended = true;
    }

    Common::DataStructs::WipeProgress GetProgress()
    {
        Common::DataStructs::WipeProgress progress;
        progress.State = ended ? 14 : 2;
        if (auto hook = std::exchange(whileSnapshotting, nullptr)) {
            hook();
        }
        return progress;
    }
};

TEST(OperationThreadTest, AWorkerEndingDuringASnapshotIsNotCutShortToDone)
{
    std::promise<void> release;
    auto operation = std::make_unique<PublishingOperation>();
    operation->released = release.get_future().share();
    PublishingOperation* raw = operation.get();
    OperationThread<PublishingOperation> holder(std::move(operation));
    raw->whileSnapshotting = [&] {
        release.set_value();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!holder.IsFinished() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    ASSERT_TRUE(holder.Start());
    EXPECT_EQ(holder.GetProgress().State, 2) << "the snapshot began while the worker ran";
    ASSERT_TRUE(holder.IsFinished());
    EXPECT_EQ(holder.GetProgress().State, 14) << "the next poll sees the operation's own end";
    EXPECT_TRUE(holder.Join());
}

} // namespace
