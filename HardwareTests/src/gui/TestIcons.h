#pragma once

// The test library's pictures, compiled in under ":/vormish/resources/".
namespace zkq::vormish::TestIcons {

inline constexpr const char* Processor = ":/vormish/resources/icons/cpuSmall.svg";
inline constexpr const char* Memory = ":/vormish/resources/icons/memorySmall.svg";
inline constexpr const char* Ethernet = ":/vormish/resources/icons/ethernet.svg";
inline constexpr const char* Display = ":/vormish/resources/icons/display.svg";
inline constexpr const char* Hdmi = ":/vormish/resources/icons/hdmi.svg";
inline constexpr const char* Webcam = ":/vormish/resources/icons/webcam.svg";
inline constexpr const char* BatteryDischarge = ":/vormish/resources/icons/batteryDischarge.svg";
inline constexpr const char* BatteryHealth = ":/vormish/resources/icons/batteryHealth.svg";
inline constexpr const char* Bluetooth = ":/vormish/resources/icons/bluetooth.svg";
inline constexpr const char* Wifi = ":/vormish/resources/icons/wifi.svg";
inline constexpr const char* Microphone = ":/vormish/resources/icons/microphone.svg";
inline constexpr const char* Speaker = ":/vormish/resources/icons/speaker.svg";
inline constexpr const char* Headphone = ":/vormish/resources/icons/headphone.svg";

// Registers the compiled-in resource tree; the program calls it once at start.
void registerResources();

} // namespace zkq::vormish::TestIcons
