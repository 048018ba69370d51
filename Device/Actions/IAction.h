#pragma once

#include "datastructs/ActionDetails.h"
#include "datastructs/Enumerations.h"

#include <atomic>
#include <cstdint>

class IActionVisitor;

// One step of what a device operation does to a drive. Actions form a tree that
// the operation executes once on its worker thread; the progress poll visits the
// same tree from another thread while it runs.
class IAction {
public:
    virtual ~IAction() = default;

    // Pending before the action runs, In Progress while it runs, then its final state.
    virtual Common::DataStructs::ActionState GetState() const = 0;
    virtual Common::DataStructs::ActionDetails GetDetails() const = 0;
    // Runs the action to its end on the calling thread. cancel is set from another
    // thread when the operation is cancelled.
    virtual Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) = 0;
    // A single action hands itself to the visitor and returns the visitor's answer.
    virtual Common::DataStructs::ActionState Accept(IActionVisitor& visitor) const = 0;
    // False when the action has no progress to report.
    virtual bool GetProgress(double& percent, std::int32_t& secondsRemaining) const = 0;
};
