#pragma once

#include <cstdint>

namespace Common::DataStructs {

// The codes of DeviceNotification::Id, one per entry of the device-warning table.
namespace DeviceNotificationCode {
inline constexpr std::int32_t Dco = 0;
inline constexpr std::int32_t DcoLocked = 1;
inline constexpr std::int32_t Depopulated = 2;
inline constexpr std::int32_t DetachedNamespaces = 3;
inline constexpr std::int32_t ReadWriteErrors = 4;
inline constexpr std::int32_t DirtySectors = 5;
inline constexpr std::int32_t Hpa = 6;
inline constexpr std::int32_t KeyValue = 7;
inline constexpr std::int32_t StandardNotSupported = 8;
inline constexpr std::int32_t BootPartitions = 9;
inline constexpr std::int32_t Psid = 10;
inline constexpr std::int32_t Raid = 11;
inline constexpr std::int32_t Rpmb = 12;
inline constexpr std::int32_t SecurityLocked = 13;
inline constexpr std::int32_t SelfTests = 14;
inline constexpr std::int32_t SidBlocked = 15;
inline constexpr std::int32_t ShadowMbr = 16;
inline constexpr std::int32_t SmartErrors = 17;
inline constexpr std::int32_t TcgLocked = 18;
inline constexpr std::int32_t TcgPassword = 19;
inline constexpr std::int32_t TcgFeatureSet = 20;
inline constexpr std::int32_t WriteProtected = 21;
inline constexpr std::int32_t Zoned = 22;
} // namespace DeviceNotificationCode

// The severities of DeviceNotification::Type.
namespace DeviceNotificationType {
inline constexpr std::int32_t None = 0;
inline constexpr std::int32_t Information = 1;
inline constexpr std::int32_t Success = 2;
inline constexpr std::int32_t Warning = 3;
inline constexpr std::int32_t Error = 4;
} // namespace DeviceNotificationType

} // namespace Common::DataStructs
