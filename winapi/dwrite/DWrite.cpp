#include "winapi/dwrite/DWrite.h"

#ifndef _WIN32

#include "winapi/machine/PathMap.h"

#include <QFileInfo>
#include <QString>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <atomic>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

const IID IID_IDWriteFactory = { 0xb859ee5a, 0xd838, 0x4b5b, { 0xa2, 0xe8, 0x1a, 0xdc, 0x7d, 0x93, 0xdb, 0x48 } };
const IID IID_IDWriteFontFile = { 0x739d886a, 0xcef5, 0x47dc, { 0x87, 0x69, 0x1a, 0x8b, 0x41, 0xbe, 0xbb, 0xb0 } };
const IID IID_IDWriteFontFace = { 0x5f49804d, 0x7024, 0x4d43, { 0xbf, 0xa9, 0xd2, 0x59, 0x84, 0xf5, 0x38, 0x49 } };
const IID IID_IDWriteFontFace3 = { 0xd37d7598, 0x09be, 0x4222, { 0xa2, 0x36, 0x20, 0x81, 0x34, 0x1c, 0xc1, 0xf2 } };
const IID IID_IDWriteLocalizedStrings
    = { 0x08256209, 0x099a, 0x4b34, { 0xb8, 0x6d, 0xc2, 0x2b, 0x11, 0x0e, 0x77, 0x71 } };

