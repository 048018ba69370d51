#pragma once

// The DISM API ("dismapi.dll") as far as mounting WIM images and servicing them offline
// goes. A simulation: a mount extracts the image into its folder over wimlib and a
// commit writes the folder's changes back; a session is a folder holding Windows\ (the
// running Windows is the machine's C:\); an added driver package lands in that Windows's
// driver store (Windows\System32\DriverStore\FileRepository\<inf>_<arch>_<hash>\) and
// is published as Windows\INF\oemN.inf; a package is expanded with cabextract into
// Windows\servicing\Packages\<name>\. Each call can be made to fail, or to take longer,
// from the machine's dism/faults.json ({"DismMountImage": "0x80070005", "DismAddPackage":
// {"delayMs": 500}, ...}; a discarding unmount is "DismUnmountImageDiscard"). Effects are
// logged in events.log.
#ifdef _WIN32
#include <dismapi.h>
#else
#include "winapi/base/Types.h"
#include "winapi/com/Com.h"

using DismSession = UINT;
using PCWSTR = const wchar_t*;

// The image path that names the running Windows.
#define DISM_ONLINE_IMAGE L"DISM_{53BFAE52-B167-4E2F-A258-0A37B57FF845}"

constexpr DWORD DISM_MOUNT_READWRITE = 0x00000000;
constexpr DWORD DISM_MOUNT_READONLY = 0x00000001;
constexpr DWORD DISM_COMMIT_IMAGE = 0x00000000;
constexpr DWORD DISM_DISCARD_IMAGE = 0x00000001;

enum DismImageIdentifier : int { DismImageIndex = 0, DismImageName = 1 };
enum DismImageType : int { DismImageTypeUnsupported = -1, DismImageTypeWim = 0, DismImageTypeVhd = 1 };
enum DismImageBootable : int { DismImageBootableYes = 0, DismImageBootableNo = 1, DismImageBootableUnknown = 2 };
enum DismDriverSignature : int {
    DismDriverSignatureUnknown = 0,
    DismDriverSignatureUnsigned = 1,
    DismDriverSignatureSigned = 2
};

using DISM_PROGRESS_CALLBACK = void (*)(UINT current, UINT total, PVOID userData);

// The leading members of the API's record; the language list is not served.
struct DismImageInfo {
    DismImageType ImageType;
    UINT ImageIndex;
    PCWSTR ImageName;
    PCWSTR ImageDescription;
    ULONGLONG ImageSize;
    UINT Architecture;
    PCWSTR ProductName;
    PCWSTR EditionId;
    PCWSTR InstallationType;
    PCWSTR Hal;
    PCWSTR ProductType;
    PCWSTR ProductSuite;
    UINT MajorVersion;
    UINT MinorVersion;
    UINT Build;
    UINT SpBuild;
    UINT SpLevel;
    DismImageBootable Bootable;
    PCWSTR SystemRoot;
};

// The leading members of the API's record; the date and version are not served.
struct DismDriverPackage {
    PCWSTR PublishedName;
    PCWSTR OriginalFileName;
    BOOL InBox;
    PCWSTR CatalogFile;
    PCWSTR ClassName;
    PCWSTR ClassGuid;
    PCWSTR ClassDescription;
    BOOL BootCritical;
    DismDriverSignature DriverSignature;
    PCWSTR ProviderName;
};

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
// driverPath: the published name (oemN.inf).
HRESULT DismRemoveDriver(DismSession session, PCWSTR driverPath);
// The added drivers; with allDrivers the image's inbox INFs (Windows\INF\*.inf) as well.
HRESULT DismGetDrivers(DismSession session, BOOL allDrivers, DismDriverPackage** driverPackage, UINT* count);
// A cabinet that cabextract tests whole, expanded into the image.
HRESULT DismAddPackage(DismSession session, PCWSTR packagePath, BOOL ignoreCheck, BOOL preventPending,
                       HANDLE cancelEvent, DISM_PROGRESS_CALLBACK progress, PVOID userData);
// The mount folder must exist and be empty; only identification by index is served.
HRESULT DismMountImage(PCWSTR imageFilePath, PCWSTR mountPath, UINT imageIndex, PCWSTR imageName,
                       DismImageIdentifier identifier, DWORD flags, HANDLE cancelEvent, DISM_PROGRESS_CALLBACK progress,
                       PVOID userData);
HRESULT DismUnmountImage(PCWSTR mountPath, DWORD flags, HANDLE cancelEvent, DISM_PROGRESS_CALLBACK progress,
                         PVOID userData);
// From the WIM's XML: names, WINDOWS/ARCH, the version.
HRESULT DismGetImageInfo(PCWSTR imageFilePath, DismImageInfo** imageInfo, UINT* count);
// The text of this thread's last failure, to be freed with DismDelete; S_FALSE and null
// when there is none.
HRESULT DismGetLastErrorMessage(DismErrorMessage** errorMessage);
HRESULT DismDelete(const void* dismStructure);
#endif
