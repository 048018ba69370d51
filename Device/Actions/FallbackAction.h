#pragma once

#include "Device/Actions/IAction.h"

#include <atomic>
#include <memory>

// Runs the primary action and, when it does not succeed, the fallback. From the
// switch on, state, details, progress and visits are those of the fallback only.
class FallbackAction : public IAction {
public:
    FallbackAction(std::unique_ptr<IAction> primary, std::unique_ptr<IAction> fallback);

    Common::DataStructs::ActionState GetState() const override;
    Common::DataStructs::ActionDetails GetDetails() const override;
    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;
    Common::DataStructs::ActionState Accept(IActionVisitor& visitor) const override;
    bool GetProgress(double& percent, std::int32_t& secondsRemaining) const override;

    // Both alternatives, whichever is active, for walking the tree's shape.
    const IAction& GetPrimary() const { return *m_primary; }
    const IAction& GetFallback() const { return *m_fallback; }

private:
    const IAction& Active() const;

    // Atomic so that a visit from another thread sees one alternative or the other.
    std::atomic<bool> m_usingFallback { false };
    std::unique_ptr<IAction> m_primary;
    std::unique_ptr<IAction> m_fallback;
};
