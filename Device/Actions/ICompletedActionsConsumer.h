#pragma once

#include "datastructs/ActionDetails.h"

#include <vector>

// A second base of an action that needs to know what ran before it in its group:
// the group hands it the details of the actions it completed, in completion order.
class ICompletedActionsConsumer {
public:
    virtual ~ICompletedActionsConsumer() = default;

    // Keeps a copy of the list.
    virtual void SetCompletedActions(const std::vector<Common::DataStructs::ActionDetails>& completed) = 0;
};
