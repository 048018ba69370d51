#pragma once

#include "Workflow/ClonableItem.h"

#include <QString>

#include <memory>

namespace Workflows {

// The "Enter PSID" item: in a drive's copy, hands the PSID of a locked or
// password-protected self-encrypting drive to the device, from a workflow variable or
// from the operator, for a later PSID revert. The PSID is never logged.
class EnterPsid : public ClonableItem<EnterPsid> {
    Q_OBJECT
public:
    EnterPsid(const rapidjson::Value& item, MainWorkflow* owner);
    explicit EnterPsid(MainWorkflow* owner);

    bool Run() override;

private:
    bool Fail();

    QString m_variableReference;
    bool m_onlyIfUserPasswordSet = false;
    bool m_onlyIfLocked = false;
};

} // namespace Workflows
