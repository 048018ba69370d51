#pragma once

#include "Workflow/WorkflowItem.h"

#include <string>

namespace Workflows {

// The "Question" item: asks the operator yes or no; yes follows itemAtOk, no itemAtFail.
class Question : public WorkflowItem {
    Q_OBJECT
public:
    Question(const rapidjson::Value& item, MainWorkflow* owner);
    explicit Question(MainWorkflow* owner);

    bool Run() override;
    std::shared_ptr<WorkflowItem> Clone(MainWorkflow* owner) override;

private:
    std::string m_text;
};

} // namespace Workflows
