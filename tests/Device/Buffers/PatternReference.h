#pragma once

// Plain forms of the pattern checks, one byte or one 4-byte word at a time, that
// the buffers' wide compares must agree with, and helpers to damage sectors.

#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace PatternReference {

// Words from the block's start; a bad word counts its sector and the check
// resumes at the next sector's start; bytes after the last whole word are ignored.
template <typename IsGoodWord>
std::int32_t CountByWords(const std::vector<std::uint8_t>& data, std::uint32_t sectorSize, IsGoodWord isGoodWord)
{
    std::int32_t bad = 0;
    std::uint64_t offset = 0;
    while (offset + 4 <= data.size()) {
        if (isGoodWord(&data[offset])) {
            offset += 4;
        } else {
            ++bad;
            offset = (offset / sectorSize + 1) * sectorSize;
        }
    }
    return bad;
}

inline std::int32_t CountRepeatingByte(const std::vector<std::uint8_t>& data, std::uint32_t sectorSize,
                                       std::uint8_t value)
{
    return CountByWords(data, sectorSize, [value](const std::uint8_t* w) {
        return w[0] == value && w[1] == value && w[2] == value && w[3] == value;
    });
}

inline std::int32_t CountVerifiableRandom(const std::vector<std::uint8_t>& data, std::uint32_t sectorSize)
{
    return CountByWords(data, sectorSize, [](const std::uint8_t* w) {
        return (w[0] ^ w[2]) == 0xFF && (w[1] ^ w[3]) == 0xFF;
    });
}

// Changes one byte in each listed sector (at a position drawn from the generator,
// or at the given offset within the sector) and returns the set of sectors hit.
inline std::set<std::uint32_t> Damage(std::vector<std::uint8_t>& data, std::uint32_t sectorSize,
                                      const std::vector<std::uint32_t>& sectors, std::mt19937& random)
{
    std::set<std::uint32_t> hit;
    for (std::uint32_t sector : sectors) {
        const std::uint64_t start = static_cast<std::uint64_t>(sector) * sectorSize;
        if (start >= data.size()) {
            continue;
        }
        const std::uint64_t end = std::min<std::uint64_t>(start + sectorSize, data.size());
        const std::uint64_t at = start + random() % (end - start);
        data[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        hit.insert(sector);
    }
    return hit;
}

inline std::set<std::uint32_t> DamageAt(std::vector<std::uint8_t>& data, std::uint32_t sectorSize,
                                        const std::vector<std::uint32_t>& sectors, std::uint32_t offsetInSector)
{
    std::set<std::uint32_t> hit;
    for (std::uint32_t sector : sectors) {
        data[static_cast<std::uint64_t>(sector) * sectorSize + offsetInSector] ^= 0x01;
        hit.insert(sector);
    }
    return hit;
}

} // namespace PatternReference
