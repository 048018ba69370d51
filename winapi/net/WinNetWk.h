#pragma once

// The multiple-provider router calls (MPR) that attach network shares to drive letters.
#ifdef _WIN32
#include <windows.h>
#include <winnetwk.h>
#else

#include "winapi/base/Errors.h"
#include "winapi/base/Types.h"

constexpr DWORD RESOURCETYPE_ANY = 0x00000000;
constexpr DWORD RESOURCETYPE_DISK = 0x00000001;

constexpr DWORD CONNECT_UPDATE_PROFILE = 0x00000001;
constexpr DWORD CONNECT_TEMPORARY = 0x00000004;

// Network errors that only these calls set.
constexpr DWORD ERROR_UNEXP_NET_ERR = 59;
constexpr DWORD ERROR_OPEN_FILES = 2401;
constexpr DWORD ERROR_DEVICE_IN_USE = 2404;

struct NETRESOURCEA {
    DWORD dwScope;
    DWORD dwType;
    DWORD dwDisplayType;
    DWORD dwUsage;
    LPSTR lpLocalName;
    LPSTR lpRemoteName;
    LPSTR lpComment;
    LPSTR lpProvider;
};
using LPNETRESOURCEA = NETRESOURCEA*;

// Connects lpRemoteName (\\server\share[\folder]) to lpLocalName ("X:", or none for a
// connection without a drive letter). A null user or password means the current
// credentials. Returns the Windows error code (also left as the last error).
DWORD WNetAddConnection2A(LPNETRESOURCEA lpNetResource, LPCSTR lpPassword, LPCSTR lpUserName, DWORD dwFlags);

// Cancels the connection of a drive ("X:") or of a remote name without a drive letter.
// Without fForce, a connection with open files stays and ERROR_OPEN_FILES is returned.
// machine.json can make it fail, the connection staying as it was:
//   "failDisconnects": [{"name": "I:", "error": 2404, "times": 1}]
// ("error" default ERROR_DEVICE_IN_USE, "times" default every time).
DWORD WNetCancelConnection2A(LPCSTR lpName, DWORD dwFlags, BOOL fForce);

#endif
