/*
 * Checks the attribute, the pointer and the size, and keeps nothing of the value.
 */
#include "winapi/user/Dwm.h"

#ifndef _WIN32

HRESULT DwmSetWindowAttribute(HWND, DWORD attribute, LPCVOID value, DWORD size)
{
    if (attribute != DWMWA_USE_IMMERSIVE_DARK_MODE || !value || size != sizeof(BOOL))
        return E_INVALIDARG;
    return S_OK;
}

#endif
