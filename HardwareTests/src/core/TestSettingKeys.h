/*
 * Holds the string keys of the settings map as inline constants, so each has one definition
 * however many files include it. The dotted prefix groups the keys by the hardware they concern.
 * The map matches on the text, not on the constant's name, so changing a string cuts off whoever
 * still fills the map with the old one, and a QMap lookup of a missing key yields just a default
 * value.
 */
#pragma once

// The keys of the settings map that each engine is built with.
namespace zkq::vormish::TestSettingKeys {

inline constexpr const char* DefaultAction = "default.action";
inline constexpr const char* ProcessorDuration = "processor.duration";
inline constexpr const char* MemoryDuration = "memory.duration";
// The text ends in .ip, which the constant's name doesn't show.
inline constexpr const char* EthernetTarget = "ethernet.target.ip";
inline constexpr const char* WifiTargetSsid = "wifi.target.ssid";
inline constexpr const char* WifiTargetPassword = "wifi.target.password";
inline constexpr const char* WifiTargetIp = "wifi.target.ip";
inline constexpr const char* BluetoothAcceptedDevices = "bluetooth.accepted.devices";
inline constexpr const char* BluetoothRequiredDevices = "bluetooth.required.devices";
inline constexpr const char* BluetoothRequiredRssi = "bluetooth.required.rssi";
inline constexpr const char* BluetoothTimeout = "bluetooth.timeout";
inline constexpr const char* BluetoothRescan = "bluetooth.rescan";
inline constexpr const char* WifiAcceptedSsids = "wifi.accepted.ssids";
inline constexpr const char* WifiRequiredSsids = "wifi.required.ssids";
inline constexpr const char* WifiRequiredRssi = "wifi.required.rssi";
inline constexpr const char* WifiTimeout = "wifi.timeout";
inline constexpr const char* BatteryHealthMinimum = "battery.health.minimum";
inline constexpr const char* BatteryChargeDuration = "battery.charge.duration";
inline constexpr const char* BatteryDischargeDuration = "battery.discharge.duration";
inline constexpr const char* BatteryDischargeAllowed = "battery.discharge.allowed";
// Here the text runs formfactor together, with no dot between the words.
inline constexpr const char* KeyboardFormFactor = "keyboard.formfactor";
inline constexpr const char* KeyboardLanguage = "keyboard.language";
// No option sets these; a host may, for a surface of another size.
inline constexpr const char* MultiTouchTouches = "multitouch.touches";
inline constexpr const char* MultiTouchColumns = "multitouch.columns";
inline constexpr const char* MultiTouchRows = "multitouch.rows";

} // namespace zkq::vormish::TestSettingKeys
