#pragma once

#include "reimaging/DiskInfo.h"
#include "reimaging/Result.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A restore is done only when the disk holds it: what the restored volumes showed while
// mounted is compared with what a fresh mount of each reads from the medium.
namespace tov::imaging {

// One restored volume's files as its file system showed them before the dismount.
struct VolumeContents {
    std::size_t partition = 0;                                // its place in the target's partition list
    std::string mountPoint;                                   // "W:\"
    std::map<std::string, std::uint64_t> sizes;               // path below the mount point
    std::map<std::string, std::vector<std::uint8_t>> digests; // SHA-256 of the checked files
};

// Every file's size below mountPoint, and the digests of the start-up program's four files,
// the registry hives and a sample of the rest: 64 files spread over the volume's bytes (a
// file holding a 64th of its data is always in it) and 64 spread over its files in name
// order (a volume of up to 64 files is checked whole). 4000 when a file cannot be read.
Expected<VolumeContents> record_volume_contents(std::size_t partition, const std::string& mountPoint);

// What the volume at contents.mountPoint shows now against contents: 5001 for a missing
// file or one of another size, 5003 for another digest, 4000 for one that cannot be read.
// Files that were not there before are not looked at.
Result compare_volume_contents(const VolumeContents& contents);

// After the target's dismount: lists the disk again from the medium, mounts each recorded
// volume anew on its letter, compares it and dismounts it. 4000 when the disk, the
// partition or its file system is not found there or cannot be mounted, 4001 when the
// fresh mount cannot be removed, else the comparison's code.
Result read_back_restored_disk(const DiskInfo& target, const std::vector<VolumeContents>& written);

} // namespace tov::imaging
