#pragma once

#include "emulator/core/Commands.h"
#include "emulator/core/SecurityProtocolHandler.h"

#include <span>

namespace emu::ScsiSecurityProtocol {

// SECURITY PROTOCOL IN (A2h) and OUT (B5h) (SPC-4 6.40/6.41): protocol 00h is answered
// here, every other protocol goes to `handler` (none: the protocol is unsupported).
ScsiReply In(std::span<const uint8_t> cdb, std::span<uint8_t> data, SecurityProtocolHandler* handler,
             bool descriptorSense);
ScsiReply Out(std::span<const uint8_t> cdb, std::span<uint8_t> data, SecurityProtocolHandler* handler,
              bool descriptorSense);

} // namespace emu::ScsiSecurityProtocol
