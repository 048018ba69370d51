#pragma once

#include "Workflow/WorkflowItem.h"

#include <memory>

namespace Workflows {

// An item whose per-drive copy is its copy constructor: Derived copies every member it
// has, and whatever belongs to one run only is a RunState. Base is the item class that
// Derived extends, when it extends one.
template <class Derived, class Base = WorkflowItem>
class ClonableItem : public Base {
public:
    using Base::Base;

    std::shared_ptr<WorkflowItem> Clone(MainWorkflow* owner) override
    {
        auto copy = std::make_shared<Derived>(static_cast<const Derived&>(*this));
        copy->m_owner = owner;
        return copy;
    }

protected:
    ClonableItem(const ClonableItem&) = default;
};

} // namespace Workflows
