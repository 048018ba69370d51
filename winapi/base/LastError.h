#pragma once

// The calling thread's last error, as Windows keeps it per thread.
#ifdef _WIN32
#include <windows.h>
#else

#include "winapi/base/Errors.h"
#include "winapi/base/Types.h"

DWORD GetLastError();
void SetLastError(DWORD code);

#endif
