#pragma once

#include "emulator/core/Commands.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Sense data in the two SPC formats (SPC-4 4.4), and the CHECK CONDITION replies built on them.
namespace emu::ScsiSense {

namespace Key {
constexpr uint8_t NoSense = 0x0;
constexpr uint8_t RecoveredError = 0x1;
constexpr uint8_t NotReady = 0x2;
constexpr uint8_t MediumError = 0x3;
constexpr uint8_t HardwareError = 0x4;
constexpr uint8_t IllegalRequest = 0x5;
constexpr uint8_t UnitAttention = 0x6;
constexpr uint8_t DataProtect = 0x7;
constexpr uint8_t AbortedCommand = 0xB;
} // namespace Key

// Fixed format, response code 70h, 18 bytes. `information` goes to bytes 3-6 when valid.
std::vector<uint8_t> Fixed(uint8_t key, uint8_t asc, uint8_t ascq, std::optional<uint32_t> information = std::nullopt);
// Descriptor format, response code 72h, followed by the given descriptors.
std::vector<uint8_t> Descriptor(uint8_t key, uint8_t asc, uint8_t ascq, std::span<const uint8_t> descriptors = {});

// Sense in the chosen format with a progress indication (SPC-4 4.4.2.4.4): the
// SENSE-KEY SPECIFIC field with SKSV set in fixed form, a sense-key specific descriptor
// (02h) in descriptor form. `progress` counts in 1/65536 of the whole operation.
std::vector<uint8_t> WithProgress(uint8_t key, uint8_t asc, uint8_t ascq, uint16_t progress, bool descriptorFormat);
// Sense in the chosen format carrying an INFORMATION value (fixed bytes 3-6 with VALID,
// or an information descriptor 00h), e.g. the first failing LBA of a medium error.
std::vector<uint8_t> WithInformation(uint8_t key, uint8_t asc, uint8_t ascq, uint64_t information,
                                     bool descriptorFormat);

ScsiReply CheckCondition(std::vector<uint8_t> sense);
// CHECK CONDITION in the chosen format, without further descriptors.
ScsiReply CheckCondition(uint8_t key, uint8_t asc, uint8_t ascq, bool descriptorFormat);

} // namespace emu::ScsiSense
