#pragma once

// Unified device property keys and the setup classes the inventory lists.
#ifdef _WIN32
#include <devguid.h>
#include <devpkey.h>
#include <windows.h>
#else

#include "winapi/base/Types.h"

using DEVPROPTYPE = ULONG;
using DEVPROPID = ULONG;

struct DEVPROPKEY {
    GUID fmtid;
    DEVPROPID pid;
};

constexpr DEVPROPTYPE DEVPROP_TYPE_EMPTY = 0x00000000;
constexpr DEVPROPTYPE DEVPROP_TYPE_UINT32 = 0x00000007;
constexpr DEVPROPTYPE DEVPROP_TYPE_STRING = 0x00000012;
constexpr DEVPROPTYPE DEVPROP_TYPE_SECURITY_DESCRIPTOR_STRING = 0x00000014;
constexpr DEVPROPTYPE DEVPROP_TYPE_STRING_LIST = 0x00002012;

inline bool operator==(const DEVPROPKEY& a, const DEVPROPKEY& b)
{
    return a.fmtid == b.fmtid && a.pid == b.pid;
}

inline constexpr GUID kDevicePropertySet
    = { 0xA45C254E, 0xDF1C, 0x4EFD, { 0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0 } };
inline constexpr DEVPROPKEY DEVPKEY_Device_DeviceDesc = { kDevicePropertySet, 2 };
inline constexpr DEVPROPKEY DEVPKEY_Device_HardwareIds = { kDevicePropertySet, 3 };
inline constexpr DEVPROPKEY DEVPKEY_Device_FriendlyName = { kDevicePropertySet, 14 };
inline constexpr DEVPROPKEY DEVPKEY_Device_BusReportedDeviceDesc
    = { { 0x540B947E, 0x8B40, 0x45BC, { 0xA8, 0xA2, 0x6A, 0x0B, 0x89, 0x4C, 0xBD, 0xA2 } }, 4 };
inline constexpr DEVPROPKEY DEVPKEY_Device_Parent
    = { { 0x4340A6C5, 0x93FA, 0x4706, { 0x97, 0x2C, 0x7B, 0x64, 0x80, 0x08, 0xA5, 0xA7 } }, 8 };
inline constexpr DEVPROPKEY DEVPKEY_Device_InstanceId
    = { { 0x78C34FC8, 0x104A, 0x4ACA, { 0x9E, 0xA4, 0x52, 0x4D, 0x52, 0x99, 0x6E, 0x57 } }, 256 };

inline constexpr GUID GUID_DEVCLASS_CAMERA
    = { 0xCA3E7AB9, 0xB4C3, 0x4AE6, { 0x82, 0x51, 0x57, 0x9E, 0xF9, 0x33, 0x89, 0x0F } };
inline constexpr GUID GUID_DEVCLASS_IMAGE
    = { 0x6BDD1FC6, 0x810F, 0x11D0, { 0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F } };
inline constexpr GUID GUID_DEVCLASS_KEYBOARD
    = { 0x4D36E96B, 0xE325, 0x11CE, { 0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18 } };
inline constexpr GUID GUID_DEVCLASS_MOUSE
    = { 0x4D36E96F, 0xE325, 0x11CE, { 0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18 } };
inline constexpr GUID GUID_DEVCLASS_MONITOR
    = { 0x4D36E96E, 0xE325, 0x11CE, { 0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18 } };
inline constexpr GUID GUID_DEVCLASS_AUDIOENDPOINT
    = { 0xC166523C, 0xFE0C, 0x4A94, { 0xA5, 0x86, 0xF1, 0xA8, 0x0C, 0xFB, 0xBF, 0x3E } };
inline constexpr GUID GUID_DEVCLASS_MEDIA
    = { 0x4D36E96C, 0xE325, 0x11CE, { 0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18 } };

#endif
