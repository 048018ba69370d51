#pragma once

// RegGetValue: one call that opens a subkey, reads a value and checks its type.
#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/registry/Registry.h"

constexpr DWORD RRF_RT_REG_NONE = 0x00000001;
constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x00000004;
constexpr DWORD RRF_RT_REG_BINARY = 0x00000008;
constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
constexpr DWORD RRF_RT_REG_MULTI_SZ = 0x00000020;
constexpr DWORD RRF_RT_REG_QWORD = 0x00000040;
constexpr DWORD RRF_RT_ANY = 0x0000FFFF;

// String values only (REG_SZ, given with its NUL): another type that the flags do not
// allow gives ERROR_UNSUPPORTED_TYPE. A null data pointer asks for the size alone; a
// buffer too small gives ERROR_MORE_DATA with the size needed. The machine's maker and
// model (HKLM "SYSTEM\CurrentControlSet\Control\SystemInformation", SystemManufacturer
// and SystemProductName) come from its DMI facts when the hive holds none.
LSTATUS RegGetValueA(HKEY key, LPCSTR subKey, LPCSTR value, DWORD flags, LPDWORD type, PVOID data, LPDWORD size);
// The same read with UTF-16 names and a UTF-16 string value; sizes are in bytes.
LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type, PVOID data, LPDWORD size);
#endif
