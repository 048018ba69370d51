#include "Device/Actions/CompositeAction.h"

#include "Device/Actions/ScriptedAction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace ScriptedActions;

namespace {

// Builds a composite of scripted leaves with ids 1, 2, ... and keeps pointers to them.
struct Tree {
    explicit Tree(const std::vector<ActionState>& outcomes)
    {
        std::vector<std::unique_ptr<IAction>> children;
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            auto leaf = std::make_unique<ScriptedAction>(static_cast<std::uint32_t>(i + 1), outcomes[i], log);
            leaves.push_back(leaf.get());
            children.push_back(std::move(leaf));
        }
        root = std::make_unique<CompositeAction>(std::move(children));
    }

    std::vector<std::uint32_t> CompletedIds() const
    {
        std::vector<std::uint32_t> ids;
        for (const auto& details : root->GetCompletedActions()) {
            ids.push_back(details.ActionType);
        }
        return ids;
    }

    Log log;
    std::vector<ScriptedAction*> leaves;
    std::unique_ptr<CompositeAction> root;
};

const std::atomic<bool> kNotCanceled { false };

} // namespace

TEST(CompositeActionTest, RunsThroughSuccessAndSkipped)
{
    Tree tree({ ActionState::Success, ActionState::Skipped, ActionState::Success });
    EXPECT_EQ(tree.root->Execute(kNotCanceled), ActionState::Success);
    EXPECT_EQ(tree.log.Executed(), (std::vector<std::uint32_t> { 1, 2, 3 }));
    EXPECT_EQ(tree.CompletedIds(), (std::vector<std::uint32_t> { 1, 2, 3 }));
    EXPECT_EQ(tree.root->GetDetails().ActionType, 3u);
    EXPECT_EQ(tree.root->GetState(), ActionState::Success);
}

TEST(CompositeActionTest, StopsAtTheFirstFailure)
{
    Tree tree({ ActionState::Success, ActionState::Failure, ActionState::Success });
    EXPECT_EQ(tree.root->Execute(kNotCanceled), ActionState::Failure);
    EXPECT_EQ(tree.leaves[2]->Executions(), 0);
    EXPECT_EQ(tree.leaves[2]->GetState(), ActionState::Pending);
    EXPECT_EQ(tree.CompletedIds(), (std::vector<std::uint32_t> { 1, 2 }));
    EXPECT_EQ(tree.root->GetDetails().ActionType, 2u);

    RecordingVisitor visitor;
    EXPECT_EQ(tree.root->Accept(visitor), ActionState::Failure);
    EXPECT_EQ(visitor.visited, (std::vector<std::uint32_t> { 1, 2 }));
}

TEST(CompositeActionTest, StopRulesForEveryOutcome)
{
    struct Case {
        ActionState second;
        ActionState result;
        bool thirdRuns;
    };
    const Case cases[] = {
        { ActionState::Success, ActionState::Success, true },  { ActionState::Skipped, ActionState::Success, true },
        { ActionState::Failure, ActionState::Failure, false }, { ActionState::Canceled, ActionState::Canceled, false },
        { ActionState::Unknown, ActionState::Unknown, false }, { ActionState::Pending, ActionState::Pending, false },
    };
    for (const auto& c : cases) {
        Tree tree({ ActionState::Success, c.second, ActionState::Success });
        EXPECT_EQ(tree.root->Execute(kNotCanceled), c.result) << static_cast<int>(c.second);
        EXPECT_EQ(tree.leaves[2]->Executions(), c.thirdRuns ? 1 : 0) << static_cast<int>(c.second);
    }
}

TEST(CompositeActionTest, CanceledFirstChildStopsEverything)
{
    Tree tree({ ActionState::Canceled, ActionState::Success, ActionState::Success });
    EXPECT_EQ(tree.root->Execute(kNotCanceled), ActionState::Canceled);
    EXPECT_EQ(tree.log.Executed(), (std::vector<std::uint32_t> { 1 }));
    EXPECT_EQ(tree.CompletedIds(), (std::vector<std::uint32_t> { 1 }));
}

TEST(CompositeActionTest, ChildrenGetTheSameCancelFlag)
{
    Tree tree({ ActionState::Success, ActionState::Success });
    std::atomic<bool> cancel { false };
    tree.root->Execute(cancel);
    EXPECT_EQ(tree.leaves[0]->CancelSeen(), &cancel);
    EXPECT_EQ(tree.leaves[1]->CancelSeen(), &cancel);
}

TEST(CompositeActionTest, ConsumerReceivesEarlierDetailsInOrder)
{
    Log log;
    std::vector<std::unique_ptr<IAction>> children;
    children.push_back(std::make_unique<ScriptedAction>(1, ActionState::Success, log));
    children.push_back(std::make_unique<ScriptedAction>(2, ActionState::Skipped, log));
    children.push_back(std::make_unique<ScriptedAction>(3, ActionState::Success, log));
    auto consumer = std::make_unique<ConsumingAction>(4, ActionState::Success, log);
    ConsumingAction* last = consumer.get();
    children.push_back(std::move(consumer));
    CompositeAction root(std::move(children));

    EXPECT_EQ(root.Execute(kNotCanceled), ActionState::Success);
    ASSERT_EQ(last->Received().size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(last->Received()[i].ActionType, i + 1);
    }
    EXPECT_EQ(last->Received()[1].ActionState, ActionState::Skipped);
}

