#pragma once

// Windows error codes that only the storage stand-in sets.
#ifdef _WIN32
#include <windows.h>
#else

#include "winapi/base/Errors.h"

constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_DEV_NOT_EXIST = 55;
constexpr DWORD ERROR_SEM_TIMEOUT = 121;
constexpr DWORD ERROR_NO_SUCH_DEVICE = 433;
constexpr DWORD ERROR_NOT_LOCKED = 158;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;

#endif
