#pragma once

#include "Device/Actions/IAction.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

// Runs its children in order and stops at the first one that neither succeeded nor
// was skipped. State, details and progress are those of the child that runs, ran
// last, or stopped the group (the first child before execution).
class CompositeAction : public IAction {
public:
    explicit CompositeAction(std::vector<std::unique_ptr<IAction>> children);

    Common::DataStructs::ActionState GetState() const override;
    Common::DataStructs::ActionDetails GetDetails() const override;
    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;
    // The last visited state that is neither Pending nor Skipped; stops at the first
    // child reported Unknown, Canceled or Failure.
    Common::DataStructs::ActionState Accept(IActionVisitor& visitor) const override;
    bool GetProgress(double& percent, std::int32_t& secondsRemaining) const override;

    // The details of the children that finished in the last execution, in order.
    // Worker thread only.
    const std::vector<Common::DataStructs::ActionDetails>& GetCompletedActions() const { return m_completed; }
    // The children in execution order, for walking the tree's shape.
    const std::vector<std::unique_ptr<IAction>>& GetChildren() const { return m_children; }

private:
    // Null for a group without children.
    const IAction* Current() const;

    // Fixed at construction, so a visit from another thread may walk it while the
    // group executes.
    const std::vector<std::unique_ptr<IAction>> m_children;
    // Read by the progress poll while the worker moves on.
    std::atomic<std::size_t> m_current { 0 };
    std::vector<Common::DataStructs::ActionDetails> m_completed;
};
