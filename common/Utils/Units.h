#pragma once

#include <cstdint>

namespace Common::Utils {

// Decimal gigabytes (bytes / 1000^3).
double BytesToGigabytes(std::uint64_t bytes);
// Decimal terabytes (bytes / 1000^4).
double BytesToTerabytes(std::uint64_t bytes);

} // namespace Common::Utils
