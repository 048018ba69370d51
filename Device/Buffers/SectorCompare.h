#pragma once

#include <cstddef>
#include <cstdint>

// Wide compares shared by the pattern buffers' Verify. Each answers exactly what a
// byte- or 4-byte-word-at-a-time loop over the same range would answer.
namespace Buffers::SectorCompare {

// Every byte of [data, data + length) equals value.
bool AllBytesEqual(const std::uint8_t* data, std::size_t length, std::uint8_t value);

// Every 4-byte group of [data, data + length) has the verifiable-random shape
// (byte 0 XOR byte 2 and byte 1 XOR byte 3 are 0xFF); length is a multiple of 4.
bool AllGroupsComplementary(const std::uint8_t* data, std::size_t length);

// Counts the sectors of a block of length bytes for which isGood(offset, bytes)
// is false; the last sector may be shorter than sectorSize (not 0).
template <typename IsGood>
std::int32_t CountBadSectors(std::uint32_t length, std::uint32_t sectorSize, IsGood&& isGood)
{
    std::int32_t bad = 0;
    for (std::uint32_t offset = 0; offset < length;) {
        const std::uint32_t bytes = length - offset < sectorSize ? length - offset : sectorSize;
        if (!isGood(offset, bytes)) {
            ++bad;
        }
        offset += bytes;
    }
    return bad;
}

// The plain form of the 4-byte word check, kept for sector sizes that are not a
// multiple of 4 (where words from the block's start straddle sectors): words are
// read from the block's start, a bad word counts its sector and the check resumes
// at the next sector's start; bytes after the last whole word are not compared.
template <typename IsGoodWord>
std::int32_t CountBadSectorsByWords(const std::uint8_t* data, std::uint32_t length, std::uint32_t sectorSize,
                                    IsGoodWord&& isGoodWord)
{
    std::int32_t bad = 0;
    std::uint64_t offset = 0;
    while (offset + 4 <= length) {
        if (isGoodWord(data + offset)) {
            offset += 4;
        } else {
            ++bad;
            offset = (offset / sectorSize + 1) * sectorSize;
        }
    }
    return bad;
}

} // namespace Buffers::SectorCompare
