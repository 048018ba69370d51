#pragma once

#include <cstdint>

// Service actions of SERVICE ACTION IN (16) and MAINTENANCE IN.
namespace emu::ScsiServiceAction {

inline constexpr uint8_t ReadCapacity16 = 0x10;
inline constexpr uint8_t GetPhysicalElementStatus = 0x17;
inline constexpr uint8_t RemoveElementAndTruncate = 0x18;
inline constexpr uint8_t RestoreElementsAndRebuild = 0x19;
inline constexpr uint8_t ReportSupportedOpcodes = 0x0C;

} // namespace emu::ScsiServiceAction
