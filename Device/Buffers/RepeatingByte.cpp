#include "Device/Buffers/RepeatingByte.h"

#include "Device/Buffers/SectorCompare.h"

#include <cstring>
#include <random>

namespace Buffers {

namespace {

std::uint8_t DrawSolidByte()
{
    std::random_device source;
    std::mt19937 generator(source());
    std::uniform_int_distribution<int> draw(0x01, 0xFE);
    return static_cast<std::uint8_t>(draw(generator));
}

} // namespace

RepeatingByte::RepeatingByte(std::uint8_t value)
    : m_value(value)
{
}

RepeatingByte::RepeatingByte()
    : m_value(DrawSolidByte())
{
}

bool RepeatingByte::Fill(std::uint8_t* data, std::uint32_t length)
{
    std::memset(data, m_value, length);
    return true;
}

bool RepeatingByte::Verify(const std::uint8_t* data, std::uint32_t length, std::uint32_t sectorSize,
                           std::int32_t* mismatchedSectors)
{
    if (sectorSize == 0) {
        return false;
    }
    std::int32_t bad = 0;
    if (sectorSize % 4 == 0) {
        // Whole words only: the bytes after the block's last whole word are not checked.
        // Every sector but the last is whole words, so one compare of the block's whole
        // words answers for all of them; sector by sector only when it fails.
        if (SectorCompare::AllBytesEqual(data, length & ~3u, m_value)) {
            if (mismatchedSectors != nullptr) {
                *mismatchedSectors = 0;
            }
            return true;
        }
        bad = SectorCompare::CountBadSectors(length, sectorSize, [&](std::uint32_t offset, std::uint32_t bytes) {
            return SectorCompare::AllBytesEqual(data + offset, bytes & ~3u, m_value);
        });
    } else {
        bad = SectorCompare::CountBadSectorsByWords(data, length, sectorSize, [&](const std::uint8_t* word) {
            return SectorCompare::AllBytesEqual(word, 4, m_value);
        });
    }
    if (mismatchedSectors != nullptr) {
        *mismatchedSectors = bad;
    }
    return bad == 0;
}

} // namespace Buffers
