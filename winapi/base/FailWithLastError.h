#pragma once

#include "winapi/base/LastError.h"

// The common failure path of a BOOL call: the error for GetLastError, then FALSE.
inline BOOL FailWithLastError(DWORD error)
{
    SetLastError(error);
    return FALSE;
}
