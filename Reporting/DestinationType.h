#pragma once

#include <cstdint>

namespace Reporting {

// Where a report is saved. The values are stored and exchanged; 3, 4, 5 and 7 are never
// created and saving ignores them.
enum class DestinationType : std::int32_t {
    Directory = 0,
    NetworkShare = 1,
    BootablePartition = 2,
    RemovableDevice = 6,
    ManagementConsole = 8,
    FingerprintSector = 9,
};

} // namespace Reporting
