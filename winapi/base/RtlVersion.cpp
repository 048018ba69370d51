#include "winapi/base/RtlVersion.h"

#ifndef _WIN32

#include "winapi/registry/Registry.h"

#include <cstring>

namespace {

constexpr wchar_t CurrentVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

bool ReadDword(HKEY key, const wchar_t* name, DWORD& value)
{
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size) != ERROR_SUCCESS
        || type != REG_DWORD)
        return false;
    value = data;
    return true;
}

// The leading decimal digits of a string value; 0 when there are none.
DWORD ReadNumberText(HKEY key, const wchar_t* name)
{
    wchar_t text[32] = {};
    DWORD type = 0;
    DWORD size = sizeof text - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size) != ERROR_SUCCESS
        || type != REG_SZ)
        return 0;
    DWORD number = 0;
    for (const wchar_t* c = text; *c >= L'0' && *c <= L'9' && number < 100000000; ++c)
        number = number * 10 + DWORD(*c - L'0');
    return number;
}

} // namespace

NTSTATUS RtlGetVersion(PRTL_OSVERSIONINFOW versionInformation)
{
    if (!versionInformation || versionInformation->dwOSVersionInfoSize != sizeof(RTL_OSVERSIONINFOW))
        return STATUS_INVALID_PARAMETER;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, CurrentVersionKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return STATUS_UNSUCCESSFUL;
    DWORD major = 10;
    DWORD minor = 0;
    ReadDword(key, L"CurrentMajorVersionNumber", major);
    ReadDword(key, L"CurrentMinorVersionNumber", minor);
    const DWORD build = ReadNumberText(key, L"CurrentBuildNumber");
    RegCloseKey(key);
    if (build == 0)
        return STATUS_UNSUCCESSFUL;
    versionInformation->dwMajorVersion = major;
    versionInformation->dwMinorVersion = minor;
    versionInformation->dwBuildNumber = build;
    versionInformation->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(versionInformation->szCSDVersion, 0, sizeof versionInformation->szCSDVersion);
    return STATUS_SUCCESS;
}

#endif
