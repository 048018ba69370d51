#include "winapi/registry/Registry.h"

#ifndef _WIN32

#include "winapi/base/Errors.h"
#include "winapi/base/FromWide.h"
#include "winapi/base/HandleTable.h"
#include "winapi/machine/Machine.h"
#include "winapi/machine/PathMap.h"
#include "winapi/registry/HiveFile.h"
#include "winapi/security/Security.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtEndian>

#include <cstring>
#include <cwchar>
#include <map>
#include <optional>
#include <memory>
#include <mutex>

namespace {

using winapi::HiveFile;

// Hive ops reopen the file each time; one lock keeps two threads from writing
// the same file at once.
std::mutex registryLock;

const QStringList winPeKey { QStringLiteral("Microsoft"), QStringLiteral("Windows NT"),
                             QStringLiteral("CurrentVersion"), QStringLiteral("WinPE") };

enum class Root { LocalMachine, CurrentUser, ClassesRoot, Users };

class RegistryKey : public winapi::HandleObject {
public:
    RegistryKey(Root root, QStringList path, REGSAM access)
        : root(root)
        , path(std::move(path))
        , access(access)
    {
    }
    Root root;
    QStringList path;
    REGSAM access;
};

struct Location {
    QString hive; // file name under registry/; empty for the HKLM pseudo-root
    QStringList inHive;
};

std::optional<RegistryKey> Resolve(HKEY key)
{
    const auto value = reinterpret_cast<ULONG_PTR>(key);
    switch (value) {
    case 0x80000000u:
        return RegistryKey(Root::ClassesRoot, {}, KEY_ALL_ACCESS);
    case 0x80000001u:
        return RegistryKey(Root::CurrentUser, {}, KEY_ALL_ACCESS);
    case 0x80000002u:
        return RegistryKey(Root::LocalMachine, {}, KEY_ALL_ACCESS);
    case 0x80000003u:
        return RegistryKey(Root::Users, {}, KEY_ALL_ACCESS);
    default:
        break;
    }
    auto object = winapi::HandleTable::Get<RegistryKey>(key);
    if (!object)
        return std::nullopt;
    return *object;
}

// Hive files loaded with RegLoadKeyW, by machine, root and upper-case key name.
std::mutex loadedHivesLock;
std::map<QString, QString> loadedHives;

QString LoadedHiveKey(Root root, const QString& name)
{
    return winapi::Machine::Current()->Root() + QLatin1Char('|') + QString::number(int(root)) + QLatin1Char('|')
        + name.toUpper();
}

std::optional<QString> LoadedHive(Root root, const QString& name)
{
    std::lock_guard<std::mutex> guard(loadedHivesLock);
    const auto found = loadedHives.find(LoadedHiveKey(root, name));
    if (found == loadedHives.end())
        return std::nullopt;
    return found->second;
}

// The live SYSTEM hive's CurrentControlSet is the set that Select\Current names.
QStringList WithControlSet(const QStringList& inSystem)
{
    if (inSystem.isEmpty() || inSystem.first().compare(QLatin1String("CurrentControlSet"), Qt::CaseInsensitive) != 0)
        return inSystem;
    HiveFile hive(QDir(winapi::Machine::Current()->RegistryFolder()).filePath(QStringLiteral("SYSTEM")), false);
    std::uint32_t current = 1;
    if (hive.IsOpen()) {
        const auto value = hive.GetValue(hive.Find({ QStringLiteral("Select") }), QStringLiteral("Current"));
        if (value && value->type == REG_DWORD && value->data.size() == 4)
            current = qFromLittleEndian<std::uint32_t>(value->data.constData());
    }
    QStringList mapped = inSystem;
    mapped[0] = QStringLiteral("ControlSet%1").arg(current, 3, 10, QLatin1Char('0'));
    return mapped;
}

std::optional<Location> Locate(Root root, const QStringList& path)
{
    if ((root == Root::LocalMachine || root == Root::Users) && !path.isEmpty())
        if (auto file = LoadedHive(root, path.first()))
            return Location { *file, path.mid(1) };
    switch (root) {
    case Root::LocalMachine:
        if (path.isEmpty())
            return Location {};
        if (path.first().compare(QLatin1String("SOFTWARE"), Qt::CaseInsensitive) == 0)
            return Location { QStringLiteral("SOFTWARE"), path.mid(1) };
        if (path.first().compare(QLatin1String("SYSTEM"), Qt::CaseInsensitive) == 0)
            return Location { QStringLiteral("SYSTEM"), WithControlSet(path.mid(1)) };
        return std::nullopt;
    case Root::CurrentUser:
        return Location { QStringLiteral("NTUSER.DAT"), path };
    case Root::ClassesRoot:
        return Location { QStringLiteral("SOFTWARE"), QStringList { QStringLiteral("Classes") } + path };
    case Root::Users:
        if (path.isEmpty())
            return Location {};
        return std::nullopt;
    }
    return std::nullopt;
}

QStringList SplitKeyPath(const QString& subKey)
{
    return subKey.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// The machine description decides whether this is Windows PE; the detection key in
// the SOFTWARE hive follows it.
void SyncWinPeKey(HiveFile& hive)
{
    const bool winPe = winapi::Machine::Current()->IsWinPE();
    const std::size_t existing = hive.Find(winPeKey);
    if (winPe && !existing) {
        std::size_t node = hive.Root();
        for (const QString& name : winPeKey) {
            std::size_t child = hive.Child(node, name);
            node = child ? child : hive.AddChild(node, name);
        }
        hive.Commit();
    } else if (!winPe && existing) {
        hive.DeleteNode(existing);
        hive.Commit();
    }
}

std::unique_ptr<HiveFile> OpenHive(const QString& name)
{
    auto hive = std::make_unique<HiveFile>(QDir(winapi::Machine::Current()->RegistryFolder()).filePath(name), true);
    if (!hive->IsOpen())
        return nullptr;
    if (name == QLatin1String("SOFTWARE"))
        SyncWinPeKey(*hive);
    return hive;
}

QString FromNarrow(LPCSTR text)
{
    return text ? QString::fromLocal8Bit(text) : QString();
}

bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

QByteArray ToUtf16Le(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        char pair[2];
        qToLittleEndian<std::uint16_t>(c.unicode(), pair);
        bytes.append(pair, 2);
    }
    return bytes;
}

QString FromUtf16Le(const QByteArray& bytes)
{
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(qFromLittleEndian<std::uint16_t>(bytes.constData() + i)));
    return text;
}

