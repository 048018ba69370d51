/*
 * Reads and writes big-endian integers, clipped at the end of the span.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Big-endian fields of CDBs and SCSI parameter data.
namespace emu::ScsiBytes {

inline uint64_t Get(std::span<const uint8_t> bytes, size_t offset, size_t width)
{
    // A field cut short keeps the bytes present: width 4 over a remaining 01 02 gives 0x0102.
    uint64_t value = 0;
    for (size_t i = 0; i < width && offset + i < bytes.size(); ++i)
        value = value << 8 | bytes[offset + i];
    return value;
}

inline void Put(std::span<uint8_t> bytes, size_t offset, size_t width, uint64_t value)
{
    // 0x1234 at width 2 is stored as 12 34; bytes past the span are dropped.
    for (size_t i = 0; i < width; ++i)
        if (offset + i < bytes.size())
            bytes[offset + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

} // namespace emu::ScsiBytes
