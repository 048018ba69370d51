#include "Workflow/SendIssueReport.h"

#include "Workflow/MainWorkflow.h"
#include "Workflow/WorkflowHost.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/JsonReader.h"
#include "common/Utils/Uuid.h"

namespace Workflows {

namespace Json = Common::Utils::JsonReader;

// The longest comment an issue report takes, in UTF-16 code units.
constexpr qsizetype MaxProblemDescription = 255;

SendIssueReport::SendIssueReport(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
{
    m_customizedComment = Json::GetBool(item, "customizedComment");
    AddParameter("customizedComment", m_customizedComment ? "true" : "false");
    if (!m_customizedComment)
        return;
    const std::string description = Json::GetString(item, "problemDescription");
    AddParameter("problemDescription", description);
    m_problemDescription = QString::fromStdString(description);
    if (m_problemDescription.isEmpty())
        SetError(tr("'problemDescription' is missing!"));
    else if (m_problemDescription.size() > MaxProblemDescription)
        SetError(tr("'problemDescription' is too long and exceeds the limit (255 characters)!"));
}

SendIssueReport::SendIssueReport(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

bool SendIssueReport::AddDestination(Reporting::ReportingOperation& report)
{
    const Options& options = Options::Global();
    if (!options.IsManagementConsoleConfigured()) {
        m_errorMessage = tr("A connection to the Corvane Management Portal hasn't been configured, therefore an issue "
                            "report cannot be sent!");
        SetStatus("fail");
        return false;
    }
    Reporting::DestinationInfo destination;
    destination.uuid = Common::Utils::Uuid::CreateUpper();
    destination.target = QString::fromStdString(options.GetString(Common::OptionNames::CorvaneUrl));
    destination.type = Reporting::DestinationType::ManagementConsole;
    report.destinations.append(destination);
    return true;
}

bool SendIssueReport::Run()
{
    m_errorMessage.clear();
    Reporting::ReportingOperation report(Options::Global(), false, 0, false);
    if (!AddDestination(report))
        return false;
    // An issue report is read by people: secrets show as empty text in it.
    const QString comment = m_customizedComment ? QString::fromStdString(m_owner->ReplaceVariables(
                                m_problemDescription.toStdString(), false, MainWorkflow::ReferenceMode::Display))
                                                : tr("Workflow name: %1, previous action name: %2")
                                                      .arg(m_owner->GetName(), 0, QLatin1Char(' '))
                                                      .arg(m_owner->GetLastItemType(), 0, QLatin1Char(' '));
    std::pair<bool, QString> answer { false, QString() };
    if (WorkflowHost* host = m_owner->GetHost())
        answer = host->CreateIssueReport(report, comment, QString(), 0);
    if (!answer.first)
        m_errorMessage = answer.second;
    SetStatus(answer.first ? "success" : "fail");
    return answer.first;
}

} // namespace Workflows
