#pragma once

#include <cstdint>

namespace Raid {

// The SCSI address of a Windows disk; -1 where unknown.
struct ScsiDeviceInfo {
    std::int32_t Host = -1;
    std::int32_t Channel = -1;
    std::int32_t Lun = -1;
    std::int32_t Id = -1;
};

} // namespace Raid
