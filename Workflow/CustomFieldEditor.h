#pragma once

#include "Workflow/ClonableItem.h"

namespace Workflows {

// The "Custom Field Editor" item: shows every user field of the workflow's report job
// in the editor and files the edited values.
class CustomFieldEditor : public ClonableItem<CustomFieldEditor> {
    Q_OBJECT
public:
    CustomFieldEditor(const rapidjson::Value& item, MainWorkflow* owner);
    explicit CustomFieldEditor(MainWorkflow* owner);

    bool Run() override;

    // -1 for the "fill" style, else 1 to 8.
    int GetColumns() const { return m_columns; }

private:
    int m_columns = -1;
};

} // namespace Workflows
