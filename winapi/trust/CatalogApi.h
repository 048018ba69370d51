#pragma once

// The catalog calls of the security catalog API (mscat), over the machine's catalog
// folder C:\Windows\System32\CatRoot\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}. There each
// catalog <name>.cat has a <name>.cat.hashes beside it that stands in for Windows'
// catalog database: one member hash a line, in hexadecimal, SHA-256 and SHA-1 alike. A
// PE file's hash is its Authenticode hash, any other file's the hash of its bytes.
#ifdef _WIN32
#include <windows.h>
#include <mscat.h>
#else

#include "winapi/base/Types.h"

using HCATADMIN = HANDLE;
using HCATINFO = HANDLE;

struct CERT_STRONG_SIGN_PARA;
using PCCERT_STRONG_SIGN_PARA = const CERT_STRONG_SIGN_PARA*;

struct CATALOG_INFO {
    DWORD cbStruct;
    WCHAR wszCatalogFile[MAX_PATH];
};

// "SHA256" or "SHA1" (also when null); any other name fails with ERROR_INVALID_PARAMETER.
BOOL CryptCATAdminAcquireContext2(HCATADMIN* catAdmin, const GUID* subsystem, LPCWSTR hashAlgorithm,
                                  PCCERT_STRONG_SIGN_PARA strongHashPolicy, DWORD flags);
BOOL CryptCATAdminReleaseContext(HCATADMIN catAdmin, DWORD flags);
// Without a buffer, or with one too small: FALSE with ERROR_INSUFFICIENT_BUFFER and the size.
BOOL CryptCATAdminCalcHashFromFileHandle2(HCATADMIN catAdmin, HANDLE file, DWORD* hashSize, BYTE* hash, DWORD flags);
// The next catalog that lists the hash after *previous (which it releases), or the first
// when *previous is null; null with ERROR_NOT_FOUND after the last. A catalog that lists
// the hash twice is found twice.
HCATINFO CryptCATAdminEnumCatalogFromHash(HCATADMIN catAdmin, BYTE* hash, DWORD hashSize, DWORD flags,
                                          HCATINFO* previous);
BOOL CryptCATAdminReleaseCatalogContext(HCATADMIN catAdmin, HCATINFO catInfo, DWORD flags);
// The catalog's full path; cbStruct must be the structure's size.
BOOL CryptCATCatalogInfoFromContext(HCATINFO catInfo, CATALOG_INFO* info, DWORD flags);

namespace winapi::trust {
// The catalog folder as Windows names it.
inline constexpr const char* CatalogFolder = "C:\\Windows\\System32\\CatRoot\\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}";
} // namespace winapi::trust

#endif
