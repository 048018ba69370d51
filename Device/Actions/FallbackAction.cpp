#include "Device/Actions/FallbackAction.h"

#include <utility>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;

FallbackAction::FallbackAction(std::unique_ptr<IAction> primary, std::unique_ptr<IAction> fallback)
    : m_primary(std::move(primary))
    , m_fallback(std::move(fallback))
{
}

const IAction& FallbackAction::Active() const
{
    return m_usingFallback.load() ? *m_fallback : *m_primary;
}

ActionState FallbackAction::GetState() const
{
    return Active().GetState();
}

ActionDetails FallbackAction::GetDetails() const
{
    return Active().GetDetails();
}

bool FallbackAction::GetProgress(double& percent, std::int32_t& secondsRemaining) const
{
    return Active().GetProgress(percent, secondsRemaining);
}

ActionState FallbackAction::Accept(IActionVisitor& visitor) const
{
    return Active().Accept(visitor);
}

ActionState FallbackAction::Execute(const std::atomic<bool>& cancel)
{
    if (m_primary->Execute(cancel) == ActionState::Success) {
        return ActionState::Success;
    }
    m_usingFallback.exchange(true);
    return m_fallback->Execute(cancel);
}
