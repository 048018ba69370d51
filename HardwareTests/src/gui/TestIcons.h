#pragma once

// The test library's pictures, compiled in under ":/vormish/resources/".
namespace zkq::vormish::TestIcons {

inline constexpr const char* Processor = ":/vormish/resources/icons/cpuSmall.svg";
inline constexpr const char* Memory = ":/vormish/resources/icons/memorySmall.svg";
inline constexpr const char* Ethernet = ":/vormish/resources/icons/ethernet.svg";
inline constexpr const char* Microphone = ":/vormish/resources/icons/microphone.svg";
inline constexpr const char* Speaker = ":/vormish/resources/icons/speaker.svg";
inline constexpr const char* Headphone = ":/vormish/resources/icons/headphone.svg";

// Registers the compiled-in resource tree; the program calls it once at start.
void registerResources();

} // namespace zkq::vormish::TestIcons
