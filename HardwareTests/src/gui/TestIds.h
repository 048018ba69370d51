#pragma once

// The ids of the hardware tests; the thousands digit is the group (1 network, 2 battery,
// 3 display, 4 input devices and camera, 5 audio, 6 ports, 9 processor and memory).
namespace zkq::vormish::TestIds {

inline constexpr int Wifi = 1001;
inline constexpr int Ethernet = 1002;
inline constexpr int Bluetooth = 1003;
inline constexpr int WifiPassive = 1004;
inline constexpr int BatteryHealth = 2001;
inline constexpr int BatteryDischarge = 2002;
inline constexpr int BuiltInDisplay = 3001;
inline constexpr int ExternalDisplay = 3003;
inline constexpr int Keyboard = 4001;
inline constexpr int Trackpad = 4010;
inline constexpr int Touchbar = 4030;
inline constexpr int Webcam = 4040;
inline constexpr int Mouse = 4050;
inline constexpr int Microphone = 5001;
inline constexpr int Speakers = 5010;
inline constexpr int Headphones = 5020;
inline constexpr int UsbPorts = 6001;
inline constexpr int Processor = 9001;
inline constexpr int Memory = 9002;

} // namespace zkq::vormish::TestIds
