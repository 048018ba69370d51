#pragma once

// The WIM API (wimgapi.dll): opening WIM files, reading their image information and
// applying an image to a folder. The stand-in is wimlib; the library is loaded at run
// time (LoadLibraryA("wimgapi.dll")), so callers take these through GetProcAddress.
#ifdef _WIN32
#include <windows.h>
#include <wimgapi.h>
#else

#include "winapi/base/Types.h"
#include "winapi/storage/FileApi.h"

constexpr DWORD WIM_GENERIC_READ = GENERIC_READ;
constexpr DWORD WIM_OPEN_EXISTING = OPEN_EXISTING;
constexpr DWORD WIM_OPENED_EXISTING = 1; // creation result

// WIMApplyImage: announce every file written (WIM_MSG_FILEINFO).
constexpr DWORD WIM_FLAG_FILEINFO = 0x00000080;
// WIMApplyImage: write absolute links and junctions as stored, without re-pointing the
// ones that lead into the image at the target folder.
constexpr DWORD WIM_FLAG_NO_RP_FIX = 0x00000100;

// Messages to a registered callback (WM_APP + 0x1476 onwards).
constexpr DWORD WIM_MSG = 38006;
constexpr DWORD WIM_MSG_TEXT = 38007;     // wParam a text for the log
constexpr DWORD WIM_MSG_PROGRESS = 38008; // wParam percent, lParam milliseconds left
constexpr DWORD WIM_MSG_PROCESS = 38009;
constexpr DWORD WIM_MSG_SCANNING = 38010;
constexpr DWORD WIM_MSG_SETRANGE = 38011; // the copy begins; lParam the number of files
constexpr DWORD WIM_MSG_SETPOS = 38012;
constexpr DWORD WIM_MSG_STEPIT = 38013;
constexpr DWORD WIM_MSG_COMPRESS = 38014;
constexpr DWORD WIM_MSG_ERROR = 38015; // wParam the path, lParam the error code
constexpr DWORD WIM_MSG_ALIGNMENT = 38016;
constexpr DWORD WIM_MSG_RETRY = 38017;
constexpr DWORD WIM_MSG_SPLIT = 38018;
constexpr DWORD WIM_MSG_FILEINFO = 38019; // wParam the path, lParam a WIN32_FIND_DATAW
constexpr DWORD WIM_MSG_INFO = 38020;
constexpr DWORD WIM_MSG_WARNING = 38021; // wParam the path, lParam the error code
constexpr DWORD WIM_MSG_CHK_PROCESS = 38022;
constexpr DWORD WIM_MSG_WARNING_OBJECTID = 38023;

// A callback's answers.
constexpr DWORD WIM_MSG_SUCCESS = 0;
constexpr DWORD WIM_MSG_SKIP_ERROR = 0x00000001;
constexpr DWORD WIM_MSG_ABORT_IMAGE = 0xFFFFFFFF;

constexpr DWORD INVALID_CALLBACK_VALUE = 0xFFFFFFFF;

using WIMMessageCallback = DWORD(WINAPI*)(DWORD messageId, WPARAM wParam, LPARAM lParam, PVOID userData);

// Only WIM_GENERIC_READ with WIM_OPEN_EXISTING is served (else ERROR_INVALID_PARAMETER).
// A missing file fails with ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND for a missing
// folder), a file that is no WIM with ERROR_BAD_FORMAT.
HANDLE WIMCreateFile(LPCWSTR path, DWORD desiredAccess, DWORD creationDisposition, DWORD flagsAndAttributes,
                     DWORD compressionType, PDWORD creationResult);
// Closes a WIM or image handle; an image keeps its WIM open until it is closed too.
BOOL WIMCloseHandle(HANDLE handle);
// The folder must exist (ERROR_PATH_NOT_FOUND).
BOOL WIMSetTemporaryPath(HANDLE wim, LPCWSTR path);
DWORD WIMGetImageCount(HANDLE wim);
// Image 1 onwards (ERROR_INVALID_PARAMETER past the last); its directory tree is read
// here, so a damaged image fails now, with ERROR_FILE_CORRUPT.
HANDLE WIMLoadImage(HANDLE wim, DWORD imageIndex);
// The callback (a WIMMessageCallback) receives the messages of every apply from this WIM.
DWORD WIMRegisterMessageCallback(HANDLE wim, FARPROC callback, PVOID userData);
// A null callback removes them all.
BOOL WIMUnregisterMessageCallback(HANDLE wim, FARPROC callback);
// Writes the image's files into the folder, which must exist. An absolute link or
// junction that the capture found leading into the image is re-pointed at the same place
// in the folder, unless flags hold WIM_FLAG_NO_RP_FIX. The callbacks see one
// WIM_MSG_PROGRESS first, WIM_MSG_SETRANGE when file data starts, then WIM_MSG_PROGRESS
// (each percent of the bytes once, milliseconds left) and, with WIM_FLAG_FILEINFO, one
// WIM_MSG_FILEINFO per file, a WIM_MSG_WARNING for each of the image's links that would
// lead out of the folder (it is not kept) and a last WIM_MSG_PROGRESS of 100. A callback answering WIM_MSG_ABORT_IMAGE stops the
// copy, and the call fails with ERROR_REQUEST_ABORTED. Here the file data is written at
// the disk's speed; machine.json's "wimApplyMs" (at most 600000) makes the whole copy take
// at least that long, as a large image on a real disk does, for front ends whose progress
// shows it.
BOOL WIMApplyImage(HANDLE image, LPCWSTR path, DWORD flags);
// The WIM's image information: UTF-16LE XML in a LocalAlloc block the caller frees with
// LocalFree, its size in bytes.
BOOL WIMGetImageInformation(HANDLE wim, PVOID* imageInfo, PDWORD imageInfoSize);

#endif
