#pragma once

// The disc-mastering file-system image: a tree of folders laid out as an ISO image
// with El Torito boot entries, handed out as a stream. Here libisofs lays it out and
// generates it while the stream is read; it writes ISO 9660 level 3 with Joliet and
// Rock Ridge names, never UDF (a UDF bit is taken as a wish for files over 2 GiB, which
// level 3 carries as several extents). Boot entries are no-emulation only.
#ifdef _WIN32
#include <imapi2fs.h>
#include <windows.h>
#else

#include "winapi/com/MemStream.h"
#include "winapi/com/OleAuto.h"

enum FsiFileSystems : LONG {
    FsiFileSystemNone = 0,
    FsiFileSystemISO9660 = 1,
    FsiFileSystemJoliet = 2,
    FsiFileSystemUDF = 4,
    FsiFileSystemUnknown = 0x40000000,
};

enum EmulationType : LONG {
    EmulationNone = 0,
    Emulation12MFloppy = 1,
    Emulation144MFloppy = 2,
    Emulation288MFloppy = 3,
    EmulationHardDisk = 4,
};

enum PlatformId : LONG {
    PlatformX86 = 0,
    PlatformPowerPC = 1,
    PlatformMac = 2,
    PlatformEFI = 0xEF,
};

// One El Torito entry: its image (read whole when assigned), emulation and platform.
struct IBootOptions : IDispatch {
    virtual HRESULT AssignBootImage(IStream* newVal) = 0;
    // E_NOTIMPL for any emulation but EmulationNone.
    virtual HRESULT put_Emulation(EmulationType newVal) = 0;
    virtual HRESULT get_Emulation(EmulationType* pVal) = 0;
    // E_INVALIDARG for a platform outside the enumeration.
    virtual HRESULT put_PlatformId(PlatformId newVal) = 0;
    virtual HRESULT get_PlatformId(PlatformId* pVal) = 0;
    // The assigned image's size in bytes, 0 before.
    virtual HRESULT get_ImageSize(ULONG* pVal) = 0;
};

struct IFsiDirectoryItem : IDispatch {
    // Adds the folder's contents (and, with includeBaseDirectory, the folder itself) as
    // they are when the result image is created. HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)
    // for a folder that is not there.
    virtual HRESULT AddTree(BSTR sourceDirectory, VARIANT_BOOL includeBaseDirectory) = 0;
};

struct IFileSystemImageResult : IDispatch {
    // A stream over the image, produced as it is read: one pass from the start.
    virtual HRESULT get_ImageStream(IStream** pVal) = 0;
    virtual HRESULT get_TotalBlocks(LONG* pVal) = 0;
    virtual HRESULT get_BlockSize(LONG* pVal) = 0;
};

struct IFileSystemImage : IDispatch {
    virtual HRESULT get_Root(IFsiDirectoryItem** pVal) = 0;
    // E_INVALIDARG for no file system or an unknown bit.
    virtual HRESULT put_FileSystemsToCreate(FsiFileSystems newVal) = 0;
    virtual HRESULT get_FileSystemsToCreate(FsiFileSystems* pVal) = 0;
    // 0x102, 0x150, 0x200, 0x201, 0x250 or 0x260; E_INVALIDARG otherwise.
    virtual HRESULT put_UDFRevision(LONG newVal) = 0;
    // At most 32 characters; E_INVALIDARG for more.
    virtual HRESULT put_VolumeName(BSTR newVal) = 0;
    virtual HRESULT get_VolumeName(BSTR* pVal) = 0;
    // 0 (no limit) only: a limit is not checked here, so E_NOTIMPL for one.
    virtual HRESULT put_FreeMediaBlocks(LONG newVal) = 0;
    virtual HRESULT CreateResultImage(IFileSystemImageResult** resultStream) = 0;
};

struct IFileSystemImage2 : IFileSystemImage {
    // A vector of VARIANTs holding IBootOptions objects, in catalogue order; null for
    // no boot entries. E_INVALIDARG for another kind of array or an entry without an
    // image.
    virtual HRESULT put_BootImageOptionsArray(SAFEARRAY* newVal) = 0;
};

extern const CLSID CLSID_MsftFileSystemImage;
extern const CLSID CLSID_BootOptions;
extern const IID IID_IFileSystemImage;
extern const IID IID_IFileSystemImage2;
extern const IID IID_IFileSystemImageResult;
extern const IID IID_IFsiDirectoryItem;
extern const IID IID_IBootOptions;

constexpr HRESULT HRESULT_FROM_WIN32(DWORD error)
{
    return error == 0 ? S_OK : static_cast<HRESULT>((error & 0x0000FFFF) | 0x80070000);
}

namespace winapi::imapi {

// The classes CoCreateInstance makes, each with one reference for the caller.
IUnknown* CreateFileSystemImage();
IUnknown* CreateBootOptions();

} // namespace winapi::imapi

#endif
