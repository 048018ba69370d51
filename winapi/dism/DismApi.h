#pragma once

// The DISM API ("dismapi.dll") as far as offline driver servicing goes. A simulation:
// a session is a folder holding Windows\, and an added driver package lands in that
// Windows's driver store (Windows\System32\DriverStore\FileRepository\<inf>_<arch>_<hash>\),
// logged in events.log.
#ifdef _WIN32
#include <dismapi.h>
#else
#include "winapi/base/Types.h"
#include "winapi/com/Com.h"

using DismSession = UINT;
using PCWSTR = const wchar_t*;

enum DismLogLevel : int { DismLogErrors = 0, DismLogErrorsWarnings = 1, DismLogErrorsWarningsInfo = 2 };

struct DismErrorMessage {
    PCWSTR ErrorMessage;
};

// The DISM API's own failures; the others are HRESULTs of Windows errors.
constexpr HRESULT DISMAPI_E_DISMAPI_NOT_INITIALIZED = static_cast<HRESULT>(0xC0040001);
constexpr HRESULT DISMAPI_E_DISMAPI_ALREADY_INITIALIZED = static_cast<HRESULT>(0xC0040002);
constexpr HRESULT DISMAPI_E_INVALID_SESSION = static_cast<HRESULT>(0xC0040004);
// The package is no driver package for this image (SetupAPI's ERROR_GENERAL_SYNTAX,
// ERROR_NO_COMPAT_DRIVERS) or is unsigned (TRUST_E_NOSIGNATURE).
constexpr HRESULT DISM_E_INF_SYNTAX = static_cast<HRESULT>(0x800F0003);
constexpr HRESULT DISM_E_NO_COMPATIBLE_ARCHITECTURE = static_cast<HRESULT>(0x800F0228);
constexpr HRESULT DISM_E_NO_SIGNATURE = static_cast<HRESULT>(0x800B0100);

HRESULT DismInitialize(DismLogLevel logLevel, PCWSTR logFilePath, PCWSTR scratchDirectory);
HRESULT DismShutdown();
// imagePath: the root of an offline Windows (a folder holding Windows\).
HRESULT DismOpenSession(PCWSTR imagePath, PCWSTR windowsDirectory, PCWSTR systemDrive, DismSession* session);
HRESULT DismCloseSession(DismSession session);
// Checks the INF ([Version] Signature, a [Manufacturer] model section decorated for the
// image's architecture, its CatalogFile beside it unless forceUnsigned) and copies it,
// its catalogue and its [SourceDisksFiles] into the driver store.
HRESULT DismAddDriver(DismSession session, PCWSTR driverPath, BOOL forceUnsigned);
// The text of this thread's last failure, to be freed with DismDelete; S_FALSE and null
// when there is none.
HRESULT DismGetLastErrorMessage(DismErrorMessage** errorMessage);
HRESULT DismDelete(const void* dismStructure);
#endif
