#include "winapi/registry/RegTool.h"

#include "winapi/registry/Registry.h"

#include <string>

namespace winapi::registry {

namespace {

const QString successText = QStringLiteral("The operation completed successfully.\r\n");
const QString syntaxText = QStringLiteral("ERROR: Invalid syntax.\r\nType \"REG DELETE /?\" for usage.\r\n");
const QString missingText
    = QStringLiteral("ERROR: The system was unable to find the specified registry key or value.\r\n");
const QString deniedText = QStringLiteral("ERROR: Access is denied.\r\n");

struct RootName {
    const char* shortName;
    const char* longName;
    HKEY key;
};

// reg takes a root by its short or long name, in any case.
HKEY RootOf(const QString& name)
{
    const RootName roots[] = {
        { "HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE },
        { "HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER },
        { "HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT },
        { "HKU", "HKEY_USERS", HKEY_USERS },
    };
    for (const RootName& root : roots)
        if (name.compare(QLatin1String(root.shortName), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String(root.longName), Qt::CaseInsensitive) == 0)
            return root.key;
    return nullptr;
}

// Deletes the subkeys first: a key is deleted only once it has none.
LSTATUS DeleteTree(HKEY parent, const std::wstring& subKey)
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(parent, subKey.c_str(), 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        return status;
    QStringList children;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256] = {};
        DWORD length = 256;
        status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS) {
            RegCloseKey(key);
            return status;
        }
        children << QString::fromWCharArray(name, qsizetype(length));
    }
    for (const QString& child : children)
        if ((status = DeleteTree(key, child.toStdWString())) != ERROR_SUCCESS) {
            RegCloseKey(key);
            return status;
        }
    RegCloseKey(key);
    return RegDeleteKeyW(parent, subKey.c_str());
}

} // namespace

int RegTool::Run(const QStringList& arguments, QString& output)
{
    const bool deleteForm = arguments.size() == 3
        && arguments.at(0).compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0
        && arguments.at(2).compare(QLatin1String("/f"), Qt::CaseInsensitive) == 0;
    if (!deleteForm) {
        output = syntaxText;
        return 1;
    }
    const QString path = arguments.at(1);
    const qsizetype separator = path.indexOf(QLatin1Char('\\'));
    const HKEY root = RootOf(separator < 0 ? path : path.left(separator));
    const QString subKey = separator < 0 ? QString() : path.mid(separator + 1);
    if (!root) {
        output = QStringLiteral("ERROR: Invalid key name.\r\nType \"REG DELETE /?\" for usage.\r\n");
        return 1;
    }
    // A whole root cannot be deleted.
    if (subKey.isEmpty()) {
        output = deniedText;
        return 1;
    }
    const LSTATUS status = DeleteTree(root, subKey.toStdWString());
    if (status == ERROR_SUCCESS) {
        output = successText;
        return 0;
    }
    output = status == ERROR_FILE_NOT_FOUND ? missingText : deniedText;
    return 1;
}

} // namespace winapi::registry
