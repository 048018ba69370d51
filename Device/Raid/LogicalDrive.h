#pragma once

#include "Device/Raid/PhysicalDrive.h"

#include <string>
#include <vector>

namespace Raid {

// A logical drive of an array; DeviceName is its Windows device path, the key by which
// the device layer asks for the drives behind a disk.
struct LogicalDrive {
    std::string Id;
    std::string ControllerId;
    std::string Volume;
    std::string VolumeId;
    std::string VolumeName;
    std::string Status;
    std::string Level;
    std::string Size;
    std::string DeviceName;
    std::vector<PhysicalDrive> Drives;
};

} // namespace Raid
