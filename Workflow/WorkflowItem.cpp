/*
 * Fills a workflow step and its report record either from the step's JSON object or from another
 * step; each constructor allocates a new record, so a status set on a copy leaves the source's
 * record alone.
 */
#include "Workflow/WorkflowItem.h"

#include "common/Utils/JsonReader.h"

namespace Workflows {

namespace Json = Common::Utils::JsonReader;

WorkflowItem::WorkflowItem(const rapidjson::Value& item, MainWorkflow* owner)
    : m_owner(owner)
    , m_blob(std::make_shared<Common::DataStructs::WorkflowBlob>())
{
    m_itemId = Json::GetInt(item, "item_id");
    m_itemAtOk = Json::GetInt(item, "itemAtOk");
    m_itemAtFail = Json::GetInt(item, "itemAtFail");
    const std::string type = Json::GetString(item, "itemType");
    m_itemType = QString::fromStdString(type);
    m_blob->ItemId = m_itemId;
    m_blob->Type = type;
    m_blob->Result = "running";
}

WorkflowItem::WorkflowItem(MainWorkflow* owner)
    : m_owner(owner)
    , m_blob(std::make_shared<Common::DataStructs::WorkflowBlob>())
{
}

// A QObject cannot be copied, so the base is built afresh: the copy starts without the source's
// parent or signal connections.
WorkflowItem::WorkflowItem(const WorkflowItem& other)
    : QObject()
    , m_blob(std::make_shared<Common::DataStructs::WorkflowBlob>())
{
    WorkflowItem::CopyFrom(other);
}

void WorkflowItem::CopyFrom(const WorkflowItem& other)
{
    m_itemId = other.m_itemId;
    m_itemType = other.m_itemType;
    m_itemAtOk = other.m_itemAtOk;
    m_itemAtFail = other.m_itemAtFail;
    // Values go into the record this item already has instead of swapping the pointer, so whoever
    // took it through GetBlob sees the new contents.
    m_blob->ItemId = other.m_blob->ItemId;
    m_blob->Result = other.m_blob->Result;
    m_blob->Type = other.m_blob->Type;
    m_blob->Parameters = other.m_blob->Parameters;
}

void WorkflowItem::AddParameter(const std::string& key, const std::string& value)
{
    m_blob->Parameters.emplace_back(key, value, "binary");
}

void WorkflowItem::SetError(const QString& message)
{
    m_error = true;
    m_errorMessage = message;
}

} // namespace Workflows
