#pragma once

#include "emulator/core/Commands.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

// ATA commands carried over SCSI as ATA PASS-THROUGH (16) (SAT-4 12.2.2), the way a real
// drive behind Linux SG_IO is reached, and the registers read back from its sense data.
namespace winapi::storage::Sat {

// The CDB with CK_COND set, so the drive returns its registers in the sense data.
std::array<std::uint8_t, 16> BuildAtaPassThrough16(const emu::AtaTaskFile& taskFile, bool is48Bit, bool dma,
                                                   emu::DataDirection direction);

// Registers from the ATA Status Return sense descriptor (09h) of descriptor-format sense
// (72h/73h), or from fixed-format sense (70h/71h) with its ATA information fields (SAT-4
// 12.2.2.6). Nothing when the sense carries no registers.
std::optional<emu::AtaRegisters> DecodeAtaStatusReturn(std::span<const std::uint8_t> sense);

} // namespace winapi::storage::Sat
