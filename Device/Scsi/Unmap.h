#pragma once

#include "Device/Scsi/Cdb.h"

#include <array>
#include <cstdint>

// UNMAP with one block descriptor per command (SBC-4 5.32).
namespace Scsi {

namespace Op {
constexpr std::uint8_t Unmap = 0x42;
} // namespace Op

constexpr std::uint16_t UnmapListLength = 24;
// The widest range one block descriptor can name.
constexpr std::uint32_t UnmapDescriptorMaxBlocks = 0xFFFFFFFF;

Cdb MakeUnmap();
std::array<std::uint8_t, UnmapListLength> MakeUnmapList(std::uint64_t lba, std::uint32_t blocks);
// Blocks per UNMAP: the drive's maximum unmap LBA count, or the descriptor's limit when
// the drive reports none (never zero, so a walk over the medium always ends).
std::uint32_t UnmapStepBlocks(std::uint32_t maximumUnmapLbaCount);

} // namespace Scsi