TEST(CompositeActionTest, EmptyGroupIsPending)
{
    CompositeAction root({});
    EXPECT_EQ(root.Execute(kNotCanceled), ActionState::Pending);
    RecordingVisitor visitor;
    EXPECT_EQ(root.Accept(visitor), ActionState::Pending);
    EXPECT_TRUE(visitor.visited.empty());
    EXPECT_EQ(root.GetState(), ActionState::Pending);
    EXPECT_EQ(root.GetDetails().ActionState, ActionState::Pending);
    double percent = 0;
    std::int32_t seconds = 0;
    EXPECT_FALSE(root.GetProgress(percent, seconds));
    EXPECT_TRUE(root.GetCompletedActions().empty());
}

TEST(CompositeActionTest, NestedGroupAddsItsLastChildOnce)
{
    Log log;
    std::vector<std::unique_ptr<IAction>> inner;
    inner.push_back(std::make_unique<ScriptedAction>(10, ActionState::Success, log));
    inner.push_back(std::make_unique<ScriptedAction>(11, ActionState::Success, log));
    std::vector<std::unique_ptr<IAction>> outer;
    outer.push_back(std::make_unique<ScriptedAction>(1, ActionState::Success, log));
    outer.push_back(std::make_unique<CompositeAction>(std::move(inner)));
    auto consumer = std::make_unique<ConsumingAction>(2, ActionState::Success, log);
    ConsumingAction* last = consumer.get();
    outer.push_back(std::move(consumer));
    CompositeAction root(std::move(outer));

    EXPECT_EQ(root.Execute(kNotCanceled), ActionState::Success);
    ASSERT_EQ(root.GetCompletedActions().size(), 3u);
    EXPECT_EQ(root.GetCompletedActions()[1].ActionType, 11u);
    ASSERT_EQ(last->Received().size(), 2u);
    EXPECT_EQ(last->Received()[0].ActionType, 1u);
    EXPECT_EQ(last->Received()[1].ActionType, 11u);
    EXPECT_EQ(log.Executed(), (std::vector<std::uint32_t> { 1, 10, 11, 2 }));
}

TEST(CompositeActionTest, ExecutingAgainStartsOver)
{
    Tree tree({ ActionState::Success, ActionState::Success });
    tree.root->Execute(kNotCanceled);
    tree.root->Execute(kNotCanceled);
    EXPECT_EQ(tree.CompletedIds(), (std::vector<std::uint32_t> { 1, 2 }));
    EXPECT_EQ(tree.log.Executed(), (std::vector<std::uint32_t> { 1, 2, 1, 2 }));
}

TEST(CompositeActionTest, VisitFollowsTheStateRules)
{
    using S = ActionState;
    struct Case {
        std::vector<S> states;
        S result;
        std::vector<std::uint32_t> visited;
    };
    const Case cases[] = {
        { { S::Success, S::Pending, S::Skipped }, S::Success, { 1, 2, 3 } },
        { { S::Skipped, S::Skipped }, S::Pending, { 1, 2 } },
        { { S::Pending, S::Pending }, S::Pending, { 1, 2 } },
        { { S::Success, S::InProgress, S::Pending }, S::InProgress, { 1, 2, 3 } },
        { { S::Success, S::Unknown, S::Success }, S::Unknown, { 1, 2 } },
        { { S::Canceled, S::Success }, S::Canceled, { 1 } },
        { { S::Success, S::Skipped, S::Failure, S::Success }, S::Failure, { 1, 2, 3 } },
        { { S::Success, S::Success, S::Skipped }, S::Success, { 1, 2, 3 } },
    };
    for (const auto& c : cases) {
        Tree tree(c.states);
        for (std::size_t i = 0; i < c.states.size(); ++i) {
            tree.leaves[i]->SetState(c.states[i]);
        }
        RecordingVisitor visitor;
        EXPECT_EQ(tree.root->Accept(visitor), c.result);
        EXPECT_EQ(visitor.visited, c.visited);
    }
}

TEST(CompositeActionTest, StateAndProgressFollowTheCurrentChild)
{
    Tree tree({ ActionState::Success, ActionState::Success });
    double percent = 0;
    std::int32_t seconds = 0;
    EXPECT_EQ(tree.root->GetDetails().ActionType, 1u);
    EXPECT_EQ(tree.root->GetState(), ActionState::Pending);
    EXPECT_FALSE(tree.root->GetProgress(percent, seconds));

    tree.leaves[0]->SetState(ActionState::InProgress);
    EXPECT_TRUE(tree.root->GetProgress(percent, seconds));
    EXPECT_DOUBLE_EQ(percent, 10.0);
    EXPECT_EQ(seconds, 1);
}

// The progress poll visits the tree from its own thread while the worker runs it.
TEST(CompositeActionTest, VisitWhileExecuting)
{
    Tree tree({ ActionState::Success, ActionState::Success, ActionState::Success });
    std::promise<void> started;
    std::promise<void>& release = tree.leaves[1]->HoldWhileRunning(started);
    std::future<ActionState> result = std::async(std::launch::async, [&] {
        return tree.root->Execute(kNotCanceled);
    });
    ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    RecordingVisitor during;
    EXPECT_EQ(tree.root->Accept(during), ActionState::InProgress);
    EXPECT_EQ(during.visited, (std::vector<std::uint32_t> { 1, 2, 3 }));
    EXPECT_EQ(during.states,
              (std::vector<ActionState> { ActionState::Success, ActionState::InProgress, ActionState::Pending }));

    release.set_value();
    EXPECT_EQ(result.get(), ActionState::Success);
    RecordingVisitor after;
    EXPECT_EQ(tree.root->Accept(after), ActionState::Success);
    EXPECT_EQ(after.states, std::vector<ActionState>(3, ActionState::Success));
}
