#pragma once

#include "Device/IDeviceOperation.h"

#include "datastructs/OperationException.h"

#include <QLoggingCategory>
#include <QString>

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

} // namespace OperationCommon
