#pragma once

// Device-change broadcasts for volumes. Windows sends WM_DEVICECHANGE to every top-level
// window when a volume's letter comes or goes; here a subscriber's thread gets the same
// message through its event dispatcher's native event filters, as Qt delivers it there.
#ifdef _WIN32
#include <windows.h>
#include <dbt.h>
#else

#include "winapi/base/Types.h"

class QObject;

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DBT_DEVTYP_VOLUME = 0x00000002;

struct DEV_BROADCAST_HDR {
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
};

struct DEV_BROADCAST_VOLUME {
    DWORD dbcv_size;
    DWORD dbcv_devicetype;
    DWORD dbcv_reserved;
    DWORD dbcv_unitmask;
    WORD dbcv_flags;
};

namespace winapi::user {

// While a subscriber lives, the machine's volume letters are watched from its thread
// (the thread must run an event loop) and every letter that appears or goes, because a
// drive was plugged, pulled or a mount point changed, is broadcast as WM_DEVICECHANGE
// with DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE and a volume header, as
// "windows_generic_MSG" to that thread's event dispatcher. A volume counts while every
// drive it lies on is present.
void SubscribeDeviceBroadcasts(QObject* subscriber);
void UnsubscribeDeviceBroadcasts(QObject* subscriber);
// The letters a broadcast would now call present, as GetLogicalDrives' bit mask.
DWORD PresentVolumeLetters();

} // namespace winapi::user

#endif
