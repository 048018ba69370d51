#include "Workflow/CustomFieldEditor.h"

#include "Workflow/MainWorkflow.h"
#include "Workflow/Message.h"
#include "Workflow/WorkflowHost.h"
#include "common/Utils/JsonReader.h"
#include "common/Utils/String.h"

namespace Workflows {

CustomFieldEditor::CustomFieldEditor(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
{
    namespace Json = Common::Utils::JsonReader;
    const QString style = QString::fromStdString(Json::GetString(item, "styleOfColumns"));
    AddParameter("styleOfColumns", style.toStdString());
    if (Common::Utils::String::QEqualsIgnoreCase(style, QStringLiteral("set"))) {
        const int columns = Json::GetInt(item, "amountOfColumns");
        AddParameter("amountOfColumns", std::to_string(columns));
        if (columns >= 1 && columns <= 8)
            m_columns = columns;
        else
            SetError(tr("'amountOfColumns' value is out of range (valid range: 1-8)!"));
    } else if (!Common::Utils::String::QEqualsIgnoreCase(style, QStringLiteral("fill"))) {
        SetError(tr("'styleOfColumns' encountered an unsupported value!"));
    }
}

CustomFieldEditor::CustomFieldEditor(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

bool CustomFieldEditor::Run()
{
    if (m_owner) {
        const auto job = m_owner->GetJobFromReport();
        if (m_owner->IsPerDevice())
            job->Name = Message::DriveHeader(m_owner).toStdString();
        if (m_owner->GetHost())
            m_owner->GetHost()->LockedPromptCustomFieldEditor({ job }, m_columns, false);
        m_owner->ApplyEditedCustomFields(job->UserFields);
    }
    SetStatus("success");
    return true;
}

} // namespace Workflows
