#pragma once

// ntdll's version query, which unlike GetVersionEx is not shimmed to an older version
// for programs without a manifest. Callers reach it through GetModuleHandleW(L"ntdll.dll")
// and GetProcAddress, as on Windows, where the SDK's user-mode headers declare only the
// record.
#ifdef _WIN32
#include <windows.h>
#else

#include "winapi/base/NtStatus.h"
#include "winapi/base/Types.h"

struct RTL_OSVERSIONINFOW {
    ULONG dwOSVersionInfoSize;
    ULONG dwMajorVersion;
    ULONG dwMinorVersion;
    ULONG dwBuildNumber;
    ULONG dwPlatformId;
    WCHAR szCSDVersion[128];
};
using PRTL_OSVERSIONINFOW = RTL_OSVERSIONINFOW*;

constexpr ULONG VER_PLATFORM_WIN32_NT = 2;

// The machine's Windows as its registry has it (SOFTWARE\Microsoft\Windows NT\CurrentVersion:
// CurrentMajorVersionNumber and CurrentMinorVersionNumber, 10 and 0 when absent, and
// CurrentBuildNumber). STATUS_INVALID_PARAMETER unless the size field is the record's
// size; STATUS_UNSUCCESSFUL on a machine whose registry names no build, which has no
// Windows to report.
NTSTATUS RtlGetVersion(PRTL_OSVERSIONINFOW versionInformation);

#endif
