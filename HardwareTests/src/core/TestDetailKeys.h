#pragma once

// The names of the details every run reports, and those engines add.
namespace zkq::vormish::TestDetailKeys {

inline constexpr const char* StartTime = "start_time";
inline constexpr const char* EndTime = "end_time";
inline constexpr const char* ElapsedTime = "elapsed_time";
inline constexpr const char* Duration = "duration";

} // namespace zkq::vormish::TestDetailKeys
