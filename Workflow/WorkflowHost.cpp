#include "Workflow/WorkflowHost.h"

namespace Workflows {

void WorkflowHost::LockedPromptCustomFieldEditor(const std::vector<std::shared_ptr<Common::DataStructs::Job>>&, int,
                                                 bool)
{
}

void WorkflowHost::UpdateZkpReportingOperation(const Reporting::ReportingOperation&) {}

void WorkflowHost::AddReportingOperation(const Reporting::ReportingOperation&) {}

} // namespace Workflows
