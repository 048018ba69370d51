#pragma once

// Libraries loaded at run time. The stand-in's libraries are its own areas: a name maps
// to that area's exported functions, and nothing is read from a file.
#ifdef _WIN32
#include <windows.h>
#else

#include "winapi/base/Types.h"

// "wimgapi.dll" (any letter case, ".dll" optional, any folder part ignored) is the WIM
// API of winapi/wim/, "dismapi.dll" the DISM API of winapi/dism/. Any other name fails with ERROR_MOD_NOT_FOUND, as does a library
// that machine.json withholds ("libraries": {"wimgapi": false} or {"dismapi": false}). Each load counts.
HMODULE LoadLibraryA(LPCSTR name);
// The named export; null with ERROR_PROC_NOT_FOUND when the library has none of that
// name, ERROR_INVALID_HANDLE for a module that is not loaded.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Drops one load; FALSE with ERROR_INVALID_HANDLE for a module that is not loaded.
BOOL FreeLibrary(HMODULE module);

constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800;

// With DONT_RESOLVE_DLL_REFERENCES: maps a library of the machine's System32 (the folder
// System32 of %WINDIR%, C:\Windows when WINDIR is unset) without running anything of it;
// the name is a plain file name (".dll" optional, any letter case). An API-set name
// ("api-ms-..." or "ext-ms-...") stands for the library that the machine's apisets.json
// names for it ({"ext-ms-win-x-l1-1-0": "x.dll"}, keys lower case without ".dll").
// Such a module has no exports for GetProcAddress. Without that flag it is LoadLibraryA.
// Null with ERROR_MOD_NOT_FOUND when there is no such file or API set, ERROR_INVALID_PARAMETER
// for a file handle or flags other than these two.
HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags);
// The Windows path of a library mapped by LoadLibraryExW, otherwise GetModuleFileNameA's
// answer. At most size characters with the terminating zero; a longer path is cut, returns
// size and sets ERROR_INSUFFICIENT_BUFFER. 0 with ERROR_MOD_NOT_FOUND for a freed module.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

// A module already loaded in the process, without a new load: "ntdll.dll" always is
// (RtlGetVersion), unless machine.json withholds it ("libraries": {"ntdll": false}), and
// the libraries above once loaded. Null with ERROR_MOD_NOT_FOUND otherwise.
HMODULE GetModuleHandleA(LPCSTR name);
HMODULE GetModuleHandleW(LPCWSTR name);

#endif
