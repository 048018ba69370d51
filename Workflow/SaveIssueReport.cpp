#include "Workflow/SaveIssueReport.h"

#include "common/Utils/JsonReader.h"
#include "common/Utils/Uuid.h"

namespace Workflows {

SaveIssueReport::SaveIssueReport(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem<SaveIssueReport, SendIssueReport>(item, owner)
{
    const std::string destination = Common::Utils::JsonReader::GetString(item, "destination");
    AddParameter("destination", destination);
    m_destination = QString::fromStdString(destination);
    // The description's error, read first, is the one the parse reports.
    if (HasError())
        return;
    if (m_destination.isEmpty())
        SetError(tr("'destination' cannot be empty!"));
    else if (m_destination != QLatin1String("USB"))
        SetError(tr("'destination' is an invalid location!"));
}

SaveIssueReport::SaveIssueReport(MainWorkflow* owner)
    : ClonableItem<SaveIssueReport, SendIssueReport>(owner)
{
}

bool SaveIssueReport::AddDestination(Reporting::ReportingOperation& report)
{
    Reporting::DestinationInfo destination;
    destination.uuid = Common::Utils::Uuid::CreateUpper();
    destination.removableTarget = QStringLiteral("all");
    destination.type = Reporting::DestinationType::RemovableDevice;
    report.destinations.append(destination);
    return true;
}

} // namespace Workflows
