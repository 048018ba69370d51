#include "datastructs/WipeProgress.h"

#include "datastructs/ProgressStates.h"

#include <array>

namespace Common::DataStructs {

namespace {

// Indexed by code; empty entries have no name.
constexpr std::array<const char*, 55> kProgressStateNames = {
    "",                                 // 0
    "Unknown",                          // 1
    "Erase",                            // 2
    "Enhanced SecureErase",             // 3
    "Sanitize Device Block Erase",      // 4
    "Sanitize Device Crypto Scramble",  // 5
    "Sanitize Device Overwrite",        // 6
    "",                                 // 7
    "FusionIO SureErase",               // 8
    "Erase - Writesame",                // 9
    "Verify",                           // 10
    "Quick Verify",                     // 11
    "Waiting",                          // 12
    "Done",                             // 13
    "Success",                          // 14
    "Failed",                           // 15
    "Canceled",                         // 16
    "TRIM",                             // 17
    "SMART Test",                       // 18
    "",                                 // 19
    "SMART Gather",                     // 20
    "Cooling",                          // 21
    "Pre-Firmware Erase",               // 22
    "",                                 // 23
    "Post SMART Test",                  // 24
    "Post SMART Gather",                // 25
    "",                                 // 26
    "Preflight Check",                  // 27
    "SMART Test - Short",               // 28
    "SMART Test - Extended",            // 29
    "SMART Test - Conveyance",          // 30
    "SMART Test - Selective",           // 31
    "TCG PSID Revert",                  // 32
    "Depopulation Remove",              // 33
    "Depopulation Restore",             // 34
    "Format Unit",                      // 35
    "Format - Cryptographic Erase",     // 36
    "TCG - Crypto Erase",               // 37
    "TCG - Block Erase",                // 38
    "TCG - Overwrite",                  // 39
    "TCG - Unmap",                      // 40
    "TCG - Reset Write Pointers",       // 41
    "Encryption Key Reset",             // 42
    "Format - User Data Erase",         // 43
    "SecureErase",                      // 44
    "Reset Master Boot Record",         // 45
    "Initializing",                     // 46
    "Analyzing",                        // 47
    "Formatting Device",                // 48
    "Processing",                       // 49
    "Installing Drivers",               // 50
    "Installing Bootloader",            // 51
    "Finalizing",                       // 52
    "Ensuring Remapped Sector Erasure", // 53
    "Installing Recovery Environment",  // 54
};

static_assert(kProgressStateNames.size() == ProgressStates::InstallingRecoveryEnvironment + 1,
              "every named progress state has its entry");
// IsFinished reads the four end states as one range.
static_assert(ProgressStates::Success == ProgressStates::Done + 1 && ProgressStates::Failed == ProgressStates::Done + 2
              && ProgressStates::Canceled == ProgressStates::Done + 3);

} // namespace

std::string ProgressStateToString(std::int32_t state)
{
    if (state < 0 || state >= static_cast<std::int32_t>(kProgressStateNames.size())) {
        return {};
    }
    return kProgressStateNames[static_cast<std::size_t>(state)];
}

bool WipeProgress::IsFinished() const
{
    return State >= static_cast<std::int32_t>(ProgressStates::Done)
        && State <= static_cast<std::int32_t>(ProgressStates::Canceled);
}

void WipeProgress::WriteJson(MessageWriter& writer) const
{
    writer.StartObject();
    Json::Field(writer, "StorageDeviceUUID", StorageDeviceUUID);
    Json::Field(writer, "State", State);
    Json::Field(writer, "Type", Type);
    Json::Field(writer, "StepPercent", StepPercent);
    Json::Field(writer, "OverallPercent", OverallPercent);
    Json::Field(writer, "CurrentStep", CurrentStep);
    Json::Field(writer, "TotalSteps", TotalSteps);
    Json::Field(writer, "DeviceErrorCount", DeviceErrorCount);
    Json::Field(writer, "DirtySectors", DirtySectors);
    Json::Field(writer, "SecondsRemaining", SecondsRemaining);
    Json::Field(writer, "SpeedMbps", SpeedMbps);
    Json::Field(writer, "IndeterminateStep", IndeterminateStep);
    Json::Field(writer, "OperationStartTime", OperationStartTime);
    Json::Field(writer, "OperationErasureStandardId", OperationErasureStandardId);
    Json::Field(writer, "CurrentTemperature", CurrentTemperature);
    Json::Field(writer, "TemperatureClass", TemperatureClass);
    Json::Field(writer, "CurrentExceptions", CurrentExceptions);
    Json::Field(writer, "EstimatedTotalWork", EstimatedTotalWork);
    Json::Field(writer, "WorkCompleted", WorkCompleted);
    writer.EndObject();
}

} // namespace Common::DataStructs
