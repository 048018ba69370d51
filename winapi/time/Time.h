#pragma once

// The system clock and time zone. A simulated machine keeps its clock as an offset
// from this host's clock (state/clock.json) and its zone in state/timezone.json;
// this computer's clock and zone change only when the description allows "clock"
// or "timezone".
#ifdef _WIN32
#include <windows.h>
#else

#include "winapi/base/Errors.h"
#include "winapi/base/Types.h"

struct DYNAMIC_TIME_ZONE_INFORMATION {
    LONG Bias;
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
    WCHAR TimeZoneKeyName[128];
    BOOLEAN DynamicDaylightTimeDisabled;
};
using PDYNAMIC_TIME_ZONE_INFORMATION = DYNAMIC_TIME_ZONE_INFORMATION*;

constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

void GetSystemTime(LPSYSTEMTIME time);
// Needs SeSystemtimePrivilege enabled; ERROR_INVALID_PARAMETER for an impossible date.
BOOL SetSystemTime(const SYSTEMTIME* time);

DWORD GetDynamicTimeZoneInformation(PDYNAMIC_TIME_ZONE_INFORMATION information);
// Needs SeTimeZonePrivilege enabled.
BOOL SetDynamicTimeZoneInformation(const DYNAMIC_TIME_ZONE_INFORMATION* information);

#endif
