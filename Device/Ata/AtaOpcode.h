#pragma once

#include <cstdint>

// ATA commands that both the ATA and the SAT device classes send and read the returned
// registers of (ACS-4 clause 7).
namespace Ata::Opcode {

inline constexpr std::uint8_t kRequestSenseDataExt = 0x0B;
inline constexpr std::uint8_t kReadNativeMaxAddressExt = 0x27;
inline constexpr std::uint8_t kExecuteDeviceDiagnostic = 0x90;
inline constexpr std::uint8_t kReadNativeMaxAddress = 0xF8;

} // namespace Ata::Opcode