namespace {

constexpr FT_UShort windowsPlatform = TT_PLATFORM_MICROSOFT;

// Windows language ids of name records and the locale names DirectWrite gives them.
struct Language {
    FT_UShort id;
    const char* locale;
};
constexpr Language languages[] = {
    { 0x0409, "en-us" }, { 0x0809, "en-gb" }, { 0x0C09, "en-au" }, { 0x1009, "en-ca" }, { 0x0407, "de-de" },
    { 0x0807, "de-ch" }, { 0x0C07, "de-at" }, { 0x040C, "fr-fr" }, { 0x0C0C, "fr-ca" }, { 0x0410, "it-it" },
    { 0x0C0A, "es-es" }, { 0x080A, "es-mx" }, { 0x0413, "nl-nl" }, { 0x0416, "pt-br" }, { 0x0816, "pt-pt" },
    { 0x0419, "ru-ru" }, { 0x0415, "pl-pl" }, { 0x0405, "cs-cz" }, { 0x041D, "sv-se" }, { 0x0406, "da-dk" },
    { 0x0414, "nb-no" }, { 0x040B, "fi-fi" }, { 0x040E, "hu-hu" }, { 0x041F, "tr-tr" }, { 0x0408, "el-gr" },
    { 0x0411, "ja-jp" }, { 0x0412, "ko-kr" }, { 0x0804, "zh-cn" }, { 0x0404, "zh-tw" }, { 0x0C04, "zh-hk" },
};

QString LocaleName(FT_UShort language)
{
    for (const Language& entry : languages)
        if (entry.id == language)
            return QString::fromLatin1(entry.locale);
    return QStringLiteral("x-%1").arg(language, 4, 16, QLatin1Char('0'));
}

// The name-table record each informational string comes from.
int NameId(DWRITE_INFORMATIONAL_STRING_ID id)
{
    switch (id) {
    case DWRITE_INFORMATIONAL_STRING_COPYRIGHT_NOTICE:
        return 0;
    case DWRITE_INFORMATIONAL_STRING_VERSION_STRINGS:
        return 5;
    case DWRITE_INFORMATIONAL_STRING_TRADEMARK:
        return 7;
    case DWRITE_INFORMATIONAL_STRING_MANUFACTURER:
        return 8;
    case DWRITE_INFORMATIONAL_STRING_DESIGNER:
        return 9;
    case DWRITE_INFORMATIONAL_STRING_DESCRIPTION:
        return 10;
    case DWRITE_INFORMATIONAL_STRING_FONT_VENDOR_URL:
        return 11;
    case DWRITE_INFORMATIONAL_STRING_DESIGNER_URL:
        return 12;
    case DWRITE_INFORMATIONAL_STRING_LICENSE_DESCRIPTION:
        return 13;
    case DWRITE_INFORMATIONAL_STRING_LICENSE_INFO_URL:
        return 14;
    case DWRITE_INFORMATIONAL_STRING_WIN32_FAMILY_NAMES:
        return 1;
    case DWRITE_INFORMATIONAL_STRING_WIN32_SUBFAMILY_NAMES:
        return 2;
    case DWRITE_INFORMATIONAL_STRING_TYPOGRAPHIC_FAMILY_NAMES:
        return 16;
    case DWRITE_INFORMATIONAL_STRING_TYPOGRAPHIC_SUBFAMILY_NAMES:
        return 17;
    case DWRITE_INFORMATIONAL_STRING_SAMPLE_TEXT:
        return 19;
    case DWRITE_INFORMATIONAL_STRING_FULL_NAME:
        return 4;
    case DWRITE_INFORMATIONAL_STRING_POSTSCRIPT_NAME:
        return 6;
    default:
        return -1;
    }
}

// One FreeType library per object that reads a file, so threads share nothing.
class FreeTypeFace {
public:
    FreeTypeFace(const QString& path, FT_Long index)
    {
        if (FT_Init_FreeType(&m_library) != 0) {
            m_library = nullptr;
            return;
        }
        if (FT_New_Face(m_library, path.toLocal8Bit().constData(), index, &m_face) != 0)
            m_face = nullptr;
    }
    ~FreeTypeFace()
    {
        if (m_face)
            FT_Done_Face(m_face);
        if (m_library)
            FT_Done_FreeType(m_library);
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;
    FT_Face Face() const { return m_face; }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

template <class Interface>
class Object : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!Implements(riid))
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual bool Implements(REFIID riid) const = 0;

private:
    std::atomic<ULONG> m_references { 1 };
};

class LocalizedStrings final : public Object<IDWriteLocalizedStrings> {
public:
    explicit LocalizedStrings(std::vector<std::pair<QString, QString>> entries)
        : m_entries(std::move(entries))
    {
    }
    UINT32 GetCount() override { return UINT32(m_entries.size()); }
    HRESULT FindLocaleName(const WCHAR* localeName, UINT32* index, BOOL* exists) override
    {
        if (!localeName || !index || !exists)
            return E_INVALIDARG;
        const QString wanted = QString::fromWCharArray(localeName);
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].first.compare(wanted, Qt::CaseInsensitive) == 0) {
                *index = UINT32(i);
                *exists = TRUE;
                return S_OK;
            }
        }
        *index = 0xFFFFFFFFu;
        *exists = FALSE;
        return S_OK;
    }
    HRESULT GetLocaleNameLength(UINT32 index, UINT32* length) override { return Length(index, true, length); }
    HRESULT GetLocaleName(UINT32 index, WCHAR* buffer, UINT32 size) override { return Copy(index, true, buffer, size); }
    HRESULT GetStringLength(UINT32 index, UINT32* length) override { return Length(index, false, length); }
    HRESULT GetString(UINT32 index, WCHAR* buffer, UINT32 size) override { return Copy(index, false, buffer, size); }

protected:
    bool Implements(REFIID riid) const override { return riid == IID_IUnknown || riid == IID_IDWriteLocalizedStrings; }

private:
    // Lengths count wide characters, as the buffers of the calls do.
    HRESULT Length(UINT32 index, bool locale, UINT32* length) const
    {
        if (!length || index >= m_entries.size())
            return E_INVALIDARG;
        *length = UINT32(Text(index, locale).size());
        return S_OK;
    }
    HRESULT Copy(UINT32 index, bool locale, WCHAR* buffer, UINT32 size) const
    {
        if (!buffer || index >= m_entries.size())
            return E_INVALIDARG;
        const std::wstring text = Text(index, locale);
        if (size < text.size() + 1) {
            if (size > 0)
                buffer[0] = L'\0';
            return E_NOT_SUFFICIENT_BUFFER;
        }
        std::wmemcpy(buffer, text.c_str(), text.size() + 1);
        return S_OK;
    }
    std::wstring Text(UINT32 index, bool locale) const
    {
        return (locale ? m_entries[index].first : m_entries[index].second).toStdWString();
    }

    std::vector<std::pair<QString, QString>> m_entries; // locale name, text
};

