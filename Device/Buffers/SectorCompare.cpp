#include "Device/Buffers/SectorCompare.h"

#include <cstring>

namespace Buffers::SectorCompare {

namespace {

std::uint64_t Load64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

bool AllBytesEqual(const std::uint8_t* data, std::size_t length, std::uint8_t value)
{
    const std::uint64_t pattern = 0x0101010101010101ULL * value;
    std::uint64_t diff = 0;
    std::size_t i = 0;
    // OR-accumulating whole words lets the compiler vectorise the loop; a sector
    // is short enough that scanning it to the end costs less than a branch a word.
    for (; i + 32 <= length; i += 32) {
        diff |= (Load64(data + i) ^ pattern) | (Load64(data + i + 8) ^ pattern)
            | (Load64(data + i + 16) ^ pattern) | (Load64(data + i + 24) ^ pattern);
    }
    for (; i + 8 <= length; i += 8) {
        diff |= Load64(data + i) ^ pattern;
    }
    for (; i < length; ++i) {
        diff |= static_cast<std::uint64_t>(data[i] ^ value);
    }
    return diff == 0;
}

bool AllGroupsComplementary(const std::uint8_t* data, std::size_t length)
{
    // Byte order does not matter here: in either order, XOR-ing each word with
    // itself shifted by 16 bits pairs byte 0 with byte 2 and byte 1 with byte 3
    // of every 4-byte group in the word's low half of each 32 bits.
    constexpr std::uint64_t mask = 0x0000FFFF0000FFFFULL;
    std::uint64_t diff = 0;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const std::uint64_t w = Load64(data + i);
        diff |= ((w ^ (w >> 16)) & mask) ^ mask;
    }
    for (; i + 4 <= length; i += 4) {
        diff |= ((data[i] ^ data[i + 2]) ^ 0xFFu) | ((data[i + 1] ^ data[i + 3]) ^ 0xFFu);
    }
    return diff == 0;
}

} // namespace Buffers::SectorCompare
