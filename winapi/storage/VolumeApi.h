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
// Narrow mount points are UTF-8, as the path names above.
BOOL SetVolumeMountPointA(LPCSTR volumeMountPoint, LPCSTR volumeName);
// ERROR_ACCESS_DENIED for a volume in use (files held open).
BOOL DeleteVolumeMountPointA(LPCSTR volumeMountPoint);

// The wide forms take and give the same texts; buffer lengths count characters.
HANDLE FindFirstVolumeW(LPWSTR volumeName, DWORD bufferLength);
BOOL FindNextVolumeW(HANDLE findVolume, LPWSTR volumeName, DWORD bufferLength);
BOOL GetVolumePathNamesForVolumeNameW(LPCWSTR volumeName, LPWSTR volumePathNames, DWORD bufferLength,
                                      PDWORD returnLength);
BOOL SetVolumeMountPointW(LPCWSTR volumeMountPoint, LPCWSTR volumeName);
BOOL DeleteVolumeMountPointW(LPCWSTR volumeMountPoint);

// rootPathName is a mount point or a volume name, with its trailing backslash. A volume
// without a file system fails with ERROR_UNRECOGNIZED_VOLUME; a text longer than its
// buffer with ERROR_BAD_LENGTH.
BOOL GetVolumeInformationW(LPCWSTR rootPathName, LPWSTR volumeNameBuffer, DWORD volumeNameSize,
                           LPDWORD volumeSerialNumber, LPDWORD maximumComponentLength, LPDWORD fileSystemFlags,
                           LPWSTR fileSystemNameBuffer, DWORD fileSystemNameSize);

// Bit 0 is A:, bit 25 is Z:.
DWORD GetLogicalDrives();

#endif
