#pragma once

// Copying one file.
#ifdef _WIN32
#include <windows.h>
#else

#include "winapi/base/Types.h"

// Copies the data, the permissions, the modification time and the attributes of a file
// (the archive attribute only when the source has it). With failIfExists the
// call refuses an existing destination (ERROR_FILE_EXISTS) and never touches it; without,
// it replaces a destination that is neither read-only nor hidden (else
// ERROR_ACCESS_DENIED). The copy appears whole under its name or not at all. Errors:
// ERROR_FILE_NOT_FOUND (no source), ERROR_PATH_NOT_FOUND (no destination folder),
// ERROR_ACCESS_DENIED (a folder as source or destination), the errors of the writes.
// Paths as for GetFileAttributesW.
BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists);

#endif
