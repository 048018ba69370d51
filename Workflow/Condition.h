#pragma once

#include "Workflow/ClonableItem.h"

#include <memory>
#include <string>

namespace Workflows {

namespace Utils {
class Expression;
}

// The "Condition" item: evaluates its "trueif" expression at every run and follows
// itemAtOk when it holds, itemAtFail when it does not.
class Condition : public ClonableItem<Condition> {
    Q_OBJECT
public:
    Condition(const rapidjson::Value& item, MainWorkflow* owner);
    explicit Condition(MainWorkflow* owner);

    bool Run() override;

private:
    std::string m_expressionText;
    // Never changed once parsed (a run evaluates a clone of it), so copies share it.
    std::shared_ptr<const Utils::Expression> m_expression;
};

} // namespace Workflows
