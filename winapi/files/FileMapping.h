#pragma once

// Read-only views of whole files, as a parser reads a file in place instead of copying it.
#ifdef _WIN32
#include <windows.h>
#else

#include "winapi/base/Types.h"
#include "winapi/storage/FileApi.h"

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD FILE_MAP_READ = 0x0004;
// Views start on this boundary, as on every Windows computer.
constexpr DWORD FileMappingAllocationGranularity = 64 * 1024;

// A mapping of an ordinary file opened with GENERIC_READ. Only what a reader needs is
// offered: PAGE_READONLY, no name, no security attributes, a maximum size of 0 (the whole
// file) or one within the file. Null on failure (not INVALID_HANDLE_VALUE): ERROR_INVALID_HANDLE
// for an unknown handle or one that is no file, ERROR_ACCESS_DENIED without read access,
// ERROR_FILE_INVALID for an empty file, ERROR_INVALID_PARAMETER otherwise. The mapping
// keeps the file open after its own handle is closed, as Windows does.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name);
// A read-only view (FILE_MAP_READ) from offset, of bytes bytes or, with 0, to the mapping's
// end. Null on failure: ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED for other access or a view
// beyond the mapping, ERROR_MAPPED_ALIGNMENT for an offset off the 64 KiB boundary. The view
// outlives the mapping's handle until it is unmapped. Reading it never reads a copy.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
// FALSE with ERROR_INVALID_ADDRESS for an address that is not the start of a view.
BOOL UnmapViewOfFile(LPCVOID baseAddress);

#endif
