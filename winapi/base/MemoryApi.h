#pragma once

// Virtual memory regions, as the system's Windows code allocates blocks for unbuffered I/O.
#ifdef _WIN32
#include <windows.h>
#else

#include "winapi/base/Types.h"

constexpr DWORD MEM_COMMIT = 0x00001000;
constexpr DWORD MEM_RESERVE = 0x00002000;
constexpr DWORD MEM_RELEASE = 0x00008000;
constexpr DWORD MEM_LARGE_PAGES = 0x20000000;
constexpr DWORD PAGE_READWRITE = 0x04;

// A new region of committed, zeroed read-write memory on a page boundary. With
// MEM_LARGE_PAGES it is made of pages of GetLargePageMinimum() bytes (the stand-in backs
// it with the kernel's transparent huge pages, which need no privilege): the size must be
// a multiple of that. Only MEM_COMMIT | MEM_RESERVE, with or without MEM_LARGE_PAGES, with
// PAGE_READWRITE and no address of the caller's choosing is taken: anything else fails with
// ERROR_INVALID_PARAMETER, and no memory with ERROR_NOT_ENOUGH_MEMORY.
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect);
// Releases a whole region VirtualAlloc returned: MEM_RELEASE with size 0; anything else
// fails with ERROR_INVALID_PARAMETER.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type);
// 2 MiB: the large page of x86-64.
SIZE_T GetLargePageMinimum();

using HLOCAL = HANDLE;
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;

// A block of the local heap, as the system hands out texts and buffers for the caller to
// free: LMEM_FIXED, optionally LMEM_ZEROINIT; anything else fails with
// ERROR_INVALID_PARAMETER, and no memory with ERROR_NOT_ENOUGH_MEMORY.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// Null on success, as Windows returns; a null block is no error.
HLOCAL LocalFree(HLOCAL block);

#endif
