#pragma once

#include "Workflow/ClonableItem.h"

#include <memory>

namespace Workflows {

// The "Inventory" item: has the back end collect the hardware inventory and takes it
// into the workflow's report.
class Inventory : public ClonableItem<Inventory> {
    Q_OBJECT
public:
    Inventory(const rapidjson::Value& item, MainWorkflow* owner);
    explicit Inventory(MainWorkflow* owner);

    bool Run() override;
};

} // namespace Workflows
