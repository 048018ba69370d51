#pragma once

#include "Workflow/ClonableItem.h"

namespace Workflows {

// The start item: "Booted" marks a computer-level workflow, "Connected" one that runs
// once per drive. It has no keys of its own and always succeeds.
class Connected : public ClonableItem<Connected> {
    Q_OBJECT
public:
    using ClonableItem::ClonableItem;

    bool Run() override;
};

} // namespace Workflows
