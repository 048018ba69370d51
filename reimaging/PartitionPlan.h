#pragma once

#include "reimaging/PartitionInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tov::imaging {

// What the plans take besides the Windows partition: all of the disk but the Windows
// partition is this much (the rest of the disk goes to the recovery partition).
inline constexpr std::uint64_t GptFixedBytes = 1026ull << 20;
inline constexpr std::uint64_t MbrFixedBytes = 850ull << 20;

// The disk's partitions for a UEFI start (GPT: EFI system, reserved, Windows, recovery)
// and for a BIOS start (MBR: system, Windows, recovery), lettered S:, W: and R:. The
// Windows partition's size is 0 when the disk has no room for it; format refuses that.
std::vector<PartitionInfo> uefi_partition_plan(std::uint64_t diskSize);
std::vector<PartitionInfo> bios_partition_plan(std::uint64_t diskSize);

// The diskpart script for the plan on the disk, one command a line, each ending in "\\n".
std::string build_diskpart_script(std::uint32_t diskNumber, PartitionStyle style,
                                  const std::vector<PartitionInfo>& plan);

} // namespace tov::imaging
