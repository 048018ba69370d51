#pragma once

// Windows error codes the device layer maps that the stand-in itself never sets.
#ifdef _WIN32
#include <windows.h>
#else

#include "winapi/base/Types.h"

constexpr DWORD ERROR_CANCELLED = 1223;

#endif
