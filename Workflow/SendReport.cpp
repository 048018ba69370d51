#include "Workflow/SendReport.h"

#include "Workflow/MainWorkflow.h"
#include "Workflow/WorkflowHost.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/Uuid.h"

#include <QThread>

namespace Workflows {

SendReport::SendReport(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
{
}

SendReport::SendReport(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

bool SendReport::AddDestination(Reporting::ReportingOperation& report)
{
    if (!report.options.IsManagementConsoleConfigured()) {
        m_errorMessage = tr("A connection to the Corvane Management Portal hasn't been configured, therefore reports "
                            "cannot be saved!");
        SetStatus("fail");
        return false;
    }
    Reporting::DestinationInfo destination;
    destination.uuid = Common::Utils::Uuid::CreateUpper();
    destination.target = QString::fromStdString(report.options.GetString(Common::OptionNames::CorvaneUrl));
    destination.type = Reporting::DestinationType::ManagementConsole;
    report.destinations.append(destination);
    return true;
}

bool SendReport::Run()
{
    m_errorMessage.clear();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_received = false;
        m_awaited = Reporting::ReportingOperation();
    }
    Reporting::ReportingOperation report = m_owner->GetReportingOperation(true);
    // The report goes to this step's destination and nowhere else. Files made earlier (when
    // an erasure finished) predate the steps since; the Controller makes them anew from the
    // report as it stands now.
    report.destinations.clear();
    report.files.clear();
    if (!AddDestination(report))
        return false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_awaited = report;
    }
    if (WorkflowHost* host = m_owner->GetHost())
        host->SaveReportingOperation(report);
    while (true) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_received)
                break;
        }
        QThread::sleep(1);
    }
    bool success = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        success = m_awaited.state == Common::DataStructs::ErrorCode::Success;
    }
    SetStatus(success ? "success" : "fail");
    return success;
}

void SendReport::OnReportingOperationFinished(Reporting::ReportingOperation reportInfo)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_received && !reportInfo.uuid.empty() && reportInfo.uuid == m_awaited.uuid) {
        m_awaited = reportInfo;
        m_received = true;
    }
}

} // namespace Workflows
