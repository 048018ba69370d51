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

    // Cleans the disk and lays out the plan with one diskpart script (style GPT or MBR);
    // 8003 when the disk is too small for the plan, before anything runs.
    Result format(PartitionStyle style, const std::vector<PartitionInfo>& plan) const;
};

} // namespace tov::imaging
