#pragma once

#include "Workflow/ClonableItem.h"
#include "datastructs/UserField.h"

namespace Workflows {

// The "Custom field" item: defines one user field, asks the operator for its value
// unless the field takes its default, and files it with the run's fields.
class CreateCustomField : public ClonableItem<CreateCustomField> {
    Q_OBJECT
public:
    CreateCustomField(const rapidjson::Value& item, MainWorkflow* owner);
    explicit CreateCustomField(MainWorkflow* owner);

    bool Run() override;

    const Common::DataStructs::UserField& GetField() const { return m_field; }

private:
    Common::DataStructs::UserField m_field;
};

} // namespace Workflows
