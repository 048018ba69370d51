/*
 * Takes the place of another item: it keeps that item's type text, renames itself and does nothing
 * but report success when run.
 */
#include "Workflow/Unsupported.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWorkflowUnsupported, "workflow.unsupported")

namespace Workflows {

Unsupported::Unsupported(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
{
    KeepOriginalType();
}

Unsupported::Unsupported(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

void Unsupported::KeepOriginalType()
{
    if (!m_hasOriginalType) {
        // The type must be saved before the lines below overwrite it; the replaced item's
        // parameters give way to this one.
        m_hasOriginalType = true;
        m_originalType = m_itemType;
        m_blob->Parameters.clear();
        AddParameter("originalType", m_originalType.toStdString());
    }
    m_itemType = QStringLiteral("Unsupported");
    m_blob->Type = "Unsupported";
}

void Unsupported::CopyFrom(const WorkflowItem& other)
{
    WorkflowItem::CopyFrom(other);
    KeepOriginalType();
}

bool Unsupported::Run()
{
    qCInfo(lcWorkflowUnsupported) << "Unsupported blob" << m_originalType << "finished with status success";
    SetStatus("success");
    return true;
}

} // namespace Workflows
