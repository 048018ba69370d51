#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace emu {

// Data-in of a SCSI command: as much of the reply as both the buffer and the allocation length hold.
inline size_t CopyOut(std::span<uint8_t> data, std::span<const uint8_t> reply, size_t allocation)
{
    const size_t n = std::min({ data.size(), reply.size(), allocation });
    std::copy_n(reply.begin(), n, data.begin());
    return n;
}

} // namespace emu
