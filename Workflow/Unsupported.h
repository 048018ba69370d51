#pragma once

#include "Workflow/ClonableItem.h"

namespace Workflows {

// Stands in for a type text the table does not know, and for steps that cannot run in
// a per-drive copy: it records the type it replaces and succeeds.
class Unsupported : public ClonableItem<Unsupported> {
    Q_OBJECT
public:
    Unsupported(const rapidjson::Value& item, MainWorkflow* owner);
    explicit Unsupported(MainWorkflow* owner);

    bool Run() override;
    void CopyFrom(const WorkflowItem& other) override;

    QString GetOriginalType() const { return m_originalType; }

private:
    // Only the first type it stands for is kept, so a copy of a copy records one. A
    // flag, not the text, tells whether it is kept: an item without a type stands for
    // the empty type, and its copies must not take "Unsupported" for it.
    void KeepOriginalType();

    QString m_originalType;
    bool m_hasOriginalType = false;
};

} // namespace Workflows
