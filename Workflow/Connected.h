#pragma once

#include "Workflow/WorkflowItem.h"

namespace Workflows {

// The start item: "Booted" marks a computer-level workflow, "Connected" one that runs
// once per drive. It has no keys of its own and always succeeds.
class Connected : public WorkflowItem {
    Q_OBJECT
public:
    using WorkflowItem::WorkflowItem;

    bool Run() override;
    std::shared_ptr<WorkflowItem> Clone(MainWorkflow* owner) override;
};

} // namespace Workflows
