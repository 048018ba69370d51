#pragma once

#include "Workflow/ClonableItem.h"

#include "Device/Standards/ErasureStandard.h"

#include <QString>

#include <memory>

namespace Workflows {

// The "Create Custom Erasure" item: a standard of the workflow's own passes, built and
// registered when the workflow is parsed; a run stores its name where an Erase item
// can take it from. Parsing the same passes under the same name again reuses the
// registration; changed passes register anew and the name then finds the newest.
class CreateCustomErasure : public ClonableItem<CreateCustomErasure> {
    Q_OBJECT
public:
    CreateCustomErasure(const rapidjson::Value& item, MainWorkflow* owner);
    explicit CreateCustomErasure(MainWorkflow* owner);

    bool Run() override;

    const Common::ErasureStandard& GetStandard() const { return m_standard; }
    QString GetName() const { return m_name; }

private:
    QString m_name = QStringLiteral("Custom:");
    QString m_variableReference;
    Common::ErasureStandard m_standard;
};

} // namespace Workflows