class FontFile final : public Object<IDWriteFontFile> {
public:
    explicit FontFile(QString path)
        : m_path(std::move(path))
    {
    }
    HRESULT Analyze(BOOL* isSupportedFontType, DWRITE_FONT_FILE_TYPE* fontFileType, DWRITE_FONT_FACE_TYPE* fontFaceType,
                    UINT32* numberOfFaces) override
    {
        if (!isSupportedFontType || !fontFileType || !numberOfFaces)
            return E_INVALIDARG;
        *isSupportedFontType = FALSE;
        *fontFileType = DWRITE_FONT_FILE_TYPE_UNKNOWN;
        if (fontFaceType)
            *fontFaceType = DWRITE_FONT_FACE_TYPE_UNKNOWN;
        *numberOfFaces = 0;
        const Kind kind = Identify();
        if (kind.faces == 0)
            return S_OK;
        *isSupportedFontType = TRUE;
        *fontFileType = kind.file;
        if (fontFaceType)
            *fontFaceType = kind.face;
        *numberOfFaces = kind.faces;
        return S_OK;
    }

    struct Kind {
        DWRITE_FONT_FILE_TYPE file = DWRITE_FONT_FILE_TYPE_UNKNOWN;
        DWRITE_FONT_FACE_TYPE face = DWRITE_FONT_FACE_TYPE_UNKNOWN;
        UINT32 faces = 0; // 0: not a font DirectWrite reads
    };
    // DirectWrite reads OpenType fonts (TrueType or CFF outlines) and their collections.
    Kind Identify() const
    {
        const FreeTypeFace probe(m_path, 0);
        if (!probe.Face() || !FT_IS_SFNT(probe.Face()))
            return {};
        const char* format = FT_Get_Font_Format(probe.Face());
        Kind kind;
        kind.faces = UINT32(probe.Face()->num_faces);
        if (kind.faces > 1) {
            kind.file = DWRITE_FONT_FILE_TYPE_OPENTYPE_COLLECTION;
            kind.face = DWRITE_FONT_FACE_TYPE_OPENTYPE_COLLECTION;
        } else if (format && std::strcmp(format, "CFF") == 0) {
            kind.file = DWRITE_FONT_FILE_TYPE_CFF;
            kind.face = DWRITE_FONT_FACE_TYPE_CFF;
        } else {
            kind.file = DWRITE_FONT_FILE_TYPE_TRUETYPE;
            kind.face = DWRITE_FONT_FACE_TYPE_TRUETYPE;
        }
        return kind;
    }
    QString Path() const { return m_path; }

protected:
    bool Implements(REFIID riid) const override { return riid == IID_IUnknown || riid == IID_IDWriteFontFile; }

private:
    QString m_path;
};

