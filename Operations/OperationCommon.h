#pragma once

#include "Device/IDeviceOperation.h"

#include "datastructs/OperationException.h"

#include <QLoggingCategory>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class IDevice;

Q_DECLARE_LOGGING_CATEGORY(lcOperations)

// What the erase and the self-test operation share: the cancel texts, the tidying of
// findings and the log tag of the drive.
namespace OperationCommon {

// Who cancelled, as the record shows it; an unknown source reads as such.
std::string CancelText(CancelSource source);
// Sorted by code, and each entry equal to the one before it dropped.
void TidyFindings(std::vector<Common::DataStructs::OperationException>& findings);
// "[name]": the start of every log line about the drive.
QString LogTag(const IDevice& device);
// The state a running sequence publishes: its running action's progress state, except
// one that reads as an end (a failed firmware step shows 15 while its fall-back takes
// over), which would let the Controller's poll drop an erasure still under way; that
// one reads as 1, no state.
std::int32_t RunningState(std::uint32_t actionState);

} // namespace OperationCommon
