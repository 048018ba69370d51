#pragma once

#include "Device/Raid/Array.h"
#include "Device/Raid/PhysicalDrive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Raid {

// One controller with its arrays and the drives outside them.
struct Controller {
    // One scale for every back end; each sets the values it can tell.
    enum ModeValue : std::int32_t {
        ModeUnknown = 0,
        ModeRaid = 1,
        ModeHba = 2,
        ModeMixed = 3,
        ModeAutoVolume = 4,
        ModeSimpleVolume = 5
    };

    std::string Model;
    std::string Firmware;
    std::string Bios;
    std::string Serial;
    std::string Id;
    std::string Name;
    std::string Status;
    std::string ProblemText;
    std::string ChassisName;
    std::string ChassisSerial;
    std::string HbaSlot;
    std::string HbaPort;
    std::string Slot;
    std::string Bus;
    std::string PciAddress;
    std::int32_t ScsiHost = -1;
    std::int32_t Mode = ModeUnknown;
    std::vector<Array> Arrays;
    std::vector<PhysicalDrive> UnassignedDrives;
    std::vector<PhysicalDrive> ProblemDrives;
    std::vector<PhysicalDrive> JbodDrives;
};

} // namespace Raid