class FontFace final : public Object<IDWriteFontFace3> {
public:
    FontFace(QString path, UINT32 index, DWRITE_FONT_FACE_TYPE type, DWRITE_FONT_SIMULATIONS simulations)
        : m_path(std::move(path))
        , m_index(index)
        , m_type(type)
        , m_simulations(simulations)
    {
    }
    DWRITE_FONT_FACE_TYPE GetType() override { return m_type; }
    UINT32 GetIndex() override { return m_index; }
    DWRITE_FONT_SIMULATIONS GetSimulations() override { return m_simulations; }
    HRESULT GetInformationalStrings(DWRITE_INFORMATIONAL_STRING_ID id, IDWriteLocalizedStrings** strings,
                                    BOOL* exists) override
    {
        if (!strings || !exists)
            return E_INVALIDARG;
        *strings = nullptr;
        *exists = FALSE;
        const int nameId = NameId(id);
        const FreeTypeFace face(m_path, FT_Long(m_index));
        if (nameId < 0 || !face.Face())
            return S_OK;
        std::vector<std::pair<QString, QString>> entries;
        const FT_UInt count = FT_Get_Sfnt_Name_Count(face.Face());
        for (FT_UInt i = 0; i < count; ++i) {
            FT_SfntName name {};
            if (FT_Get_Sfnt_Name(face.Face(), i, &name) != 0 || name.platform_id != windowsPlatform
                || name.name_id != FT_UShort(nameId))
                continue;
            // Windows-platform names are UTF-16, big-endian.
            QString text;
            for (FT_UInt at = 0; at + 1 < name.string_len; at += 2)
                text.append(QChar(char16_t((name.string[at] << 8) | name.string[at + 1])));
            const QString locale = LocaleName(name.language_id);
            bool seen = false;
            for (const auto& entry : entries)
                seen = seen || entry.first == locale;
            if (!seen)
                entries.emplace_back(locale, text);
        }
        if (entries.empty())
            return S_OK;
        *strings = new LocalizedStrings(std::move(entries));
        *exists = TRUE;
        return S_OK;
    }

protected:
    bool Implements(REFIID riid) const override
    {
        return riid == IID_IUnknown || riid == IID_IDWriteFontFace || riid == IID_IDWriteFontFace3;
    }

private:
    QString m_path;
    UINT32 m_index;
    DWRITE_FONT_FACE_TYPE m_type;
    DWRITE_FONT_SIMULATIONS m_simulations;
};

class Factory final : public Object<IDWriteFactory> {
public:
    HRESULT CreateFontFileReference(const WCHAR* filePath, const FILETIME*, IDWriteFontFile** fontFile) override
    {
        if (!filePath || !fontFile)
            return E_INVALIDARG;
        *fontFile = nullptr;
        const QString native = winapi::PathMap::NativePath(QString::fromWCharArray(filePath));
        if (native.isEmpty() || !QFileInfo(native).isFile())
            return DWRITE_E_FILENOTFOUND;
        *fontFile = new FontFile(native);
        return S_OK;
    }
    HRESULT CreateFontFace(DWRITE_FONT_FACE_TYPE type, UINT32 numberOfFiles, IDWriteFontFile* const* fontFiles,
                           UINT32 faceIndex, DWRITE_FONT_SIMULATIONS simulations, IDWriteFontFace** fontFace) override
    {
        if (!fontFace)
            return E_INVALIDARG;
        *fontFace = nullptr;
        if (numberOfFiles != 1 || !fontFiles || !fontFiles[0])
            return E_INVALIDARG;
        const auto* file = static_cast<const FontFile*>(fontFiles[0]);
        const FontFile::Kind kind = file->Identify();
        if (kind.faces == 0 || kind.face != type)
            return DWRITE_E_FILEFORMAT;
        if (faceIndex >= kind.faces)
            return E_INVALIDARG;
        *fontFace = new FontFace(file->Path(), faceIndex, type, simulations);
        return S_OK;
    }

protected:
    bool Implements(REFIID riid) const override { return riid == IID_IUnknown || riid == IID_IDWriteFactory; }
};

} // namespace

HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE factoryType, REFIID iid, IUnknown** factory)
{
    if (!factory)
        return E_INVALIDARG;
    *factory = nullptr;
    if (factoryType != DWRITE_FACTORY_TYPE_SHARED && factoryType != DWRITE_FACTORY_TYPE_ISOLATED)
        return E_INVALIDARG;
    auto* created = new Factory();
    void* object = nullptr;
    const HRESULT hr = created->QueryInterface(iid, &object);
    created->Release();
    *factory = static_cast<IUnknown*>(object);
    return hr;
}

#endif
