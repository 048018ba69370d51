#pragma once

#include <QString>

#include <cstdint>

// The TCG security subsystem class that level 0 discovery found.
enum class TcgSscType : std::int32_t {
    None = 0,
    OpalV1 = 1,
    OpalV2 = 2,
    // Opal SSC 2 with a later descriptor version.
    OpalV202 = 3,
    Opalite = 4,
    Enterprise = 5,
    PyriteV1 = 6,
    PyriteV2 = 7,
    Ruby = 8,
};

// "Undetermined", "Opal V1.0", ... "Ruby"; "Undetermined" for values outside 0..8.
QString TcgSscTypeToString(TcgSscType type);
