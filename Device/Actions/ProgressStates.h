#pragma once

#include <cstdint>

// The progress state codes that device actions publish as their State while they run;
// their texts are the data model's (ProgressStateToString).
namespace ProgressStates {

inline constexpr std::uint32_t Erase = 2;
inline constexpr std::uint32_t EraseWriteSame = 9;
inline constexpr std::uint32_t Verify = 10;
inline constexpr std::uint32_t QuickVerify = 11;
inline constexpr std::uint32_t Cooling = 21;

} // namespace ProgressStates
