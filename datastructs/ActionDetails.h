#pragma once

#include "datastructs/DeviceTemperature.h"
#include "datastructs/Enumerations.h"
#include "datastructs/ErrorCode.h"
#include "datastructs/Json.h"
#include "datastructs/OperationException.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The pattern buffer of a sector action; the erasure engine defines it.
class IBuffer;

namespace Common::DataStructs {

// The summary of one action of an operation's action sequence. Copies share the buffer.
class ActionDetails {
public:
    // Message form only (an operation's "Steps"); the times as whole seconds since 1970.
    void WriteJson(MessageWriter& writer) const;

    bool IsOverwriteAction() const;
    bool IsVerifyAction() const;
    // The action's share counts towards the operation's overall percentage.
    bool IsProgressAction() const;
    // A running action of this kind reports no percentage of its own.
    bool IsIndeterminateAction() const;
    bool IsSkippedOrSucceeded() const;

    std::uint32_t ActionType = 0;
    DataStructs::ActionState ActionState = DataStructs::ActionState::Unknown;
    std::uint32_t State = 0;
    ErrorCode Error = ErrorCode::Unknown;
    std::string FailureReason;
    std::uint64_t ReadErrors = 0;
    std::uint64_t WriteErrors = 0;
    std::uint64_t DirtySectors = 0;
    std::uint64_t DeviceSectors = 0;
    double Speed = 0.0;
    std::uint64_t SectorsProcessed = 0;
    std::uint64_t TargetSectorsToProcess = 0;
    std::vector<OperationException> Exceptions;
    DeviceTemperature Temperature;
    std::string Pattern;
    // 100-nanosecond ticks since 1970-01-01 UTC.
    std::int64_t StartTime = 0;
    std::int64_t EndTime = 0;
    std::shared_ptr<IBuffer> Buffer;
};

} // namespace Common::DataStructs