LSTATUS OpenKey(HKEY key, const QString& subKey, REGSAM access, PHKEY result, bool create, LPDWORD disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    auto parent = Resolve(key);
    if (!parent)
        return ERROR_INVALID_HANDLE;
    const QStringList path = parent->path + SplitKeyPath(subKey);
    auto location = Locate(parent->root, path);
    if (!location)
        return create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;

    std::lock_guard<std::mutex> guard(registryLock);
    DWORD outcome = REG_OPENED_EXISTING_KEY;
    if (!location->hive.isEmpty()) {
        auto hive = OpenHive(location->hive);
        if (!hive)
            return ERROR_REGISTRY_IO_FAILED;
        std::size_t node = hive->Root();
        for (const QString& name : location->inHive) {
            std::size_t child = hive->Child(node, name);
            if (!child) {
                if (!create)
                    return ERROR_FILE_NOT_FOUND;
                child = hive->AddChild(node, name);
                if (!child)
                    return ERROR_REGISTRY_IO_FAILED;
                outcome = REG_CREATED_NEW_KEY;
            }
            node = child;
        }
        if (outcome == REG_CREATED_NEW_KEY && !hive->Commit())
            return ERROR_REGISTRY_IO_FAILED;
    }
    if (disposition)
        *disposition = outcome;
    *result
        = reinterpret_cast<HKEY>(winapi::HandleTable::Add(std::make_shared<RegistryKey>(parent->root, path, access)));
    return ERROR_SUCCESS;
}

