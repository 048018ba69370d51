#include "eraser/Controller/ReportSteps.h"

#include "common/Hardware/HardwareInfo.h"
#include "common/Utils/Uuid.h"

#include <algorithm>

namespace ReportSteps {

Reporting::ReportingOperation NewReport(const Common::Hardware::HardwareInfo& inventory, const Options& given,
                                        bool withJob, Common::DataStructs::JobAction jobAction, bool withOperation)
{
    Reporting::ReportingOperation reporting(given, withJob, Common::DataStructs::ToInt(jobAction), withOperation);
    reporting.report.Hardware = inventory.GetHardware();
    return reporting;
}

bool HasFailure(const Common::DataStructs::StatusMessageList& results)
{
    return std::any_of(results.begin(), results.end(), [](const Common::DataStructs::StatusMessage& entry) {
        return !entry.Success;
    });
}

Reporting::DestinationInfo NewDestination(Reporting::DestinationType type, const QString& target,
                                          const QString& removableTarget)
{
    Reporting::DestinationInfo destination;
    destination.uuid = Common::Utils::Uuid::CreateUpper();
    destination.type = type;
    destination.target = target;
    destination.removableTarget = removableTarget;
    return destination;
}

} // namespace ReportSteps
