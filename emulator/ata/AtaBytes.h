#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>

// Little-endian fields of ATA data blocks and the ATA string and checksum conventions.
namespace emu::AtaBytes {

inline uint64_t Get(std::span<const uint8_t> bytes, size_t offset, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width && offset + i < bytes.size(); ++i)
        value |= static_cast<uint64_t>(bytes[offset + i]) << (8 * i);
    return value;
}

inline void Put(std::span<uint8_t> bytes, size_t offset, size_t width, uint64_t value)
{
    for (size_t i = 0; i < width && offset + i < bytes.size(); ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void PutWord(std::span<uint8_t> bytes, size_t word, uint16_t value)
{
    Put(bytes, word * 2, 2, value);
}

inline uint16_t GetWord(std::span<const uint8_t> bytes, size_t word)
{
    return static_cast<uint16_t>(Get(bytes, word * 2, 2));
}

// ATA strings (ACS-4 3.4.9): space padded, the first character of each pair in the
// high byte of its word.
inline void PutString(std::span<uint8_t> bytes, size_t firstWord, size_t words, const QString& text)
{
    const QByteArray latin = text.toLatin1();
    for (size_t i = 0; i < words * 2; ++i) {
        const char c = i < static_cast<size_t>(latin.size()) ? latin[static_cast<qsizetype>(i)] : ' ';
        bytes[firstWord * 2 + (i ^ 1)] = static_cast<uint8_t>(c);
    }
}

// Byte 510 signature A5h and byte 511 checksum: all 512 bytes sum to 0 modulo 256.
inline void SealChecksum(std::span<uint8_t> block)
{
    block[510] = 0xA5;
    const uint8_t sum = std::accumulate(block.begin(), block.begin() + 511, uint8_t { 0 }, [](uint8_t a, uint8_t b) {
        return static_cast<uint8_t>(a + b);
    });
    block[511] = static_cast<uint8_t>(-sum);
}

// A plain checksum over 511 bytes in byte 511 (SMART data structures).
inline void SealSum(std::span<uint8_t> block)
{
    const uint8_t sum = std::accumulate(block.begin(), block.begin() + 511, uint8_t { 0 }, [](uint8_t a, uint8_t b) {
        return static_cast<uint8_t>(a + b);
    });
    block[511] = static_cast<uint8_t>(-sum);
}

inline bool ChecksumValid(std::span<const uint8_t> block)
{
    const uint8_t sum = std::accumulate(block.begin(), block.begin() + 512, uint8_t { 0 }, [](uint8_t a, uint8_t b) {
        return static_cast<uint8_t>(a + b);
    });
    return sum == 0;
}

} // namespace emu::AtaBytes
