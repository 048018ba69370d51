#pragma once

#ifdef _WIN32
#include <wimgapi.h>
#else
#include "winapi/wim/WimGapi.h"
#endif

namespace tov::imaging {

// The WIM API's library, loaded at run time, and the calls every user of it takes.
constexpr const char* WimLibrary = "wimgapi.dll";

using CreateFileFunction = HANDLE(LPCWSTR, DWORD, DWORD, DWORD, DWORD, PDWORD);
using CloseHandleFunction = BOOL(HANDLE);

} // namespace tov::imaging
