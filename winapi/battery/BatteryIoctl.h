#pragma once

// The battery device interface class and the battery IOCTLs with their structures.
#ifdef _WIN32
#include <windows.h>
#include <batclass.h>
#include <devguid.h>
#else

#include "winapi/base/Types.h"

inline constexpr GUID GUID_DEVCLASS_BATTERY
    = { 0x72631E54, 0x78A4, 0x11D0, { 0xBC, 0xF7, 0x00, 0xAA, 0x00, 0xB7, 0xB3, 0x2A } };

constexpr DWORD FILE_DEVICE_BATTERY = 0x00000029;
constexpr DWORD IOCTL_BATTERY_QUERY_TAG = (FILE_DEVICE_BATTERY << 16) | (1 << 14) | (0x10 << 2);
constexpr DWORD IOCTL_BATTERY_QUERY_INFORMATION = (FILE_DEVICE_BATTERY << 16) | (1 << 14) | (0x11 << 2);
constexpr DWORD IOCTL_BATTERY_QUERY_STATUS = (FILE_DEVICE_BATTERY << 16) | (1 << 14) | (0x13 << 2);

constexpr ULONG BATTERY_SYSTEM_BATTERY = 0x80000000;
constexpr ULONG BATTERY_CAPACITY_RELATIVE = 0x40000000;
constexpr ULONG BATTERY_IS_SHORT_TERM = 0x20000000;

constexpr ULONG BATTERY_POWER_ON_LINE = 0x00000001;
constexpr ULONG BATTERY_DISCHARGING = 0x00000002;
constexpr ULONG BATTERY_CHARGING = 0x00000004;
constexpr ULONG BATTERY_CRITICAL = 0x00000008;

constexpr ULONG BATTERY_UNKNOWN_CAPACITY = 0xFFFFFFFF;
constexpr ULONG BATTERY_UNKNOWN_VOLTAGE = 0xFFFFFFFF;

enum BATTERY_QUERY_INFORMATION_LEVEL : int {
    BatteryInformation,
    BatteryGranularityInformation,
    BatteryTemperature,
    BatteryEstimatedTime,
    BatteryDeviceName,
    BatteryManufactureDate,
    BatteryManufactureName,
    BatteryUniqueID,
    BatterySerialNumber,
};

struct BATTERY_QUERY_INFORMATION {
    ULONG BatteryTag;
    BATTERY_QUERY_INFORMATION_LEVEL InformationLevel;
    LONG AtRate;
};

struct BATTERY_INFORMATION {
    ULONG Capabilities;
    UCHAR Technology;
    UCHAR Reserved[3];
    UCHAR Chemistry[4];
    ULONG DesignedCapacity;
    ULONG FullChargedCapacity;
    ULONG DefaultAlert1;
    ULONG DefaultAlert2;
    ULONG CriticalBias;
    ULONG CycleCount;
};

struct BATTERY_MANUFACTURE_DATE {
    UCHAR Day;
    UCHAR Month;
    USHORT Year;
};

struct BATTERY_WAIT_STATUS {
    ULONG BatteryTag;
    ULONG Timeout;
    ULONG PowerState;
    ULONG LowCapacity;
    ULONG HighCapacity;
};

struct BATTERY_STATUS {
    ULONG PowerState;
    ULONG Capacity;
    ULONG Voltage;
    LONG Rate;
};

static_assert(sizeof(BATTERY_QUERY_INFORMATION) == 12 && sizeof(BATTERY_INFORMATION) == 36);
static_assert(sizeof(BATTERY_WAIT_STATUS) == 20 && sizeof(BATTERY_STATUS) == 16);

#endif
