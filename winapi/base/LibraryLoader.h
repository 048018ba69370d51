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

// A module already loaded in the process, without a new load: "ntdll.dll" always is
// (RtlGetVersion), unless machine.json withholds it ("libraries": {"ntdll": false}), and
// the libraries above once loaded. Null with ERROR_MOD_NOT_FOUND otherwise.
HMODULE GetModuleHandleA(LPCSTR name);
HMODULE GetModuleHandleW(LPCWSTR name);

#endif
