#pragma once

#include "Device/Ata/AtaIdentify.h"

#include <cstdint>
#include <vector>

// Data blocks of the user-data commands: the TRIM range list of DATA SET MANAGEMENT
// (ACS-4 7.5) and the SCT Write Same command and its status (ACS-4 8.3.3, 8.2.4). Pure
// functions.
namespace Ata::Data {

inline constexpr std::uint64_t MaxRangeSectors = 0xFFFF;
inline constexpr std::size_t RangesPerBlock = 64;

struct Range {
    std::uint64_t lba = 0;
    std::uint16_t sectors = 0;
};

// Ranges of at most FFFFh sectors covering sectors [0, sectors), 64 to a block; no
// block for 0 sectors.
std::vector<Block> TrimBlocks(std::uint64_t sectors);
// The range entries of a block, up to its first unused (all-zero) entry.
std::vector<Range> ReadRanges(const Block& block);

inline constexpr std::uint8_t SctCommandStatusLog = 0xE0;
inline constexpr std::uint8_t SctDataTransferLog = 0xE1;

// SCT command block: action 0002h (write same), function 0102h (pattern through the
// data transfer log), first sector and count.
Block SctWriteSameBlock(std::uint64_t firstSector, std::uint64_t sectors);
// The SCT status of a rejected command: extended status FFFFh in bytes 14-15 together
// with FFFFFFFFh in bytes 40-43.
bool SctRejected(const Block& status);

} // namespace Ata::Data
