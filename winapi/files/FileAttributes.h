#pragma once

// The attributes of files and folders.
#ifdef _WIN32
#include <windows.h>
#else

#include "winapi/base/Types.h"
#include "winapi/storage/FileApi.h"

constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// Windows paths (X:\, \\server\share\ once attached, and their \\?\ long forms) are the
// machine's; a native absolute path is this computer's own file.
//
// Read-only is the owner's write permission, so what Qt and the tools see agrees with it.
// Hidden, system and archive live in the machine's state/fileAttributes.json, tied to the
// file's identity so that a new file at an old path starts without them. A name that
// starts with "." also reads as hidden: directory listings skip such entries here as
// they skip hidden ones on Windows. FILE_ATTRIBUTE_NORMAL stands alone, for a file
// without any other attribute.
//
// INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND (a missing
// folder on the way, an unattached share, a device path) or ERROR_INVALID_PARAMETER (no
// name).
DWORD GetFileAttributesW(LPCWSTR fileName);
// Sets read-only, hidden, system and archive as given; the other bits, directory among
// them, cannot be set and are ignored. Clearing hidden on a "." name leaves it hidden.
BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes);

#endif
