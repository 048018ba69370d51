#pragma once

// Volumes, their mount points and the drive letters in use.
#ifdef _WIN32
#include <windows.h>
#else

#include "winapi/base/Types.h"

HANDLE FindFirstVolumeA(LPSTR volumeName, DWORD bufferLength);
BOOL FindNextVolumeA(HANDLE findVolume, LPSTR volumeName, DWORD bufferLength);
BOOL FindVolumeClose(HANDLE findVolume);

// The volume's drive letters and mounted folders, each NUL-terminated, then one more NUL.
BOOL GetVolumePathNamesForVolumeNameA(LPCSTR volumeName, LPSTR volumePathNames, DWORD bufferLength,
                                      PDWORD returnLength);

// Both names end with a backslash: "E:\" or "C:\mnt\data\", and "\\?\Volume{GUID}\".
BOOL SetVolumeMountPointA(LPCSTR volumeMountPoint, LPCSTR volumeName);
BOOL DeleteVolumeMountPointA(LPCSTR volumeMountPoint);

// Bit 0 is A:, bit 25 is Z:.
DWORD GetLogicalDrives();

#endif
