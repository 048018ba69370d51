#pragma once

#include <string>

namespace Raid {

// A disk that reconfiguring a controller must never destroy: the running system, the
// boot or live-boot medium, the report target, or a disk the user excluded.
struct ProtectedDisk {
    std::string DevicePath;
    // Windows sees the disk as a RAID volume, so it may be any controller's logical drive.
    bool IsRaidVolume = false;
};

} // namespace Raid
