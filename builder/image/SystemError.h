#pragma once

#include "builder/ErrorStatus.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/base/Types.h"
#endif

// Code 45 with the system's message text for a Win32 error number, exactly as the system
// gives it (its line break at the end included); an empty detail for a number without one.
ErrorStatus makeSystemError(DWORD error);
