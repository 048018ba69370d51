/*
 * Supplies the answers of a workflow host that has no devices, dialogs or reports to offer.
 * Notifications and prompts return at once, start requests hand back a default-constructed
 * operation, and queries say no. Saving a report is the exception: its outcome travels through the
 * ReportingOperationFinished signal, not a return value.
 */
#include "Workflow/WorkflowHost.h"

namespace Workflows {

void WorkflowHost::LockedPromptCustomFieldEditor(const std::vector<std::shared_ptr<Common::DataStructs::Job>>&, int,
                                                 bool)
{
}

void WorkflowHost::UpdateZkpReportingOperation(const Reporting::ReportingOperation&) {}

void WorkflowHost::AddReportingOperation(const Reporting::ReportingOperation&) {}

// The request is ignored and nothing is started; the caller gets an operation with its default
// values, as from the self-test and reimaging calls below.
Reporting::ReportingOperation WorkflowHost::StartErasure(const DeviceRequest&, bool)
{
    return {};
}

Reporting::ReportingOperation WorkflowHost::StartSelfTest(const DeviceRequest&, Common::DataStructs::SelfTestType)
{
    return {};
}

Reporting::ReportingOperation WorkflowHost::StartReimaging(const Options&)
{
    return {};
}

void WorkflowHost::LockedPromptForImageName(std::string& answer)
{
    // Clearing keeps text the caller already had in the string from passing as an image name.
    answer.clear();
}

void WorkflowHost::NotifyReimagingStarted(const QString&, bool, bool) {}

QString WorkflowHost::ReimagingNeedsIdleDevicesText()
{
    return tr("All devices must be available to start a reimaging operation");
}

void WorkflowHost::SelectDevicesForOperation(Common::DataStructs::OperationType, const std::vector<device_key_t>&) {}

void WorkflowHost::SetActiveWorkflow(const QString&) {}

void WorkflowHost::NotifyJobsComplete(const Common::DataStructs::Report&) {}

void WorkflowHost::SaveReportingOperation(const Reporting::ReportingOperation& report)
{
    // Never leaves a report step waiting: the answer is a failed save.
    Reporting::ReportingOperation answer = report;
    for (Reporting::DestinationInfo& destination : answer.destinations)
        destination.results = { { false, tr("Reports cannot be saved by this program.").toStdString() } };
    answer.state = Common::DataStructs::ErrorCode::ReportingError;
    // The signal goes out before this call returns, so a directly connected slot runs inside it;
    // connect and prepare the waiting side first.
    emit ReportingOperationFinished(answer);
}

std::pair<bool, QString> WorkflowHost::CreateIssueReport(const Reporting::ReportingOperation&, const QString&,
                                                         const QString&, int)
{
    return { false, tr("An error has been encountered while attempting to create an issue report!") };
}

Reporting::ReportingOperation WorkflowHost::CreateInventoryOperation(const Options& options, bool, bool)
{
    // Built from the options with the action None; both flags are ignored, so the result equals
    // that of CreateTestingSessionOperation for the same options.
    return Reporting::ReportingOperation(options, true,
                                         Common::DataStructs::ToInt(Common::DataStructs::JobAction::None), false);
}

Reporting::ReportingOperation WorkflowHost::CreateTestingSessionOperation(const Options& options)
{
    return Reporting::ReportingOperation(options, true,
                                         Common::DataStructs::ToInt(Common::DataStructs::JobAction::None), false);
}

void WorkflowHost::NotifyTestingSessionStarted(const std::string&, const Options&) {}

bool WorkflowHost::HasTestingSessionRunner() const
{
    return false;
}

bool WorkflowHost::IsShuttingDown() const
{
    // A constant answer: code that polls this to stop early has to end by its own condition.
    return false;
}

} // namespace Workflows
