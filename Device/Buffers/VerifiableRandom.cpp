#include "Device/Buffers/VerifiableRandom.h"

#include "Device/Buffers/SectorCompare.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>

namespace Buffers {

namespace {

// The 8 bytes of one draw, as a word in memory order.
std::uint64_t Spread(std::uint32_t value)
{
    std::uint64_t group = (value & 0xFFFFu) | (static_cast<std::uint64_t>(value >> 16) << 32);
    group |= (~group & 0x0000FFFF0000FFFFULL) << 16;
    if constexpr (std::endian::native == std::endian::big) {
        group = __builtin_bswap64(group);
    }
    return group;
}

} // namespace

VerifiableRandom::VerifiableRandom()
    : m_generator(std::random_device {}())
{
}

VerifiableRandom::VerifiableRandom(std::uint32_t seed)
    : m_generator(seed)
{
}

bool VerifiableRandom::Fill(std::uint8_t* data, std::uint32_t length)
{
    std::uint32_t draws[MersenneTwister::StateSize];
    std::uint32_t offset = 0;
    while (length - offset >= 8) {
        const std::uint32_t count = std::min<std::uint32_t>((length - offset) / 8, MersenneTwister::StateSize);
        m_generator.Generate(draws, count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t group = Spread(draws[i]);
            std::memcpy(data + offset + 8 * i, &group, 8);
        }
        offset += 8 * count;
    }
    if (offset < length) {
        const std::uint64_t group = Spread(m_generator.Next());
        std::memcpy(data + offset, &group, length - offset);
    }
    return true;
}

bool VerifiableRandom::Verify(const std::uint8_t* data, std::uint32_t length, std::uint32_t sectorSize,
                              std::int32_t* mismatchedSectors)
{
    if (sectorSize == 0) {
        return false;
    }
    std::int32_t bad = 0;
    if (sectorSize % 4 == 0) {
        // Every sector but the last is whole groups, so one check of the block's whole
        // groups answers for all of them; sector by sector only when it fails.
        if (SectorCompare::AllGroupsComplementary(data, length & ~3u)) {
            if (mismatchedSectors != nullptr) {
                *mismatchedSectors = 0;
            }
            return true;
        }
        bad = SectorCompare::CountBadSectors(length, sectorSize, [&](std::uint32_t offset, std::uint32_t bytes) {
            return SectorCompare::AllGroupsComplementary(data + offset, bytes & ~3u);
        });
    } else {
        bad = SectorCompare::CountBadSectorsByWords(data, length, sectorSize, [](const std::uint8_t* group) {
            return SectorCompare::AllGroupsComplementary(group, 4);
        });
    }
    if (mismatchedSectors != nullptr) {
        *mismatchedSectors = bad;
    }
    return bad == 0;
}

} // namespace Buffers
