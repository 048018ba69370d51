#pragma once

#include <cstdint>

namespace Opal {

// Level 0 discovery feature codes (TCG Storage Architecture Core 3.3.6, the SSC
// specifications and the TCG Storage Feature Set documents).
enum class Feature : std::uint16_t {
    Tper = 0x0001,
    Locking = 0x0002,
    GeometryReporting = 0x0003,
    SecureMessaging = 0x0004,
    Enterprise = 0x0100,
    OpalV1 = 0x0200,
    SingleUserMode = 0x0201,
    DataStore = 0x0202,
    OpalV2 = 0x0203,
    Opalite = 0x0301,
    PyriteV1 = 0x0302,
    PyriteV2 = 0x0303,
    Ruby = 0x0304,
    BlockSidAuthentication = 0x0402,
    DataRemovalMechanism = 0x0404,
};

// Values of the ActiveDataRemovalMechanism column (TCG Storage Feature Set: Supported
// Data Removal Mechanism).
enum class DataRemovalMechanism : std::uint8_t {
    OverwriteDataErase = 0,
    BlockErase = 1,
    CryptographicErase = 2,
    Unmap = 3,
    ResetWritePointers = 4,
};

} // namespace Opal
