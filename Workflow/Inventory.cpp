/*
 * Runs one inventory step: it gets a reporting operation, from the host if there is one, passes it
 * through the owner's report handling and finishes with success.
 */
#include "Workflow/Inventory.h"

#include "Workflow/MainWorkflow.h"
#include "Workflow/WorkflowHost.h"
#include "common/Options.h"

namespace Workflows {

Inventory::Inventory(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
{
}

Inventory::Inventory(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

bool Inventory::Run()
{
    m_errorMessage.clear();
    WorkflowHost* host = m_owner->GetHost();
    const Options options = Options::Global();
    // With no host the operation is built directly from the options, with job action None.
    Reporting::ReportingOperation report = host
        ? host->CreateInventoryOperation(options, false, true)
        : Reporting::ReportingOperation(options, true, Common::DataStructs::ToInt(Common::DataStructs::JobAction::None),
                                        false);
    // The returned operation replaces the first, so completion and both host notifications work on
    // the updated one.
    report = m_owner->UpdateReport(report);
    if (host)
        host->SetActiveWorkflow(QStringLiteral("inventory"));
    m_owner->CompleteReport(report);
    if (host) {
        host->NotifyJobsComplete(report.report);
        host->AddReportingOperation(report);
    }
    SetStatus("success");
    return true;
}

} // namespace Workflows
