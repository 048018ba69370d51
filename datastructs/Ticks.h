#pragma once

#include <cstdint>

namespace Common::DataStructs {

// Action and operation times count 100-ns ticks, as the Windows clock does.
inline constexpr std::int64_t TicksPerSecond = 10'000'000;

} // namespace Common::DataStructs
