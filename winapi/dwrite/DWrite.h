#pragma once

// The DirectWrite calls that read a font file's names, answered from the file's name
// table through FreeType: informational strings are the Windows-platform name records,
// their languages given as locale names ("en-us" for 0x0409).
#ifdef _WIN32
#include <dwrite_3.h>
#include <windows.h>
#else

#include "winapi/com/Com.h"

using UINT32 = unsigned int;

enum DWRITE_FACTORY_TYPE : int {
    DWRITE_FACTORY_TYPE_SHARED = 0,
    DWRITE_FACTORY_TYPE_ISOLATED = 1,
};

enum DWRITE_FONT_FILE_TYPE : int {
    DWRITE_FONT_FILE_TYPE_UNKNOWN = 0,
    DWRITE_FONT_FILE_TYPE_CFF = 1,
    DWRITE_FONT_FILE_TYPE_TRUETYPE = 2,
    DWRITE_FONT_FILE_TYPE_OPENTYPE_COLLECTION = 3,
    DWRITE_FONT_FILE_TYPE_TYPE1_PFM = 4,
    DWRITE_FONT_FILE_TYPE_TYPE1_PFB = 5,
    DWRITE_FONT_FILE_TYPE_VECTOR = 6,
    DWRITE_FONT_FILE_TYPE_BITMAP = 7,
};

enum DWRITE_FONT_FACE_TYPE : int {
    DWRITE_FONT_FACE_TYPE_CFF = 0,
    DWRITE_FONT_FACE_TYPE_TRUETYPE = 1,
    DWRITE_FONT_FACE_TYPE_OPENTYPE_COLLECTION = 2,
    DWRITE_FONT_FACE_TYPE_TYPE1 = 3,
    DWRITE_FONT_FACE_TYPE_VECTOR = 4,
    DWRITE_FONT_FACE_TYPE_BITMAP = 5,
    DWRITE_FONT_FACE_TYPE_UNKNOWN = 6,
    DWRITE_FONT_FACE_TYPE_RAW_CFF = 7,
};

enum DWRITE_FONT_SIMULATIONS : int {
    DWRITE_FONT_SIMULATIONS_NONE = 0,
    DWRITE_FONT_SIMULATIONS_BOLD = 1,
    DWRITE_FONT_SIMULATIONS_OBLIQUE = 2,
};

enum DWRITE_INFORMATIONAL_STRING_ID : int {
    DWRITE_INFORMATIONAL_STRING_NONE = 0,
    DWRITE_INFORMATIONAL_STRING_COPYRIGHT_NOTICE = 1,
    DWRITE_INFORMATIONAL_STRING_VERSION_STRINGS = 2,
    DWRITE_INFORMATIONAL_STRING_TRADEMARK = 3,
    DWRITE_INFORMATIONAL_STRING_MANUFACTURER = 4,
    DWRITE_INFORMATIONAL_STRING_DESIGNER = 5,
    DWRITE_INFORMATIONAL_STRING_DESIGNER_URL = 6,
    DWRITE_INFORMATIONAL_STRING_DESCRIPTION = 7,
    DWRITE_INFORMATIONAL_STRING_FONT_VENDOR_URL = 8,
    DWRITE_INFORMATIONAL_STRING_LICENSE_DESCRIPTION = 9,
    DWRITE_INFORMATIONAL_STRING_LICENSE_INFO_URL = 10,
    DWRITE_INFORMATIONAL_STRING_WIN32_FAMILY_NAMES = 11,
    DWRITE_INFORMATIONAL_STRING_WIN32_SUBFAMILY_NAMES = 12,
    DWRITE_INFORMATIONAL_STRING_TYPOGRAPHIC_FAMILY_NAMES = 13,
    DWRITE_INFORMATIONAL_STRING_TYPOGRAPHIC_SUBFAMILY_NAMES = 14,
    DWRITE_INFORMATIONAL_STRING_SAMPLE_TEXT = 15,
    DWRITE_INFORMATIONAL_STRING_FULL_NAME = 16,
    DWRITE_INFORMATIONAL_STRING_POSTSCRIPT_NAME = 17,
};

struct IDWriteLocalizedStrings : IUnknown {
    virtual UINT32 GetCount() = 0;
    virtual HRESULT FindLocaleName(const WCHAR* localeName, UINT32* index, BOOL* exists) = 0;
    virtual HRESULT GetLocaleNameLength(UINT32 index, UINT32* length) = 0;
    virtual HRESULT GetLocaleName(UINT32 index, WCHAR* localeName, UINT32 size) = 0;
    virtual HRESULT GetStringLength(UINT32 index, UINT32* length) = 0;
    // size counts the terminator; a buffer too small gives E_NOT_SUFFICIENT_BUFFER.
    virtual HRESULT GetString(UINT32 index, WCHAR* stringBuffer, UINT32 size) = 0;
};

struct IDWriteFontFile : IUnknown {
    // A file FreeType cannot read is no supported font: S_OK with isSupportedFontType FALSE.
    virtual HRESULT Analyze(BOOL* isSupportedFontType, DWRITE_FONT_FILE_TYPE* fontFileType,
                            DWRITE_FONT_FACE_TYPE* fontFaceType, UINT32* numberOfFaces)
        = 0;
};

struct IDWriteFontFace : IUnknown {
    virtual DWRITE_FONT_FACE_TYPE GetType() = 0;
    virtual UINT32 GetIndex() = 0;
    virtual DWRITE_FONT_SIMULATIONS GetSimulations() = 0;
};

struct IDWriteFontFace3 : IDWriteFontFace {
    // exists FALSE, and no strings, when the face has no such name.
    virtual HRESULT GetInformationalStrings(DWRITE_INFORMATIONAL_STRING_ID informationalStringID,
                                            IDWriteLocalizedStrings** informationalStrings, BOOL* exists)
        = 0;
};

struct IDWriteFactory : IUnknown {
    // filePath is a Windows path of the machine.
    virtual HRESULT CreateFontFileReference(const WCHAR* filePath, const FILETIME* lastWriteTime,
                                            IDWriteFontFile** fontFile)
        = 0;
    virtual HRESULT CreateFontFace(DWRITE_FONT_FACE_TYPE fontFaceType, UINT32 numberOfFiles,
                                   IDWriteFontFile* const* fontFiles, UINT32 faceIndex,
                                   DWRITE_FONT_SIMULATIONS fontFaceSimulationFlags, IDWriteFontFace** fontFace)
        = 0;
};

extern const IID IID_IDWriteFactory;
extern const IID IID_IDWriteFontFile;
extern const IID IID_IDWriteFontFace;
extern const IID IID_IDWriteFontFace3;
extern const IID IID_IDWriteLocalizedStrings;

constexpr HRESULT DWRITE_E_FILEFORMAT = static_cast<HRESULT>(0x88985000);
constexpr HRESULT DWRITE_E_FILENOTFOUND = static_cast<HRESULT>(0x88985003);
constexpr HRESULT E_NOT_SUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007A);

HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE factoryType, REFIID iid, IUnknown** factory);

#endif