// Runs op on the key's node with the hive open; the hive is committed when op says so.
template <class Op>
LSTATUS WithNode(HKEY key, REGSAM needed, Op op)
{
    auto resolved = Resolve(key);
    if (!resolved)
        return ERROR_INVALID_HANDLE;
    if ((resolved->access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    auto location = Locate(resolved->root, resolved->path);
    if (!location)
        return ERROR_FILE_NOT_FOUND;
    if (location->hive.isEmpty())
        return ERROR_ACCESS_DENIED;
    std::lock_guard<std::mutex> guard(registryLock);
    auto hive = OpenHive(location->hive);
    if (!hive)
        return ERROR_REGISTRY_IO_FAILED;
    const std::size_t node = hive->Find(location->inHive);
    if (!node)
        return ERROR_KEY_DELETED;
    bool changed = false;
    const LSTATUS status = op(*hive, node, changed);
    if (status == ERROR_SUCCESS && changed && !hive->Commit())
        return ERROR_REGISTRY_IO_FAILED;
    return status;
}

// A failure a test asks for: registry/faults.json of the machine, as
// {"RegSetValueExW": {"valueName": "Start", "error": 1021}}, fails every write of a value so
// named (in any case) with that error.
std::optional<LSTATUS> InjectedSetValueFault(const QString& name)
{
    const QByteArray faults = winapi::Machine::ReadOwnFile(
        QDir(winapi::Machine::Current()->RegistryFolder()).filePath(QStringLiteral("faults.json")));
    const QJsonObject fault
        = QJsonDocument::fromJson(faults.left(64 * 1024)).object().value(QLatin1String("RegSetValueExW")).toObject();
    if (fault.isEmpty() || fault.value(QLatin1String("valueName")).toString().compare(name, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return LSTATUS(fault.value(QLatin1String("error")).toInteger(ERROR_REGISTRY_IO_FAILED));
}

LSTATUS SetValue(HKEY key, const QString& name, DWORD type, QByteArray data)
{
    if (const auto fault = InjectedSetValueFault(name))
        return *fault;
    return WithNode(key, KEY_SET_VALUE, [&](HiveFile& hive, std::size_t node, bool& changed) -> LSTATUS {
        if (!hive.SetValue(node, HiveFile::Value { name, type, data }))
            return ERROR_REGISTRY_IO_FAILED;
        changed = true;
        return ERROR_SUCCESS;
    });
}

// Copies data out as Windows does: size only when data is null, ERROR_MORE_DATA with
// the size needed when the buffer is too small.
LSTATUS HandBack(const QByteArray& bytes, DWORD storedType, LPDWORD type, LPBYTE data, LPDWORD size)
{
    if (type)
        *type = storedType;
    if (!size)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    const DWORD available = *size;
    *size = static_cast<DWORD>(bytes.size());
    if (!data)
        return ERROR_SUCCESS;
    if (available < static_cast<DWORD>(bytes.size()))
        return ERROR_MORE_DATA;
    std::memcpy(data, bytes.constData(), std::size_t(bytes.size()));
    return ERROR_SUCCESS;
}

LSTATUS QueryValue(HKEY key, const QString& name, LPDWORD type, LPBYTE data, LPDWORD size, bool wide)
{
    return WithNode(key, KEY_QUERY_VALUE, [&](HiveFile& hive, std::size_t node, bool&) -> LSTATUS {
        auto value = hive.GetValue(node, name);
        if (!value)
            return ERROR_FILE_NOT_FOUND;
        QByteArray bytes = value->data;
        if (IsStringType(value->type)) {
            const QString text = FromUtf16Le(bytes);
            if (wide) {
                std::wstring wideText = text.toStdWString();
                bytes = QByteArray(reinterpret_cast<const char*>(wideText.data()),
                                   qsizetype(wideText.size() * sizeof(wchar_t)));
            } else {
                bytes = text.toLocal8Bit();
            }
        }
        return HandBack(bytes, value->type, type, data, size);
    });
}

QByteArray StoredForm(DWORD type, const BYTE* data, DWORD size, bool wide)
{
    if (!data)
        return {};
    if (!IsStringType(type))
        return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = wide
        ? QString::fromWCharArray(reinterpret_cast<const wchar_t*>(data), qsizetype(size / sizeof(wchar_t)))
        : QString::fromLocal8Bit(reinterpret_cast<const char*>(data), qsizetype(size));
    return ToUtf16Le(text);
}

LSTATUS DeleteValue(HKEY key, const QString& name)
{
    return WithNode(key, KEY_SET_VALUE, [&](HiveFile& hive, std::size_t node, bool& changed) -> LSTATUS {
        if (!hive.GetValue(node, name))
            return ERROR_FILE_NOT_FOUND;
        if (!hive.DeleteValue(node, name))
            return ERROR_REGISTRY_IO_FAILED;
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS DeleteKey(HKEY key, const QString& subKey)
{
    const QStringList relative = SplitKeyPath(subKey);
    if (relative.isEmpty())
        return ERROR_ACCESS_DENIED;
    // The parent is opened first, so that a path below a predefined root (where no hive
    // node is) reaches the hive that holds the key.
    if (relative.size() > 1) {
        HKEY parent = nullptr;
        const LSTATUS opened
            = RegOpenKeyExW(key, relative.mid(0, relative.size() - 1).join(QLatin1Char('\\')).toStdWString().c_str(), 0,
                            KEY_READ, &parent);
        if (opened != ERROR_SUCCESS)
            return opened;
        const LSTATUS deleted = DeleteKey(parent, relative.last());
        RegCloseKey(parent);
        return deleted;
    }
    return WithNode(key, 0, [&](HiveFile& hive, std::size_t node, bool& changed) -> LSTATUS {
        const std::size_t target = hive.Child(node, relative.first());
        if (!target)
            return ERROR_FILE_NOT_FOUND;
        if (!hive.ChildNames(target).isEmpty())
            return ERROR_ACCESS_DENIED;
        if (!hive.DeleteNode(target))
            return ERROR_REGISTRY_IO_FAILED;
        changed = true;
        return ERROR_SUCCESS;
    });
}

// One key's values and subkeys, read whole so a copy can go into the same hive.
struct KeyTree {
    QString name;
    std::vector<HiveFile::Value> values;
    std::vector<KeyTree> children;
};

KeyTree ReadTree(const HiveFile& hive, std::size_t node, const QString& name)
{
    KeyTree tree { name, hive.Values(node), {} };
    for (const QString& child : hive.ChildNames(node))
        tree.children.push_back(ReadTree(hive, hive.Child(node, child), child));
    return tree;
}

bool WriteTree(HiveFile& hive, std::size_t node, const KeyTree& tree)
{
    for (const HiveFile::Value& value : tree.values)
        if (!hive.SetValue(node, value))
            return false;
    for (const KeyTree& child : tree.children) {
        std::size_t target = hive.Child(node, child.name);
        if (!target)
            target = hive.AddChild(node, child.name);
        if (!target || !WriteTree(hive, target, child))
            return false;
    }
    return true;
}

bool HoldsHivePrivileges()
{
    return winapi::IsPrivilegeEnabled(QStringLiteral("SeRestorePrivilege"))
        && winapi::IsPrivilegeEnabled(QStringLiteral("SeBackupPrivilege"));
}

// A key name directly under HKEY_LOCAL_MACHINE or HKEY_USERS, where hives can be loaded.
std::optional<std::pair<Root, QString>> HiveMountPoint(HKEY key, LPCWSTR subKey)
{
    const auto value = reinterpret_cast<ULONG_PTR>(key);
    if (value != 0x80000002u && value != 0x80000003u)
        return std::nullopt;
    const QStringList parts = SplitKeyPath(FromWide(subKey));
    if (parts.size() != 1)
        return std::nullopt;
    return std::make_pair(value == 0x80000002u ? Root::LocalMachine : Root::Users, parts.first());
}

} // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result)
{
    return OpenKey(key, FromWide(subKey), access, result, false, nullptr);
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result)
{
    return OpenKey(key, FromNarrow(subKey), access, result, false, nullptr);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition)
{
    return OpenKey(key, FromWide(subKey), access, result, true, disposition);
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition)
{
    return OpenKey(key, FromNarrow(subKey), access, result, true, disposition);
}

LSTATUS RegCloseKey(HKEY key)
{
    if (!winapi::HandleTable::Get<RegistryKey>(key))
        return Resolve(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    winapi::HandleTable::Remove(key);
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    return SetValue(key, FromWide(valueName), type, StoredForm(type, data, size, true));
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    return SetValue(key, FromNarrow(valueName), type, StoredForm(type, data, size, false));
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
    return QueryValue(key, FromWide(valueName), type, data, size, true);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
    return QueryValue(key, FromNarrow(valueName), type, data, size, false);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName)
{
    return DeleteValue(key, FromWide(valueName));
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    return DeleteValue(key, FromNarrow(valueName));
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    return DeleteKey(key, FromWide(subKey));
}

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    return DeleteKey(key, FromNarrow(subKey));
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPWSTR, LPDWORD,
                      FILETIME* lastWrite)
{
    if (!name || !nameLength)
        return ERROR_INVALID_PARAMETER;
    return WithNode(key, KEY_ENUMERATE_SUB_KEYS, [&](HiveFile& hive, std::size_t node, bool&) -> LSTATUS {
        const QStringList names = hive.ChildNames(node);
        if (index >= DWORD(names.size()))
            return ERROR_NO_MORE_ITEMS;
        const std::wstring text = names.at(qsizetype(index)).toStdWString();
        if (*nameLength <= text.size())
            return ERROR_MORE_DATA;
        std::wmemcpy(name, text.c_str(), text.size() + 1);
        *nameLength = static_cast<DWORD>(text.size());
        if (lastWrite)
            *lastWrite = FILETIME {};
        return ERROR_SUCCESS;
    });
}

LSTATUS RegLoadKeyW(HKEY key, LPCWSTR subKey, LPCWSTR file)
{
    if (!HoldsHivePrivileges())
        return ERROR_PRIVILEGE_NOT_HELD;
    if (!Resolve(key))
        return ERROR_INVALID_HANDLE;
    const auto mountPoint = HiveMountPoint(key, subKey);
    if (!mountPoint || !file)
        return ERROR_INVALID_PARAMETER;
    const QString path = winapi::PathMap::NativePath(FromWide(file));
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return ERROR_FILE_NOT_FOUND;
    {
        // Opened read-only so a file that is no hive is refused, not replaced.
        std::lock_guard<std::mutex> guard(registryLock);
        if (!HiveFile(path, false).IsOpen())
            return ERROR_REGISTRY_CORRUPT;
    }
    if (Locate(mountPoint->first, { mountPoint->second }))
        return ERROR_ALREADY_EXISTS;
    std::lock_guard<std::mutex> guard(loadedHivesLock);
    loadedHives[LoadedHiveKey(mountPoint->first, mountPoint->second)] = QFileInfo(path).absoluteFilePath();
    return ERROR_SUCCESS;
}

LSTATUS RegUnLoadKeyW(HKEY key, LPCWSTR subKey)
{
    if (!HoldsHivePrivileges())
        return ERROR_PRIVILEGE_NOT_HELD;
    if (!Resolve(key))
        return ERROR_INVALID_HANDLE;
    const auto mountPoint = HiveMountPoint(key, subKey);
    if (!mountPoint)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(loadedHivesLock);
    if (loadedHives.erase(LoadedHiveKey(mountPoint->first, mountPoint->second)) == 0)
        return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

LSTATUS RegCopyTreeW(HKEY source, LPCWSTR subKey, HKEY destination)
{
    HKEY from = source;
    if (subKey && *subKey) {
        const LSTATUS opened = RegOpenKeyExW(source, subKey, 0, KEY_READ, &from);
        if (opened != ERROR_SUCCESS)
            return opened;
    }
    KeyTree tree;
    LSTATUS status = WithNode(from, KEY_READ, [&](HiveFile& hive, std::size_t node, bool&) -> LSTATUS {
        tree = ReadTree(hive, node, QString());
        return ERROR_SUCCESS;
    });
    if (from != source)
        RegCloseKey(from);
    if (status != ERROR_SUCCESS)
        return status;
    return WithNode(destination, KEY_WRITE, [&](HiveFile& hive, std::size_t node, bool& changed) -> LSTATUS {
        changed = true;
        return WriteTree(hive, node, tree) ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
    });
}

#endif
