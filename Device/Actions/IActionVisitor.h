#pragma once

#include "datastructs/Enumerations.h"

class IAction;

// Walks an action tree: records what it needs of each visited action (its details
// and progress) and returns that action's state. Visitors live on the caller's
// stack and are never deleted through this interface.
class IActionVisitor {
public:
    virtual Common::DataStructs::ActionState Visit(const IAction& action) = 0;

protected:
    ~IActionVisitor() = default;
};
