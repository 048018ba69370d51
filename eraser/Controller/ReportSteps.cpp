#include "eraser/Controller/ReportSteps.h"

#include "common/Hardware/HardwareInfo.h"
#include "common/Utils/Uuid.h"

#include <algorithm>
#include <utility>

namespace ReportSteps {

Reporting::ReportingOperation NewReport(const Common::Hardware::HardwareInfo& inventory, const Options& given,
                                        bool withJob, Common::DataStructs::JobAction jobAction, bool withOperation)
{
    Reporting::ReportingOperation reporting(given, withJob, Common::DataStructs::ToInt(jobAction), withOperation);
    reporting.report.Hardware = inventory.GetHardware();
    return reporting;
}

void CompleteHardware(Common::DataStructs::Hardware& snapshot, const Common::Hardware::HardwareInfo& inventory)
{
    if (!snapshot.Computer.UUID.empty() || !snapshot.Computer.Serial.empty() || !snapshot.Processors.empty()) {
        return;
    }
    Common::DataStructs::Hardware now = inventory.GetHardware();
    now.StorageDevices = std::move(snapshot.StorageDevices);
    snapshot = std::move(now);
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
