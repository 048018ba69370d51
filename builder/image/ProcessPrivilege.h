#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/base/Types.h"
#endif

// Enables or disables a privilege ("SeBackupPrivilege", ...) on the process token for the
// rest of the process. False, logged, when the token cannot be opened, the name is
// unknown, or the token lacks the privilege.
bool setProcessPrivilege(LPCWSTR name, bool enable);
