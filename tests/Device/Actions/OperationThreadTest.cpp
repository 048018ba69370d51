#include "Device/Actions/OperationThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>

namespace {

// Runs a given body; stands in for a device operation.
struct FakeOperation {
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
    auto operation = std::make_unique<FakeOperation>();
    std::promise<void> release;
    std::promise<void> running;
    auto released = release.get_future().share();
    operation->body = [&] {
        running.set_value();
        released.wait();
    };
    OperationThread<FakeOperation> holder(std::move(operation));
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
    OperationThread<FakeOperation> holder(std::make_unique<FakeOperation>());
    EXPECT_TRUE(holder.Join());
    OperationThread<FakeOperation> empty(nullptr);
    EXPECT_FALSE(empty.Start());
}

TEST(OperationThreadTest, TheWorkerCannotJoinItself)
{
    auto operation = std::make_unique<FakeOperation>();
    OperationThread<FakeOperation>* self = nullptr;
    std::promise<bool> joined;
    operation->body = [&] { joined.set_value(self->Join()); };
    OperationThread<FakeOperation> holder(std::move(operation));
    self = &holder;
    ASSERT_TRUE(holder.Start());
    EXPECT_FALSE(joined.get_future().get());
    EXPECT_TRUE(holder.Join());
    EXPECT_TRUE(holder.IsFinished());
}

} // namespace
