#include "winapi/firmware/BcdStore.h"

#include "winapi/firmware/Utf16.h"
#include "winapi/registry/HiveFile.h"
#include "winapi/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace winapi::firmware {

namespace {

constexpr std::uint32_t kWindowsLoaderType = 0x10200003;
constexpr const char* kDescriptionElement = "12000004";

QByteArray Dword(std::uint32_t value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (8 * i));
    return bytes;
}

bool AddObject(HiveFile& hive, std::size_t objects, const QString& id, std::uint32_t type,
               const QList<QPair<QString, QString>>& elements)
{
    const std::size_t object = hive.AddChild(objects, id);
    const std::size_t description = object ? hive.AddChild(object, QStringLiteral("Description")) : 0;
    if (!description || !hive.SetValue(description, { QStringLiteral("Type"), REG_DWORD, Dword(type) }))
        return false;
    const std::size_t list = hive.AddChild(object, QStringLiteral("Elements"));
    if (!list)
        return false;
    for (const auto& [element, text] : elements) {
        const std::size_t node = hive.AddChild(list, element);
        if (!node || !hive.SetValue(node, { QStringLiteral("Element"), REG_SZ, Utf16(text) }))
            return false;
    }
    return true;
}

} // namespace

bool BcdStore::WriteDefault(const QString& path, const QString& loaderPath, const QString& description)
{
    QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    HiveFile hive(path, true);
    if (!hive.IsOpen())
        return false;
    const std::size_t objects = hive.AddChild(hive.Root(), QStringLiteral("Objects"));
    const QString loader = QUuid::createUuid().toString(QUuid::WithBraces);
    return objects
        && AddObject(hive, objects, QString::fromLatin1(BootManagerId), BcdStore::BootManagerType,
                     { { QString::fromLatin1(DefaultObjectElement), loader } })
        && AddObject(hive, objects, loader, kWindowsLoaderType,
                     { { QString::fromLatin1(ApplicationPathElement), loaderPath },
                       { QString::fromLatin1(kDescriptionElement), description } })
        && hive.Commit();
}

} // namespace winapi::firmware
