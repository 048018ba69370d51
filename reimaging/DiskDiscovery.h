#pragma once

#include "reimaging/DiskInfo.h"
#include "reimaging/Result.h"

#include <string>
#include <vector>

namespace tov::imaging {

// The computer's disks with their layouts and the volumes on them, in the order the
// device set-up lists them. Disks without media or that do not answer are left out; it
// fails only when the disk class cannot be listed.
Expected<std::vector<DiskInfo>> enumerate_disks();

// The restore target among the non-removable disks: the first one when targetDisk is
// empty, else the one whose path equals it exactly. 8000 when there is none.
Expected<DiskInfo> select_target_disk(const std::string& targetDisk);

} // namespace tov::imaging
