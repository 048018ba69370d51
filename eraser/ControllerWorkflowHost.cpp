/*
 * Carries workflow calls to one Controller and relays three of its signals back to whoever listens
 * on the host. Most methods pass their arguments on unchanged; a few convert between QString and
 * std::string, fix an argument the host interface does not offer, or repack a result. The only
 * state kept here is the reference to the Controller, so whatever a call changes lies there or in
 * the caller's own variables.
 */
#include "eraser/ControllerWorkflowHost.h"

#include "eraser/Controller.h"

ControllerWorkflowHost::ControllerWorkflowHost(Controller& controller)
    : controller_(controller)
{
    // Report steps wait for their report on the saving thread, so these reach the
    // workflows directly.
    connect(&controller_, &Controller::ReportingOperationGenerated, this, &WorkflowHost::ReportingOperationGenerated,
            Qt::DirectConnection);
    // Direct delivery covers this hop only: a listener joined to the host with Qt's default
    // connection type still gets a queued call when it lives in another thread than the emitting
    // one.
    connect(&controller_, &Controller::ReportingOperationFinished, this, &WorkflowHost::ReportingOperationFinished,
            Qt::DirectConnection);
    connect(&controller_, &Controller::TestingSessionFinished, this, &WorkflowHost::TestingSessionFinished,
            Qt::DirectConnection);
}

void ControllerWorkflowHost::LockedPromptForUserFields(std::shared_ptr<Common::DataStructs::CondensedInput> input)
{
    // The pointer is given away here, so input must not be used after this call.
    controller_.LockedPromptForUserFields(std::move(input));
}

void ControllerWorkflowHost::LockedMessageUser(const QString& icon, const QString& header, const QString& message,
                                               int dismissSeconds)
{
    controller_.LockedMessageUser(icon, header, message, dismissSeconds);
}

void ControllerWorkflowHost::LockedQuestionUser(const QString& header, const QString& question, bool& answer)
{
    // The caller's own variable is handed on, so it keeps its earlier value if the Controller does
    // not write to it.
    controller_.LockedQuestionUser(header, question, answer);
}

void ControllerWorkflowHost::LockedPromptForPSID(const QString& serial, QString& psid)
{
    // Seeded with the caller's value, so a prompt that leaves response untouched gives the same
    // text back instead of clearing it.
    std::string response = psid.toStdString();
    controller_.LockedPromptForPSID(serial.toStdString(), response);
    // Written back whatever the outcome, as the call returns no result to test.
    psid = QString::fromStdString(response);
}

void ControllerWorkflowHost::LockedPromptCustomFieldEditor(
    const std::vector<std::shared_ptr<Common::DataStructs::Job>>& jobs, int columns, bool allowAdd)
{
    controller_.LockedPromptCustomFieldEditor(jobs, columns, allowAdd);
}

void ControllerWorkflowHost::UpdateZkpReportingOperation(const Reporting::ReportingOperation& report)
{
    controller_.UpdateZkpReportingOperation(report);
}

void ControllerWorkflowHost::AddReportingOperation(const Reporting::ReportingOperation& report)
{
    controller_.AddReportingOperation(report);
}

void ControllerWorkflowHost::SaveReportingOperation(const Reporting::ReportingOperation& report)
{
    controller_.SaveReportingOperation(report);
}

std::pair<bool, QString> ControllerWorkflowHost::CreateIssueReport(const Reporting::ReportingOperation& report,
                                                                   const QString& comment, const QString& fileName,
                                                                   int flags)
{
    // The caller's report is const, so the Controller works on a copy; anything it changes in that
    // object is dropped on return.
    Reporting::ReportingOperation delivered = report;
    // Only zero or non-zero counts: 0 passes false, while 1, 2 and -1 all pass true, so separate
    // bits cannot carry separate meanings.
    const auto result = controller_.CreateIssueReport(delivered, comment, fileName, flags != 0);
    return { result.Success, QString::fromStdString(result.Message) };
}

void ControllerWorkflowHost::PublishCustomFields(const std::vector<Common::DataStructs::UserField>& fields)
{
    controller_.PublishCustomFields(fields);
}

Reporting::ReportingOperation ControllerWorkflowHost::StartErasure(const DeviceRequest& request, bool prompt)
{
    return controller_.StartErasure(request, prompt);
}

Reporting::ReportingOperation ControllerWorkflowHost::StartReimaging(const Options& options)
{
    // Workflows have no say in the second argument: it is false for each reimaging started through
    // the host.
    return controller_.StartReimaging(options, false);
}

void ControllerWorkflowHost::LockedPromptForImageName(std::string& answer)
{
    controller_.LockedPromptForImageName(answer);
}

void ControllerWorkflowHost::NotifyReimagingStarted(const QString& imageName, bool installDpk, bool useCitLicense)
{
    controller_.NotifyReimagingStarted(imageName, installDpk, useCitLicense);
}

Reporting::ReportingOperation ControllerWorkflowHost::StartSelfTest(const DeviceRequest& request,
                                                                    Common::DataStructs::SelfTestType type)
{
    return controller_.StartSelfTest(request, type);
}

void ControllerWorkflowHost::SelectDevicesForOperation(Common::DataStructs::OperationType type,
                                                       const std::vector<device_key_t>& uuids)
{
    // The one forward whose target has another name; search for the Notify form when tracing a
    // selection.
    controller_.NotifySelectDevicesForOperation(type, uuids);
}

void ControllerWorkflowHost::SetActiveWorkflow(const QString& kind)
{
    // A null and an empty QString both arrive as an empty std::string, so the Controller cannot
    // tell them apart.
    controller_.SetActiveWorkflow(kind.toStdString());
}

void ControllerWorkflowHost::NotifyJobsComplete(const Common::DataStructs::Report& report)
{
    controller_.NotifyJobsComplete(report);
}

Reporting::ReportingOperation ControllerWorkflowHost::CreateInventoryOperation(const Options& options,
                                                                               bool withUserFields, bool prompt)
{
    return controller_.CreateInventoryOperation(options, withUserFields, prompt);
}

Reporting::ReportingOperation ControllerWorkflowHost::CreateTestingSessionOperation(const Options& options)
{
    // Fixed to true here, whereas CreateInventoryOperation lets the workflow choose its flags.
    return controller_.CreateTestingSessionOperation(options, true);
}

void ControllerWorkflowHost::NotifyTestingSessionStarted(const std::string& sessionUuid, const Options& options)
{
    controller_.NotifyTestingSessionStarted(sessionUuid, options);
}

bool ControllerWorkflowHost::HasTestingSessionRunner() const
{
    return controller_.HasTestingSessionRunner();
}

bool ControllerWorkflowHost::IsShuttingDown() const
{
    // Asked afresh on each call and not cached, so a long-running caller has to ask again to
    // notice a change.
    return controller_.IsShuttingDown();
}

bool ControllerWorkflowHost::IsClockVerified() const
{
    return controller_.IsClockVerified();
}

QTimeZone ControllerWorkflowHost::GetReportTimeZone() const
{
    return controller_.GetReportTimeZone();
}
