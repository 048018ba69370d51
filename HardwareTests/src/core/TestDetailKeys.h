#pragma once

// The names of the details every run reports, and those engines add.
namespace zkq::vormish::TestDetailKeys {

inline constexpr const char* StartTime = "start_time";
inline constexpr const char* EndTime = "end_time";
inline constexpr const char* ElapsedTime = "elapsed_time";
inline constexpr const char* Duration = "duration";
inline constexpr const char* Threshold = "threshold";
inline constexpr const char* Capacity = "capacity";
inline constexpr const char* StartingCharge = "starting_charge";
inline constexpr const char* EndingCharge = "ending_charge";
inline constexpr const char* RssiThreshold = "rssi_threshold";
inline constexpr const char* Timeout = "timeout";
// One USB port's detail.
inline constexpr const char* UsbType = "type";
inline constexpr const char* UsbSpeed = "speed";
inline constexpr const char* UsbVendor = "vendor";
inline constexpr const char* UsbProduct = "product";

} // namespace zkq::vormish::TestDetailKeys
