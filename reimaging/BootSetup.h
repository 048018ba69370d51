#pragma once

#include "reimaging/DiskInfo.h"
#include "reimaging/Progress.h"
#include "reimaging/RestoreOptions.h"
#include "reimaging/Result.h"

namespace tov::imaging {

// Whether the computer started through UEFI firmware (else a legacy BIOS).
bool is_uefi_firmware();

// The middle of a restore onto target: partitions it for the firmware (GPT on UEFI, MBR
// on BIOS), applies the image to W:\, makes it bootable with bcdboot and places the
// recovery image on R:\. Afterwards target's partitions are the plan, lettered S:, W:
// and R:. progress may stop it at stages 1, 4 and 6 (1003); nothing is rolled back.
Result prepare_and_restore(DiskInfo& target, const RestoreOptions& options, const ProgressCallback& progress);

} // namespace tov::imaging
