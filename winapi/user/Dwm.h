#pragma once

// The Desktop Window Manager's window attributes. There is no window manager of this
// kind here: a well-formed request is accepted and changes nothing.
#ifdef _WIN32
#include <dwmapi.h>
#else

#include "winapi/base/Types.h"
#include "winapi/com/Com.h"

constexpr DWORD DWMWA_USE_IMMERSIVE_DARK_MODE = 20;

// S_OK for a known attribute with a value of its size; E_INVALIDARG otherwise.
HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size);

#endif
