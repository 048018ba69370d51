#pragma once

#include "reimaging/DiskInfo.h"

#include <array>
#include <cstdint>
#include <string>

namespace tov::imaging {

// "{0a1b2c3d-0001-0002-0304-05060708090a}" from a GUID in its in-memory byte order
// (the first three fields little-endian), as the layout and the GPT carry it.
std::string format_guid(const std::array<std::uint8_t, 16>& guid);

// The text form of a disk in every log line that names one:
// "[Disk: Number=1, Path=..., ..., PartitionType=GPT, Partitions=4]".
std::string format_disk(const DiskInfo& disk);

} // namespace tov::imaging
