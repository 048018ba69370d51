#include "Workflow/WorkflowHost.h"

namespace Workflows {

void WorkflowHost::UpdateZkpReportingOperation(const Reporting::ReportingOperation&) {}

void WorkflowHost::AddReportingOperation(const Reporting::ReportingOperation&) {}

} // namespace Workflows
