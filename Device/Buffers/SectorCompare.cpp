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
    if (length == 0) {
        return true;
    }
    // Every byte equals the first when the block equals itself shifted by one byte;
    // memcmp does that with the widest compares the processor has.
    return data[0] == value && std::memcmp(data, data + 1, length - 1) == 0;
}

bool AllGroupsComplementary(const std::uint8_t* data, std::size_t length)
{
    // XOR-ing an 8-byte word with itself shifted by 16 bits pairs byte 0 with
    // byte 2 and byte 1 with byte 3 of both 4-byte groups, in the 16 bits that the
    // mask keeps of each half; that holds in either byte order.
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
