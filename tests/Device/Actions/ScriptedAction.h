#pragma once

// Leaf actions with a scripted outcome, and a visitor that records what it saw,
// for testing the action groups without a device.

#include "Device/Actions/IAction.h"
#include "Device/Actions/IActionVisitor.h"
#include "Device/Actions/ICompletedActionsConsumer.h"

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace ScriptedActions {

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;

// Execution order shared by the leaves of one tree.
struct Log {
    std::mutex mutex;
    std::vector<std::uint32_t> executed;

    std::vector<std::uint32_t> Executed()
    {
        std::lock_guard lock(mutex);
        return executed;
    }
};

// Identified by its ActionType. Executing it moves it to In Progress, optionally
// announces that and waits for a release, then ends with the scripted state.
class ScriptedAction : public IAction {
public:
    ScriptedAction(std::uint32_t id, ActionState outcome, Log& log)
        : m_id(id)
        , m_outcome(outcome)
        , m_log(log)
    {
        m_details.ActionType = id;
        m_details.ActionState = ActionState::Pending;
    }

    // Makes Execute stop in In Progress until the returned promise is set; started
    // is fulfilled once it is there.
    std::promise<void>& HoldWhileRunning(std::promise<void>& started)
    {
        m_started = &started;
        return m_release;
    }

    ActionState GetState() const override
    {
        std::lock_guard lock(m_mutex);
        return m_details.ActionState;
    }

    ActionDetails GetDetails() const override
    {
        std::lock_guard lock(m_mutex);
        return m_details;
    }

    ActionState Execute(const std::atomic<bool>& cancel) override
    {
        {
            std::lock_guard lock(m_log.mutex);
            m_log.executed.push_back(m_id);
        }
        m_cancelSeen = &cancel;
        ++m_executions;
        SetState(ActionState::InProgress);
        if (m_started != nullptr) {
            m_started->set_value();
            m_release.get_future().wait();
        }
        SetState(m_outcome);
        return m_outcome;
    }

    ActionState Accept(IActionVisitor& visitor) const override { return visitor.Visit(*this); }

    bool GetProgress(double& percent, std::int32_t& secondsRemaining) const override
    {
        if (GetState() != ActionState::InProgress) {
            return false;
        }
        percent = m_id * 10.0;
        secondsRemaining = static_cast<std::int32_t>(m_id);
        return true;
    }

    std::uint32_t Id() const { return m_id; }
    int Executions() const { return m_executions; }
    const std::atomic<bool>* CancelSeen() const { return m_cancelSeen; }

    // Puts the action in a state without running it, as a visit would find it.
    void SetState(ActionState state)
    {
        std::lock_guard lock(m_mutex);
        m_details.ActionState = state;
    }

private:
    const std::uint32_t m_id;
    const ActionState m_outcome;
    Log& m_log;
    mutable std::mutex m_mutex;
    ActionDetails m_details;
    std::atomic<int> m_executions { 0 };
    const std::atomic<bool>* m_cancelSeen = nullptr;
    std::promise<void>* m_started = nullptr;
    std::promise<void> m_release;
};

// A leaf that also wants the details of what its group completed before it.
class ConsumingAction : public ScriptedAction, public ICompletedActionsConsumer {
public:
    using ScriptedAction::ScriptedAction;

    void SetCompletedActions(const std::vector<ActionDetails>& completed) override { m_received = completed; }

    const std::vector<ActionDetails>& Received() const { return m_received; }

private:
    std::vector<ActionDetails> m_received;
};

// Records the ActionType and state of every action it visits and answers its state.
class RecordingVisitor : public IActionVisitor {
public:
    ActionState Visit(const IAction& action) override
    {
        const ActionDetails details = action.GetDetails();
        visited.push_back(details.ActionType);
        states.push_back(details.ActionState);
        return details.ActionState;
    }

    std::vector<std::uint32_t> visited;
    std::vector<ActionState> states;
};

} // namespace ScriptedActions
