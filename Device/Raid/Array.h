#pragma once

#include "Device/Raid/LogicalDrive.h"

#include <string>
#include <vector>

namespace Raid {

struct Array {
    std::string Id;
    std::string Status;
    std::string UnusedSpace;
    std::string Interface;
    std::vector<LogicalDrive> LogicalDrives;
};

} // namespace Raid
