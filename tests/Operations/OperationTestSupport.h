#pragma once

// Small action trees for the operation tests: leaves whose outcome and details are
// given, and that can hold in In Progress until the operation is cancelled or a test
// lets them go.

#include "Device/Actions/CompositeAction.h"
#include "Device/Actions/IAction.h"
#include "Device/Actions/IActionVisitor.h"

#include "datastructs/ActionDetails.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace OperationTestSupport {

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;

// Ends with the given details. Held, it waits in In Progress for the cancel flag (then
// ends Canceled, with the details' reason) or for Release.
class StubAction : public IAction {
public:
    explicit StubAction(ActionDetails result, bool hold = false)
        : m_result(std::move(result))
        , m_hold(hold)
    {
        m_details.ActionType = m_result.ActionType;
        m_details.State = m_result.State;
        m_details.ActionState = ActionState::Pending;
        m_started = m_startedPromise.get_future().share();
        m_released = m_release.get_future().share();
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
        Set([](ActionDetails& details) {
            details.ActionState = ActionState::InProgress;
        });
        m_startedPromise.set_value();
        ActionState outcome = m_result.ActionState;
        if (m_hold) {
            while (m_released.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
                if (cancel) {
                    outcome = ActionState::Canceled;
                    break;
                }
            }
        }
        Set([&](ActionDetails& details) {
            details = m_result;
            details.ActionState = outcome;
        });
        return outcome;
    }
    ActionState Accept(IActionVisitor& visitor) const override { return visitor.Visit(*this); }
    bool GetProgress(double& percent, std::int32_t& secondsRemaining) const override
    {
        if (GetState() != ActionState::InProgress) {
            return false;
        }
        percent = 50.0;
        secondsRemaining = 30;
        return true;
    }

    // Waits (with a deadline) until the action runs.
    bool WaitStarted() const { return m_started.wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
    void Release() { m_release.set_value(); }

private:
    template <class F>
    void Set(F&& f)
    {
        std::lock_guard lock(m_mutex);
        f(m_details);
    }

    const ActionDetails m_result;
    const bool m_hold;
    mutable std::mutex m_mutex;
    ActionDetails m_details;
    std::promise<void> m_startedPromise;
    std::shared_future<void> m_started;
    std::promise<void> m_release;
    std::shared_future<void> m_released;
};

// The details of a finished action.
inline ActionDetails Finished(std::uint32_t type, ActionState state, std::uint32_t progressState = 0)
{
    ActionDetails details;
    details.ActionType = type;
    details.ActionState = state;
    details.State = progressState;
    return details;
}

// Whether the findings hold one with the id.
inline bool Has(const std::vector<Common::DataStructs::OperationException>& findings, std::int32_t id)
{
    return std::any_of(findings.begin(), findings.end(), [&](const auto& finding) {
        return finding.Id == id;
    });
}

// A tree whose leaves the test keeps pointers to.
struct Tree {
    std::vector<std::unique_ptr<IAction>> leaves;
    std::vector<StubAction*> stubs;

    StubAction* Add(ActionDetails result, bool hold = false)
    {
        auto leaf = std::make_unique<StubAction>(std::move(result), hold);
        stubs.push_back(leaf.get());
        leaves.push_back(std::move(leaf));
        return stubs.back();
    }
    std::unique_ptr<CompositeAction> Take() { return std::make_unique<CompositeAction>(std::move(leaves)); }
};

// Polls until the predicate holds; false when the deadline passes first.
inline bool Eventually(const std::function<bool()>& predicate)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (predicate()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return predicate();
}

} // namespace OperationTestSupport
