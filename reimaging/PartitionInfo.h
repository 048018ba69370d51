#pragma once

#include "reimaging/Result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tov::imaging {

enum class PartitionStyle : int { Raw = 0, GPT = 1, MBR = 2 };
enum class FileSystem : int { Other = 0, NTFS = 1, FAT32 = 2, exFAT = 3 };
enum class PartitionType : int { Basic = 0, Recovery = 1, System = 2, Reserved = 3 };

// One partition: found on a disk, or planned for one (then only label, id, size, file
// system, type and mount points are used, and id is the type diskpart is told to set).
struct PartitionInfo {
    std::string volume; // "\\?\Volume{...}\"
    std::string label;
    std::string id;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    FileSystem fileSystem = FileSystem::Other;
    PartitionType type = PartitionType::Basic;
    std::vector<std::string> mountPoints;

    // Removes the volume from the mount point ("w:/" is taken as "w:\"), falling back to
    // mountvol for a drive letter; on success the mount point leaves mountPoints.
    Result dismount(const std::string& mountPoint);
};

} // namespace tov::imaging
