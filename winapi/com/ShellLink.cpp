#include "winapi/com/ShlObj.h"

#ifndef _WIN32

#include "winapi/machine/PathMap.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <string>

const CLSID CLSID_ShellLink = { 0x00021401, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };
const IID IID_IShellLinkW = { 0x000214F9, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };
const IID IID_IPersistFile = { 0x0000010B, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };

namespace winapi::com {

namespace {

// The shell link binary format: a 76-byte header naming the class, then the link
// information (where the target lies) and counted UTF-16 strings.
constexpr std::uint32_t HeaderSize = 0x4C;
constexpr std::uint32_t HasLinkInfo = 0x02;
constexpr std::uint32_t HasName = 0x04;
constexpr std::uint32_t HasWorkingDir = 0x10;
constexpr std::uint32_t HasArguments = 0x20;
constexpr std::uint32_t HasIconLocation = 0x40;
constexpr std::uint32_t IsUnicode = 0x80;
constexpr std::uint32_t VolumeIdAndLocalBasePath = 0x01;
// With the offsets of the UTF-16 copies of the paths.
constexpr std::uint32_t LinkInfoHeaderSize = 0x24;
constexpr std::uint32_t DriveFixed = 3;
constexpr int ShowNormal = 1;
constexpr HRESULT PathNotFound = static_cast<HRESULT>(0x80070003);
constexpr HRESULT BufferTooSmall = static_cast<HRESULT>(0x8007007A);
constexpr std::size_t MaxCountedString = 0xFFFF;

void put16(QByteArray& out, std::uint16_t value)
{
    out.append(static_cast<char>(value & 0xFF)).append(static_cast<char>(value >> 8));
}

void put32(QByteArray& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

void putGuid(QByteArray& out, const GUID& guid)
{
    put32(out, guid.Data1);
    put16(out, guid.Data2);
    put16(out, guid.Data3);
    out.append(reinterpret_cast<const char*>(guid.Data4), 8);
}

void putUtf16(QByteArray& out, const std::wstring& text, bool terminated)
{
    for (const char16_t unit : QString::fromStdWString(text).toStdU16String())
        put16(out, unit);
    if (terminated)
        put16(out, 0);
}

// The ANSI copy of a path: what this code page cannot hold becomes '?', as Windows does.
QByteArray ansi(const std::wstring& text)
{
    QByteArray bytes;
    for (const wchar_t c : text)
        bytes.append(c > 0 && c < 0x80 ? static_cast<char>(c) : '?');
    return bytes.append('\0');
}

QByteArray linkInfo(const std::wstring& target)
{
    QByteArray volume;
    put32(volume, 0x11); // size: four fields and an empty label
    put32(volume, DriveFixed);
    put32(volume, 0); // serial number
    put32(volume, 0x10);
    volume.append('\0');

    const QByteArray basePath = ansi(target);
    const QByteArray suffix(1, '\0');
    QByteArray baseUnicode;
    putUtf16(baseUnicode, target, true);
    QByteArray suffixUnicode;
    put16(suffixUnicode, 0);

    const std::uint32_t volumeOffset = LinkInfoHeaderSize;
    const std::uint32_t baseOffset = volumeOffset + static_cast<std::uint32_t>(volume.size());
    const std::uint32_t suffixOffset = baseOffset + static_cast<std::uint32_t>(basePath.size());
    const std::uint32_t baseUnicodeOffset = suffixOffset + static_cast<std::uint32_t>(suffix.size());
    const std::uint32_t suffixUnicodeOffset = baseUnicodeOffset + static_cast<std::uint32_t>(baseUnicode.size());
    const std::uint32_t size = suffixUnicodeOffset + static_cast<std::uint32_t>(suffixUnicode.size());

    QByteArray out;
    put32(out, size);
    put32(out, LinkInfoHeaderSize);
    put32(out, VolumeIdAndLocalBasePath);
    put32(out, volumeOffset);
    put32(out, baseOffset);
    put32(out, 0); // no network location
    put32(out, suffixOffset);
    put32(out, baseUnicodeOffset);
    put32(out, suffixUnicodeOffset);
    return out + volume + basePath + suffix + baseUnicode + suffixUnicode;
}

void putCounted(QByteArray& out, const std::wstring& text)
{
    const std::u16string units = QString::fromStdWString(text).toStdU16String();
    put16(out, static_cast<std::uint16_t>(units.size()));
    for (const char16_t unit : units)
        put16(out, unit);
}

HRESULT copyOut(const std::wstring& text, LPWSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return E_INVALIDARG;
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::wmemcpy(buffer, text.data(), count);
    buffer[count] = L'\0';
    return count == text.size() ? S_OK : BufferTooSmall;
}

HRESULT copyIn(LPCWSTR text, std::wstring& field)
{
    if (!text)
        return E_INVALIDARG;
    std::wstring value(text);
    if (value.size() > MaxCountedString)
        return E_INVALIDARG;
    field = std::move(value);
    return S_OK;
}

class ShellLink final : public IShellLinkW, public IPersistFile {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IShellLinkW)
            *object = static_cast<IShellLinkW*>(this);
        else if (riid == IID_IPersistFile)
            *object = static_cast<IPersistFile*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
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

    HRESULT GetPath(LPWSTR file, int size, WIN32_FIND_DATAW*, DWORD) override
    {
        const HRESULT hr = copyOut(m_target, file, size);
        return SUCCEEDED(hr) && m_target.empty() ? S_FALSE : hr;
    }
    // Item lists are the shell namespace's, which this stand-in has not.
    HRESULT GetIDList(PIDLIST_ABSOLUTE* list) override
    {
        if (list)
            *list = nullptr;
        return E_NOTIMPL;
    }
    HRESULT SetIDList(PCIDLIST_ABSOLUTE) override { return E_NOTIMPL; }
    HRESULT GetDescription(LPWSTR name, int size) override { return copyOut(m_description, name, size); }
    HRESULT SetDescription(LPCWSTR name) override { return changed(copyIn(name, m_description)); }
    HRESULT GetWorkingDirectory(LPWSTR dir, int size) override { return copyOut(m_workingDirectory, dir, size); }
    HRESULT SetWorkingDirectory(LPCWSTR dir) override { return changed(copyIn(dir, m_workingDirectory)); }
    HRESULT GetArguments(LPWSTR args, int size) override { return copyOut(m_arguments, args, size); }
    HRESULT SetArguments(LPCWSTR args) override { return changed(copyIn(args, m_arguments)); }
    HRESULT GetHotkey(WORD* hotkey) override
    {
        if (!hotkey)
            return E_POINTER;
        *hotkey = m_hotkey;
        return S_OK;
    }
    HRESULT SetHotkey(WORD hotkey) override
    {
        m_hotkey = hotkey;
        m_dirty = true;
        return S_OK;
    }
    HRESULT GetShowCmd(int* showCmd) override
    {
        if (!showCmd)
            return E_POINTER;
        *showCmd = m_showCmd;
        return S_OK;
    }
    HRESULT SetShowCmd(int showCmd) override
    {
        m_showCmd = showCmd;
        m_dirty = true;
        return S_OK;
    }
    HRESULT GetIconLocation(LPWSTR iconPath, int size, int* icon) override
    {
        if (!icon)
            return E_POINTER;
        *icon = m_iconIndex;
        return copyOut(m_iconPath, iconPath, size);
    }
    HRESULT SetIconLocation(LPCWSTR iconPath, int icon) override
    {
        m_iconIndex = icon;
        return changed(copyIn(iconPath, m_iconPath));
    }
    HRESULT SetRelativePath(LPCWSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT Resolve(HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT SetPath(LPCWSTR file) override
    {
        if (!file || !*file)
            return E_INVALIDARG;
        return changed(copyIn(file, m_target));
    }

    HRESULT GetClassID(CLSID* clsid) override
    {
        if (!clsid)
            return E_POINTER;
        *clsid = CLSID_ShellLink;
        return S_OK;
    }
    HRESULT IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
    HRESULT Load(LPCOLESTR, DWORD) override { return E_NOTIMPL; }
    HRESULT Save(LPCOLESTR fileName, BOOL remember) override
    {
        if (!fileName || !*fileName)
            return E_INVALIDARG;
        // Without a target there is nothing a shortcut could start.
        if (m_target.empty())
            return E_FAIL;
        const QString path = PathMap::NativePath(QString::fromWCharArray(fileName));
        if (path.isEmpty() || !QFileInfo(path).absoluteDir().exists())
            return PathNotFound;
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(serialised()) < 0 || !file.commit())
            return E_ACCESSDENIED;
        if (remember) {
            m_dirty = false;
            m_currentFile = QString::fromWCharArray(fileName).toStdWString();
        }
        return S_OK;
    }
    HRESULT SaveCompleted(LPCOLESTR) override { return S_OK; }
    HRESULT GetCurFile(LPOLESTR* fileName) override
    {
        if (!fileName)
            return E_POINTER;
        *fileName = nullptr;
        // Callers free the name with CoTaskMemFree, which this stand-in does not offer.
        return E_NOTIMPL;
    }

private:
    HRESULT changed(HRESULT hr)
    {
        if (SUCCEEDED(hr))
            m_dirty = true;
        return hr;
    }

    QByteArray serialised() const
    {
        std::uint32_t flags = HasLinkInfo | IsUnicode;
        if (!m_description.empty())
            flags |= HasName;
        if (!m_workingDirectory.empty())
            flags |= HasWorkingDir;
        if (!m_arguments.empty())
            flags |= HasArguments;
        if (!m_iconPath.empty())
            flags |= HasIconLocation;

        QByteArray out;
        put32(out, HeaderSize);
        putGuid(out, CLSID_ShellLink);
        put32(out, flags);
        put32(out, 0);                    // file attributes
        out.append(QByteArray(24, '\0')); // creation, access and write times
        put32(out, 0);                    // file size
        put32(out, static_cast<std::uint32_t>(m_iconIndex));
        put32(out, static_cast<std::uint32_t>(m_showCmd));
        put16(out, m_hotkey);
        out.append(QByteArray(10, '\0'));
        out += linkInfo(m_target);
        if (flags & HasName)
            putCounted(out, m_description);
        if (flags & HasWorkingDir)
            putCounted(out, m_workingDirectory);
        if (flags & HasArguments)
            putCounted(out, m_arguments);
        if (flags & HasIconLocation)
            putCounted(out, m_iconPath);
        put32(out, 0); // terminal block
        return out;
    }

    std::atomic<ULONG> m_references { 1 };
    std::wstring m_target;
    std::wstring m_description;
    std::wstring m_workingDirectory;
    std::wstring m_arguments;
    std::wstring m_iconPath;
    std::wstring m_currentFile;
    int m_iconIndex = 0;
    int m_showCmd = ShowNormal;
    WORD m_hotkey = 0;
    bool m_dirty = false;
};

} // namespace

IUnknown* CreateShellLink()
{
    return static_cast<IShellLinkW*>(new ShellLink);
}

} // namespace winapi::com

#endif
