#pragma once

// Resources of an executable. A Windows image keeps them in its resource section; here
// each one is a non-loaded ELF section named ".rsrc.<type>.<id>" (".rsrc.10.2" for
// RT_RCDATA 2), added by objcopy when the program is built. Only numbered types and
// names are known, every language reads as neutral.
#ifdef _WIN32
#include <windows.h>
#else

#include "winapi/base/Errors.h"
#include "winapi/base/Types.h"

using HRSRC = struct HRSRC__*;
using HGLOBAL = void*;

#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)
#define RT_RCDATA MAKEINTRESOURCEW(10)

constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_NEUTRAL = 0x00;
#define MAKELANGID(p, s) (static_cast<WORD>((static_cast<WORD>(s) << 10) | static_cast<WORD>(p)))

// Module null is the running executable; it is mapped read-only once, on first use, and
// stays mapped for the life of the process. ERROR_RESOURCE_TYPE_NOT_FOUND when the file
// has no resource of the type, ERROR_RESOURCE_NAME_NOT_FOUND when it lacks the id,
// ERROR_BAD_EXE_FORMAT when it is no readable ELF file, ERROR_MOD_NOT_FOUND for any
// other module.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// The size in bytes; 0 with ERROR_INVALID_HANDLE for no resource.
DWORD SizeofResource(HMODULE module, HRSRC resource);
// The resource's bytes inside the mapped image (nothing is copied); never to be freed.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);

// An update of a file's resources, written by EndUpdateResourceW: each new or replaced
// resource's bytes are appended to the file, its section pointed at them (added when
// missing), and a new section-header table written after them; segments, program headers
// and the file's mode stay as they were. A file that is no ELF image, or whose headers
// point outside it, fails with ERROR_BAD_EXE_FORMAT when the update begins or ends; deleting
// the existing resources is not offered (ERROR_CALL_NOT_IMPLEMENTED).
HANDLE BeginUpdateResourceW(LPCWSTR fileName, BOOL deleteExistingResources);
// Copies the bytes, to be written when the update ends; the file is untouched until then.
// ERROR_INVALID_PARAMETER for a type or name that is not a number, or no data.
BOOL UpdateResourceW(HANDLE update, LPCWSTR type, LPCWSTR name, WORD language, LPVOID data, DWORD size);
// Writes the file unless discarding, and frees the handle either way.
BOOL EndUpdateResourceW(HANDLE update, BOOL discard);

#endif
