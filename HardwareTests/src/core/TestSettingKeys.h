#pragma once

// The keys of the settings map that each engine is built with.
namespace zkq::vormish::TestSettingKeys {

inline constexpr const char* DefaultAction = "default.action";
inline constexpr const char* ProcessorDuration = "processor.duration";
inline constexpr const char* MemoryDuration = "memory.duration";
inline constexpr const char* EthernetTarget = "ethernet.target.ip";

} // namespace zkq::vormish::TestSettingKeys
