#include "builder/services/FontMetadata.h"

#ifdef _WIN32
#include <dwrite_3.h>
#include <windows.h>
#else
#include "winapi/dwrite/DWrite.h"
#endif

#include <QDir>
#include <QLoggingCategory>

#include <string>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcBuilderFonts, "builder.fonts")

// Releases an interface on every path.
template <class T>
struct Interface {
    T* pointer = nullptr;
    ~Interface()
    {
        if (pointer)
            pointer->Release();
    }
    T* operator->() const { return pointer; }
    void** out() { return reinterpret_cast<void**>(&pointer); }
};

} // namespace

QString readFontMetadata(const QString& fontFilePath)
{
    Interface<IDWriteFactory> factory;
    HRESULT hr = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, IID_IDWriteFactory,
                                     reinterpret_cast<IUnknown**>(factory.out()));
    if (FAILED(hr)) {
        qCDebug(lcBuilderFonts) << "Failed to create DirectWrite factory -- error" << hr;
        return {};
    }
    const std::wstring path = QDir::toNativeSeparators(fontFilePath).toStdWString();
    Interface<IDWriteFontFile> file;
    hr = factory->CreateFontFileReference(path.c_str(), nullptr, &file.pointer);
    if (FAILED(hr)) {
        qCDebug(lcBuilderFonts) << "Failed to open font file" << fontFilePath << "-- error" << hr;
        return {};
    }
    BOOL supported = FALSE;
    DWRITE_FONT_FILE_TYPE fileType = DWRITE_FONT_FILE_TYPE_UNKNOWN;
    DWRITE_FONT_FACE_TYPE faceType = DWRITE_FONT_FACE_TYPE_UNKNOWN;
    UINT32 faces = 0;
    hr = file->Analyze(&supported, &fileType, &faceType, &faces);
    if (FAILED(hr) || !supported || faces == 0) {
        qCDebug(lcBuilderFonts) << "Font file is not a supported font type" << fontFilePath;
        return {};
    }
    Interface<IDWriteFontFace> face;
    IDWriteFontFile* files[] = { file.pointer };
    hr = factory->CreateFontFace(faceType, 1, files, 0, DWRITE_FONT_SIMULATIONS_NONE, &face.pointer);
    if (FAILED(hr)) {
        qCDebug(lcBuilderFonts) << "Failed to create font face for" << fontFilePath << "-- error" << hr;
        return {};
    }
    Interface<IDWriteFontFace3> face3;
    hr = face->QueryInterface(IID_IDWriteFontFace3, face3.out());
    if (FAILED(hr)) {
        qCDebug(lcBuilderFonts) << "Failed to query IDWriteFontFace3 for" << fontFilePath << "-- error" << hr;
        return {};
    }
    Interface<IDWriteLocalizedStrings> names;
    BOOL exists = FALSE;
    hr = face3->GetInformationalStrings(DWRITE_INFORMATIONAL_STRING_FULL_NAME, &names.pointer, &exists);
    if (FAILED(hr) || !exists || !names.pointer) {
        qCDebug(lcBuilderFonts) << "Font file has no full name string" << fontFilePath;
        return {};
    }
    UINT32 index = 0;
    BOOL found = FALSE;
    if (FAILED(names->FindLocaleName(L"en-us", &index, &found)) || !found)
        index = 0;
    UINT32 length = 0;
    hr = names->GetStringLength(index, &length);
    if (FAILED(hr)) {
        qCDebug(lcBuilderFonts) << "Failed to read font name length for" << fontFilePath << "-- error" << hr;
        return {};
    }
    std::vector<WCHAR> text(std::size_t(length) + 1, 0);
    hr = names->GetString(index, text.data(), length + 1);
    if (FAILED(hr)) {
        qCDebug(lcBuilderFonts) << "Failed to read font name for" << fontFilePath << "-- error" << hr;
        return {};
    }
    return QString::fromWCharArray(text.data(), qsizetype(length));
}
