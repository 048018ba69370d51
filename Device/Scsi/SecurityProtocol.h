#pragma once

#include "Device/Scsi/Cdb.h"

#include <cstdint>

// SECURITY PROTOCOL IN and OUT (SPC-5 6.40, 6.41), the carrier of the TCG packets.
namespace Scsi {

namespace Op {
constexpr std::uint8_t SecurityProtocolIn = 0xA2;
constexpr std::uint8_t SecurityProtocolOut = 0xB5;
} // namespace Op

constexpr std::uint32_t SecurityTransferUnit = 512;

// INC_512 set: the transfer length counts whole 512-byte units of byteLength.
Cdb MakeSecurityProtocolIn(std::uint8_t protocol, std::uint16_t specific, std::uint32_t byteLength);
Cdb MakeSecurityProtocolOut(std::uint8_t protocol, std::uint16_t specific, std::uint32_t byteLength);

} // namespace Scsi
