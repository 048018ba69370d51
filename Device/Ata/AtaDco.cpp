#include "Device/Ata/AtaDco.h"

#include "Device/Bytes.h"

#include <numeric>

namespace Ata::Dco {

namespace {

constexpr std::size_t kMaxLbaOffset = 6;
constexpr std::size_t kMaxLbaBytes = 6;

} // namespace

bool ChecksumValid(const Block& block)
{
    return Identify::ChecksumValid(block);
}

std::uint64_t MaxSectors(const Block& block)
{
    const std::uint64_t lba = Bytes::GetLe(block, kMaxLbaOffset, kMaxLbaBytes);
    return lba == 0 ? 0 : lba + 1;
}

void SetMaxSectors(Block& block, std::uint64_t count)
{
    const std::uint64_t lba = count == 0 ? 0 : count - 1;
    Bytes::PutLe(block, kMaxLbaOffset, kMaxLbaBytes, lba);
    block[510] = Signature;
    const unsigned sum = std::accumulate(block.begin(), block.begin() + 511, 0u);
    block[511] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

} // namespace Ata::Dco
