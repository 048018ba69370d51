#pragma once

#include "startup/qml/Corvane/TovCommon/ArchiveEntry.h"
#include "startup/qml/Corvane/TovCommon/ArchiveFormat.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace TovCommon {

// Packs members held in memory into one archive held in memory, through libarchive; it
// never touches the file system.
class ArchiveWriter {
public:
    static constexpr const char* UnsupportedFormat = "Unsupported format: ";
    static constexpr const char* OpenFailed = "Failed to open archive file for writing";
    static constexpr const char* WriteFailed = "Failed to write archive. Error code: ";
    static constexpr const char* WriteFailedFile = " file: ";
    static constexpr const char* ShortWrite = "Short write occurred when writing archive file: ";
    static constexpr const char* CloseFailed = "Failed to close archive. Error code: ";

    // The members in the map's order, that is by the bytes of their paths. Throws
    // std::invalid_argument for a format code outside ArchiveFormat and std::runtime_error
    // for every failure of the library; nothing partial is returned.
    static std::vector<std::uint8_t> writeArchive(const std::map<std::string, ArchiveEntry>& entries,
                                                  ArchiveFormat format);
};

} // namespace TovCommon
