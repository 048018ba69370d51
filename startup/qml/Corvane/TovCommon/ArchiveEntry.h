#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TovCommon {

// One member of an issue report's archive, held in memory.
struct ArchiveEntry {
    // Relative, with forward slashes ("System/ipconfig.txt").
    std::string path;
    std::uint16_t permissions = 0;
    // Seconds since the Unix epoch.
    std::int64_t modificationTime = 0;
    // POSIX mode file-type bits (0x8000: regular file).
    std::uint16_t fileType = 0;
    std::vector<std::uint8_t> data;
};

} // namespace TovCommon
