#pragma once

#include "Workflow/WorkflowItem.h"
#include "datastructs/UserField.h"

namespace Workflows {

// The "Custom field" item: defines one user field, asks the operator for its value
// unless the field takes its default, and files it with the run's fields.
class CreateCustomField : public WorkflowItem {
    Q_OBJECT
public:
    CreateCustomField(const rapidjson::Value& item, MainWorkflow* owner);
    explicit CreateCustomField(MainWorkflow* owner);

    bool Run() override;
    std::shared_ptr<WorkflowItem> Clone(MainWorkflow* owner) override;

    const Common::DataStructs::UserField& GetField() const { return m_field; }

private:
    Common::DataStructs::UserField m_field;
};

} // namespace Workflows
