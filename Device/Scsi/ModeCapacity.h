#pragma once

#include "Device/Scsi/Cdb.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The block count of the mode parameter block descriptor, with which a drive reports
// (and can be made to report) fewer logical blocks than it has: reading it from MODE
// SENSE replies of the Read-Write Error Recovery page and writing it back with MODE SELECT.
namespace Scsi {

constexpr std::uint8_t ReadWriteErrorRecoveryPage = 0x01;
constexpr std::uint16_t ModeSenseProbeLength = 256;
constexpr std::uint16_t ModeSenseRestoreLength = 128;
// MODE DATA LENGTH of the page with a short block descriptor: 10-byte and 6-byte headers.
constexpr std::uint16_t ModeData10Length = 0x1A;
constexpr std::uint8_t ModeData6Length = 0x17;
// Below this MODE DATA LENGTH a MODE SENSE (10) reply holds no block descriptor.
constexpr std::uint16_t MinimumModeData10Length = 8;
constexpr std::size_t ModeSense10ReplyLength = 28;
constexpr std::size_t ModeSense6ReplyLength = 24;
constexpr std::size_t ModeSelect10ShortLength = 28;
constexpr std::size_t ModeSelect10LongLength = 36;
constexpr std::size_t ModeSelect6Length = 24;
// Block counts: all ones asks for the largest capacity; the short descriptor holds 32 bits.
constexpr std::uint64_t LargestBlockCount = ~0ull;
constexpr std::uint64_t ShortDescriptorMaxBlocks = 0xFFFFFFFF;
constexpr std::uint16_t ShortBlockDescriptorLength = 8;
constexpr std::uint16_t LongBlockDescriptorLength = 16;

// The header and block descriptor of a MODE SENSE (10) reply (at least 24 bytes).
struct ModeSense10Descriptor {
    std::uint16_t modeDataLength = 0;
    bool longLba = false;
    std::uint16_t blockDescriptorLength = 0;
    std::uint32_t shortBlocks = 0; // bytes 8 to 11
    std::uint64_t longBlocks = 0;  // bytes 8 to 15
};
ModeSense10Descriptor DecodeModeSense10Descriptor(std::span<const std::uint8_t> reply);

// MODE SELECT (10) parameter list from a 28-byte MODE SENSE (10) reply: the short
// descriptor for counts up to FFFFFFFFh and for all ones, else the long descriptor.
std::vector<std::uint8_t> MakeModeSelect10List(std::span<const std::uint8_t, ModeSense10ReplyLength> reply,
                                               std::uint64_t blocks);
// MODE SELECT (6) parameter list from a 24-byte MODE SENSE (6) reply; the caller keeps
// blocks to 32 bits or all ones.
std::vector<std::uint8_t> MakeModeSelect6List(std::span<const std::uint8_t, ModeSense6ReplyLength> reply,
                                              std::uint64_t blocks);

// PF and SP: page format, and the drive saves the change.
Cdb MakeModeSelect10(std::uint16_t parameterListLength);
Cdb MakeModeSelect6(std::uint8_t parameterListLength);

} // namespace Scsi
