#include "Workflow/SaveReport.h"

#include "common/Utils/JsonReader.h"
#include "common/Utils/Uuid.h"

namespace Workflows {

SaveReport::SaveReport(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem<SaveReport, SendReport>(item, owner)
{
    const std::string destination = Common::Utils::JsonReader::GetString(item, "destination");
    AddParameter("destination", destination);
    m_destination = QString::fromStdString(destination);
    if (m_destination.isEmpty())
        SetError(tr("'destination' cannot be empty!"));
    else if (m_destination != QLatin1String("USB"))
        SetError(tr("'destination' is an invalid location!"));
}

SaveReport::SaveReport(MainWorkflow* owner)
    : ClonableItem<SaveReport, SendReport>(owner)
{
}

bool SaveReport::AddDestination(Reporting::ReportingOperation& report)
{
    Reporting::DestinationInfo destination;
    destination.uuid = Common::Utils::Uuid::CreateUpper();
    destination.type = Reporting::DestinationType::RemovableDevice;
    report.destinations.append(destination);
    return true;
}

} // namespace Workflows
