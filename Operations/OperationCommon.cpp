/*
 * Small stateless helpers that word a cancel, order findings, tag log lines and filter the state
 * of a running action.
 */
#include "Operations/OperationCommon.h"

#include "Device/IDevice.h"

#include "datastructs/ProgressStates.h"
#include "datastructs/WipeProgress.h"

#include <QCoreApplication>

#include <algorithm>

Q_LOGGING_CATEGORY(lcOperations, "operations")

namespace OperationCommon {

std::string CancelText(CancelSource source)
{
    switch (source) {
    case CancelSource::User:
        return QCoreApplication::translate("CancelSource", "Canceled by user").toStdString();
    case CancelSource::DeviceRemoved:
        return QCoreApplication::translate("CancelSource", "Canceled due to system removal of device").toStdString();
    default:
        return QCoreApplication::translate("CancelSource", "Canceled for unknown reason").toStdString();
    }
}

void TidyFindings(std::vector<Common::DataStructs::OperationException>& findings)
{
    // The stable sort keeps findings with the same Id in the order they were added.
    std::stable_sort(findings.begin(), findings.end(), [](const auto& left, const auto& right) {
        return left.Id < right.Id;
    });
    // Only neighbours are compared, and as whole entries: Ids 5, 3, 5 become 3, 5, 5, and the
    // second 5 goes only if it equals the first in full.
    findings.erase(std::unique(findings.begin(), findings.end()), findings.end());
}

QString LogTag(const IDevice& device)
{
    return QStringLiteral("[%1]").arg(QString::fromStdString(device.GetName()));
}

std::int32_t RunningState(std::uint32_t actionState)
{
    // Asking WipeProgress itself keeps this test in step with what its readers take as finished.
    Common::DataStructs::WipeProgress probe;
    probe.State = static_cast<std::int32_t>(actionState);
    return probe.IsFinished() ? static_cast<std::int32_t>(ProgressStates::Unknown) : probe.State;
}

} // namespace OperationCommon
