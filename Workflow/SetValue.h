#pragma once

#include "Workflow/ClonableItem.h"

#include <memory>
#include <string>

namespace Workflows {

namespace Utils {
class Expression;
}

// The "Set value" item: evaluates the right-hand side of its "setValueExp" assignment
// at every run and stores the result's text in a variable, an entity info or a device
// custom field. A SECUREVARIABLE target takes a value sealed for the program's workflow
// key; the plain value is marked secret and never logged.
class SetValue : public ClonableItem<SetValue> {
    Q_OBJECT
public:
    SetValue(const rapidjson::Value& item, MainWorkflow* owner);
    explicit SetValue(MainWorkflow* owner);

    bool Run() override;

private:
    bool Fail();

    std::string m_expressionText;
    std::string m_target;
    bool m_secure = false;
    // Never changed once parsed (a run evaluates a clone of it), so copies share it.
    std::shared_ptr<const Utils::Expression> m_expression;
};

} // namespace Workflows
