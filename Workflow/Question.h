#pragma once

#include "Workflow/ClonableItem.h"

#include <string>

namespace Workflows {

// The "Question" item: asks the operator yes or no; yes follows itemAtOk, no itemAtFail.
class Question : public ClonableItem<Question> {
    Q_OBJECT
public:
    Question(const rapidjson::Value& item, MainWorkflow* owner);
    explicit Question(MainWorkflow* owner);

    bool Run() override;

private:
    std::string m_text;
};

} // namespace Workflows
