#pragma once

#include "datastructs/Hardware.h"

namespace Common::Hardware {

// The process-wide store of the computer's hardware inventory. Until the inventory is
// gathered it holds an empty record.
class HardwareInfo {
public:
    // Created on the first call (safe against concurrent first calls), kept until exit.
    static HardwareInfo& Instance();

    // A copy of the cached inventory.
    DataStructs::Hardware GetHardware() const { return hardware; }

    HardwareInfo(const HardwareInfo&) = delete;
    HardwareInfo& operator=(const HardwareInfo&) = delete;

    DataStructs::Hardware hardware;

private:
    HardwareInfo() = default;
};

} // namespace Common::Hardware
