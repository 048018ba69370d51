#pragma once

#include "datastructs/Json.h"
#include "datastructs/OperationException.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Common::DataStructs {

// The name the front ends show for a progress state code; empty for codes without one.
std::string ProgressStateToString(std::int32_t state);

// Snapshot of one running device operation; readers always get copies.
class WipeProgress {
public:
    // Done, Success, Failed or Canceled.
    bool IsFinished() const;

    // Message form only: the progress link is its one reader outside the process.
    void WriteJson(MessageWriter& writer) const;

    std::string StorageDeviceUUID;
    std::int32_t State = 1;
    std::int32_t Type = 0;
    double StepPercent = 0.0;
    double OverallPercent = 0.0;
    std::int32_t CurrentStep = 0;
    std::int32_t TotalSteps = 0;
    std::uint64_t DeviceErrorCount = 0;
    std::uint64_t DirtySectors = 0;
    std::int32_t SecondsRemaining = 0;
    double SpeedMbps = 0.0;
    bool IndeterminateStep = false;
    std::string OperationStartTime;
    std::string OperationErasureStandardId;
    double CurrentTemperature = 0.0;
    std::string TemperatureClass;
    std::vector<OperationException> CurrentExceptions;
    std::uint64_t EstimatedTotalWork = 0;
    std::uint64_t WorkCompleted = 0;
};

} // namespace Common::DataStructs
