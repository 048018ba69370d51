#pragma once

// UEFI firmware variables. A simulated machine keeps them in its efivars/ folder in
// the Linux efivarfs layout (four attribute bytes, then the value); with "efivars"
// allowed they are read, never written, from this computer's /sys/firmware/efi/efivars.
#ifdef _WIN32
#include <windows.h>
#else

#include "winapi/base/Errors.h"
#include "winapi/base/Types.h"

// Needs SeSystemEnvironmentPrivilege enabled. ERROR_INVALID_FUNCTION on a legacy BIOS
// machine; the number of bytes read otherwise, 0 with the last error on failure.
DWORD GetFirmwareEnvironmentVariableW(LPCWSTR name, LPCWSTR guid, PVOID buffer, DWORD size);
DWORD GetFirmwareEnvironmentVariableA(LPCSTR name, LPCSTR guid, PVOID buffer, DWORD size);

#endif
