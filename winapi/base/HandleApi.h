#pragma once

#ifdef _WIN32
#include <windows.h>
#else

#include "winapi/base/Types.h"

// Pseudo handles, valid without being opened and never closed.
HANDLE GetCurrentProcess();
HANDLE GetCurrentThread();
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();

// Closes any handle in the handle table; ERROR_INVALID_HANDLE for one that is not there.
BOOL CloseHandle(HANDLE handle);

#endif
