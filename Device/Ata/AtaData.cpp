#include "Device/Ata/AtaData.h"

#include "Device/Bytes.h"

#include <algorithm>

namespace Ata::Data {

namespace {

constexpr std::size_t kEntryBytes = 8;
constexpr std::uint16_t kWriteSameAction = 0x0002;
constexpr std::uint16_t kPatternFromDataTransfer = 0x0102;

} // namespace

std::vector<Block> TrimBlocks(std::uint64_t sectors)
{
    std::vector<Block> blocks;
    std::size_t entry = RangesPerBlock;
    for (std::uint64_t lba = 0; lba < sectors;) {
        if (entry == RangesPerBlock) {
            blocks.emplace_back();
            blocks.back().fill(0);
            entry = 0;
        }
        const std::uint64_t length = std::min(MaxRangeSectors, sectors - lba);
        Bytes::PutLe(blocks.back(), entry * kEntryBytes, kEntryBytes, (lba & 0xFFFFFFFFFFFFull) | length << 48);
        ++entry;
        lba += length;
    }
    return blocks;
}

std::vector<Range> ReadRanges(const Block& block)
{
    std::vector<Range> ranges;
    for (std::size_t i = 0; i < RangesPerBlock; ++i) {
        const std::uint64_t value = Bytes::GetLe(block, i * kEntryBytes, kEntryBytes);
        if (value == 0)
            break;
        ranges.push_back({ value & 0xFFFFFFFFFFFFull, static_cast<std::uint16_t>(value >> 48) });
    }
    return ranges;
}

Block SctWriteSameBlock(std::uint64_t firstSector, std::uint64_t sectors)
{
    Block block {};
    Bytes::PutLe(block, 0, 2, kWriteSameAction);
    Bytes::PutLe(block, 2, 2, kPatternFromDataTransfer);
    Bytes::PutLe(block, 4, 8, firstSector);
    Bytes::PutLe(block, 12, 8, sectors);
    return block;
}

bool SctRejected(const Block& status)
{
    return Bytes::GetLe(status, 14, 2) == 0xFFFF && Bytes::GetLe(status, 40, 4) == 0xFFFFFFFF;
}

} // namespace Ata::Data
