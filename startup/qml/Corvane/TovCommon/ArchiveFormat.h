#pragma once

#include <cstdint>

namespace TovCommon {

// The archive kinds the archive writer can produce; every other code is refused. The
// numbers are stored in no file, but callers pass them as plain codes.
enum class ArchiveFormat : std::uint16_t {
    TarGzip = 2,
    TarXz = 3,
    TarZstd = 4,
    Zip = 5,
    TarBzip2 = 6,
};

} // namespace TovCommon
