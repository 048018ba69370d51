#pragma once

#include <cstddef>
#include <cstdint>

// Big-endian fields of the CDBs and parameter data that the SCSI device class builds
// and reads. Callers keep offset + width inside their buffers.
namespace Scsi::BigEndian {

inline std::uint64_t Get(const std::uint8_t* data, std::size_t offset, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = value << 8 | data[offset + i];
    return value;
}

inline void Put(std::uint8_t* data, std::size_t offset, std::size_t width, std::uint64_t value)
{
    for (std::size_t i = 0; i < width; ++i)
        data[offset + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

} // namespace Scsi::BigEndian
