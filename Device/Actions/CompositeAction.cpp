#include "Device/Actions/CompositeAction.h"

#include "Device/Actions/ICompletedActionsConsumer.h"

#include <algorithm>
#include <utility>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;

CompositeAction::CompositeAction(std::vector<std::unique_ptr<IAction>> children)
    : m_children(std::move(children))
{
}

const IAction* CompositeAction::Current() const
{
    if (m_children.empty()) {
        return nullptr;
    }
    return m_children[std::min(m_current.load(), m_children.size() - 1)].get();
}

ActionState CompositeAction::GetState() const
{
    const IAction* current = Current();
    return current != nullptr ? current->GetState() : ActionState::Pending;
}

ActionDetails CompositeAction::GetDetails() const
{
    const IAction* current = Current();
    if (current != nullptr) {
        return current->GetDetails();
    }
    ActionDetails details;
    details.ActionState = ActionState::Pending;
    return details;
}

bool CompositeAction::GetProgress(double& percent, std::int32_t& secondsRemaining) const
{
    const IAction* current = Current();
    return current != nullptr && current->GetProgress(percent, secondsRemaining);
}

ActionState CompositeAction::Execute(const std::atomic<bool>& cancel)
{
    m_completed.clear();
    ActionState result = ActionState::Pending;
    for (std::size_t index = 0; index < m_children.size(); ++index) {
        m_current = index;
        IAction& child = *m_children[index];
        if (auto* consumer = dynamic_cast<ICompletedActionsConsumer*>(&child)) {
            consumer->SetCompletedActions(m_completed);
        }
        result = child.Execute(cancel);
        ActionDetails details = child.GetDetails();
        if (details.ActionState != ActionState::Pending && details.ActionState != ActionState::InProgress) {
            m_completed.push_back(std::move(details));
        }
        if (result != ActionState::Skipped && result != ActionState::Success) {
            break;
        }
    }
    return result;
}

ActionState CompositeAction::Accept(IActionVisitor& visitor) const
{
    ActionState result = ActionState::Pending;
    for (const auto& child : m_children) {
        const ActionState state = child->Accept(visitor);
        if (state == ActionState::Skipped || state == ActionState::Pending) {
            continue;
        }
        result = state;
        if (result == ActionState::Unknown || result == ActionState::Canceled || result == ActionState::Failure) {
            break;
        }
    }
    return result;
}
