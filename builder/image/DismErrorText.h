#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/com/Com.h"
#endif

#include <QString>

// The system's text of a DISM call's HRESULT without its line end; for a value without
// one, "IDispatch error #n" in the dispatch range, else "Unknown error 0x...".
QString dismErrorText(HRESULT result);
