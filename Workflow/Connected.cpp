#include "Workflow/Connected.h"

namespace Workflows {

bool Connected::Run()
{
    SetStatus("success");
    return true;
}

std::shared_ptr<WorkflowItem> Connected::Clone(MainWorkflow* owner)
{
    auto copy = std::make_shared<Connected>(owner);
    copy->CopyFrom(*this);
    return copy;
}

} // namespace Workflows
