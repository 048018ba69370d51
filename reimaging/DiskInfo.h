#pragma once

#include "reimaging/PartitionInfo.h"
#include "reimaging/Result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tov::imaging {

// One physical disk of the computer, as the enumeration found it.
struct DiskInfo {
    std::string path; // "\\.\PhysicalDrive<number>"
    std::string vendor;
    std::string model;
    std::string serial;
    std::string identifier; // GPT: the disk GUID; MBR: the signature in decimal; raw: empty
    std::uint64_t size = 0;
    std::uint32_t number = 0;
    bool removable = false;
    PartitionStyle partitionStyle = PartitionStyle::Raw;
    std::vector<PartitionInfo> partitions;
};

} // namespace tov::imaging
