#include "Device/Actions/FallbackAction.h"

#include "Device/Actions/CompositeAction.h"
#include "Device/Actions/ScriptedAction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace ScriptedActions;

namespace {

struct Pair {
    Pair(ActionState primaryOutcome, ActionState fallbackOutcome)
    {
        auto p = std::make_unique<ScriptedAction>(1, primaryOutcome, log);
        auto f = std::make_unique<ScriptedAction>(2, fallbackOutcome, log);
        primary = p.get();
        fallback = f.get();
        root = std::make_unique<FallbackAction>(std::move(p), std::move(f));
    }

    Log log;
    ScriptedAction* primary;
    ScriptedAction* fallback;
    std::unique_ptr<FallbackAction> root;
};

} // namespace

TEST(FallbackActionTest, SuccessfulPrimaryKeepsTheFallbackIdle)
{
    Pair pair(ActionState::Success, ActionState::Failure);
    std::atomic<bool> cancel { false };
    EXPECT_EQ(pair.root->Execute(cancel), ActionState::Success);
    EXPECT_EQ(pair.fallback->Executions(), 0);
    EXPECT_EQ(pair.root->GetDetails().ActionType, 1u);
    EXPECT_EQ(pair.root->GetState(), ActionState::Success);
    RecordingVisitor visitor;
    EXPECT_EQ(pair.root->Accept(visitor), ActionState::Success);
    EXPECT_EQ(visitor.visited, (std::vector<std::uint32_t> { 1 }));
}

TEST(FallbackActionTest, UnsuccessfulPrimaryHandsOverToTheFallback)
{
    struct Case {
        ActionState primary;
        ActionState fallback;
    };
    const Case cases[] = {
        { ActionState::Skipped, ActionState::Success },   { ActionState::Failure, ActionState::Success },
        { ActionState::Canceled, ActionState::Canceled }, { ActionState::Unknown, ActionState::Success },
        { ActionState::Failure, ActionState::Failure },
    };
    for (const auto& c : cases) {
        Pair pair(c.primary, c.fallback);
        std::atomic<bool> cancel { false };
        EXPECT_EQ(pair.root->Execute(cancel), c.fallback);
        EXPECT_EQ(pair.fallback->Executions(), 1);
        EXPECT_EQ(pair.fallback->CancelSeen(), &cancel);
        EXPECT_EQ(pair.primary->CancelSeen(), &cancel);
        EXPECT_EQ(pair.root->GetDetails().ActionType, 2u);
        EXPECT_EQ(pair.root->GetState(), c.fallback);
        RecordingVisitor visitor;
        EXPECT_EQ(pair.root->Accept(visitor), c.fallback);
        EXPECT_EQ(visitor.visited, (std::vector<std::uint32_t> { 2 }));
    }
}

TEST(FallbackActionTest, BeforeExecutionThePrimaryAnswers)
{
    Pair pair(ActionState::Failure, ActionState::Success);
    EXPECT_EQ(pair.root->GetDetails().ActionType, 1u);
    EXPECT_EQ(pair.root->GetState(), ActionState::Pending);
    double percent = 0;
    std::int32_t seconds = 0;
    EXPECT_FALSE(pair.root->GetProgress(percent, seconds));
}

// A visit during the fallback's run sees the fallback only, and its progress.
TEST(FallbackActionTest, VisitWhileTheFallbackRuns)
{
    Pair pair(ActionState::Failure, ActionState::Success);
    std::promise<void> started;
    std::promise<void>& release = pair.fallback->HoldWhileRunning(started);
    std::atomic<bool> cancel { false };
    std::future<ActionState> result = std::async(std::launch::async, [&] {
        return pair.root->Execute(cancel);
    });
    ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    RecordingVisitor visitor;
    EXPECT_EQ(pair.root->Accept(visitor), ActionState::InProgress);
    EXPECT_EQ(visitor.visited, (std::vector<std::uint32_t> { 2 }));

    release.set_value();
    EXPECT_EQ(result.get(), ActionState::Success);
}

// Inside a composite, a fallback that rescued the step lets the group go on and
// adds the fallback's details to the completed list.
TEST(FallbackActionTest, RescuedStepInsideAGroup)
{
    Log log;
    std::vector<std::unique_ptr<IAction>> children;
    children.push_back(
        std::make_unique<FallbackAction>(std::make_unique<ScriptedAction>(1, ActionState::Failure, log),
                                         std::make_unique<ScriptedAction>(2, ActionState::Success, log)));
    children.push_back(std::make_unique<ScriptedAction>(3, ActionState::Success, log));
    CompositeAction root(std::move(children));
    const std::atomic<bool> cancel { false };
    EXPECT_EQ(root.Execute(cancel), ActionState::Success);
    ASSERT_EQ(root.GetCompletedActions().size(), 2u);
    EXPECT_EQ(root.GetCompletedActions()[0].ActionType, 2u);
    EXPECT_EQ(log.Executed(), (std::vector<std::uint32_t> { 1, 2, 3 }));
}
