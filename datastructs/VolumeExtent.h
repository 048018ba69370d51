#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Common::DataStructs {

// One volume that lies on a drive, as the device layer lists it; kept in memory only.
struct VolumeExtent {
    // Volume GUID path without its trailing backslash.
    std::string VolumePath;
    std::uint64_t StartingOffset = 0;
    std::uint64_t Length = 0;
    // Drive letters and folders the volume is mounted on.
    std::vector<std::string> MountPoints;
};

} // namespace Common::DataStructs
