#pragma once

#include "Workflow/WorkflowItem.h"

#include <memory>
#include <string>

namespace Workflows {

namespace Utils {
class Expression;
}

// The "Condition" item: evaluates its "trueif" expression at every run and follows
// itemAtOk when it holds, itemAtFail when it does not.
class Condition : public WorkflowItem {
    Q_OBJECT
public:
    Condition(const rapidjson::Value& item, MainWorkflow* owner);
    explicit Condition(MainWorkflow* owner);

    bool Run() override;
    std::shared_ptr<WorkflowItem> Clone(MainWorkflow* owner) override;

private:
    std::string m_expressionText;
    std::shared_ptr<Utils::Expression> m_expression;
};

} // namespace Workflows
