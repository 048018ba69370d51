#pragma once

#include <QMetaType>

#include <string>
#include <vector>

namespace Common::DataStructs {

// One step's outcome as the operator is shown it: the text is shown unchanged.
struct StatusMessage {
    bool Success = false;
    std::string Message;
};

// In the order the steps ran; one entry without success makes the whole a failure.
using StatusMessageList = std::vector<StatusMessage>;

} // namespace Common::DataStructs

Q_DECLARE_METATYPE(Common::DataStructs::StatusMessage)
Q_DECLARE_METATYPE(Common::DataStructs::StatusMessageList)
