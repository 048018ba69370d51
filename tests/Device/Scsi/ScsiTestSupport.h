#pragma once

#include "Device/Scsi/Cdb.h"

#include <cstdint>
#include <vector>

namespace ScsiTestSupport {

// The bytes of the command the drive is sent, its length and no more.
inline std::vector<std::uint8_t> CdbBytes(const Scsi::Cdb& cdb)
{
    return { cdb.bytes.begin(), cdb.bytes.begin() + cdb.length };
}

// The bytes of a followed by those of b, as a page is put together from its parameters.
inline std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace ScsiTestSupport
