#pragma once

#include "datastructs/WorkflowBlob.h"

#include <rapidjson/document.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace Workflows {

class MainWorkflow;

// One step of a workflow: its id, the ids that follow on success and on failure, and
// its report record, which outlives the item because the workflow record keeps it.
class WorkflowItem : public QObject {
    Q_OBJECT
public:
    // Reads the keys every item has. A key of the wrong JSON type reads as missing.
    WorkflowItem(const rapidjson::Value& item, MainWorkflow* owner);
    // A bare item that CopyFrom fills (a step that becomes another kind in a copy): ids
    // -1, texts empty, an empty record.
    explicit WorkflowItem(MainWorkflow* owner);
    ~WorkflowItem() override = default;

    // True on success: the runner follows the success link, else the failure link.
    virtual bool Run() = 0;
    // The same item, owned by owner. Items derive from ClonableItem, which copies them
    // through their copy constructors.
    virtual std::shared_ptr<WorkflowItem> Clone(MainWorkflow* owner) = 0;
    // Ids, type and links, and the record's id, status, type and parameters; never the
    // error or the owner.
    virtual void CopyFrom(const WorkflowItem& other);

    std::int32_t GetItemId() const { return m_itemId; }
    std::int32_t GetItemAtOk() const { return m_itemAtOk; }
    std::int32_t GetItemAtFail() const { return m_itemAtFail; }
    QString GetItemType() const { return m_itemType; }
    bool HasError() const { return m_error; }
    QString GetErrorMessage() const { return m_errorMessage; }
    std::shared_ptr<Common::DataStructs::WorkflowBlob> GetBlob() const { return m_blob; }
    MainWorkflow* GetOwner() const { return m_owner; }

protected:
    // What CopyFrom copies, into a record of the copy's own; no owner until Clone sets one.
    WorkflowItem(const WorkflowItem& other);
    WorkflowItem& operator=(const WorkflowItem&) = delete;

    // Records a key as the workflow file gave it, with the type word every item uses.
    void AddParameter(const std::string& key, const std::string& value);
    void SetError(const QString& message);
    void SetErrorMessage(const QString& message) { m_errorMessage = message; }
    void SetStatus(const char* status) { m_blob->Result = status; }

    std::int32_t m_itemId = -1;
    std::int32_t m_itemAtOk = -1;
    std::int32_t m_itemAtFail = -1;
    QString m_itemType;
    bool m_error = false;
    QString m_errorMessage;
    MainWorkflow* m_owner = nullptr;
    std::shared_ptr<Common::DataStructs::WorkflowBlob> m_blob;
};

} // namespace Workflows
