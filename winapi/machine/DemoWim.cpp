#include "winapi/machine/DemoWim.h"

#include "winapi/registry/HiveFile.h"
#include "winapi/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <wimlib.h>

namespace winapi {

namespace {

Q_LOGGING_CATEGORY(lcDemoWim, "winapi.machine.demowim")

bool WimlibCall(int result, const char* call)
{
    if (result == 0)
        return true;
    qCWarning(lcDemoWim) << call << "failed:" << wimlib_get_error_string(static_cast<wimlib_error_code>(result));
    return false;
}

// The node of the key below the hive's root, made with its missing parents; 0 when one
// cannot be made. added tells whether one was.
std::size_t MadeKey(HiveFile& hive, const QString& key, bool& added)
{
    std::size_t node = hive.Root();
    for (const QString& name : key.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        std::size_t child = hive.Child(node, name);
        if (!child) {
            child = hive.AddChild(node, name);
            added = true;
        }
        node = child;
        if (!node)
            return 0;
    }
    return node;
}

} // namespace

bool DemoWim::WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

bool DemoWim::WriteHive(const QString& path, const std::vector<HiveText>& values)
{
    if (!WriteFile(path, HiveFile::EmptyHive()))
        return false;
    if (values.empty())
        return true;
    HiveFile hive(path, true);
    if (!hive.IsOpen())
        return false;
    bool added = false;
    for (const HiveText& value : values) {
        const std::size_t node = MadeKey(hive, QString::fromLatin1(value.key), added);
        const QString text = QString::fromUtf8(value.text);
        // Stored as Windows stores a string: UTF-16LE with its terminating NUL.
        QByteArray data(reinterpret_cast<const char*>(text.utf16()), int((text.size() + 1) * 2));
        if (!node || !hive.SetValue(node, { QString::fromLatin1(value.name), REG_SZ, data }))
            return false;
    }
    return hive.Commit();
}

bool DemoWim::AddKeys(const QString& hivePath, const QStringList& keys)
{
    HiveFile hive(hivePath, true);
    if (!hive.IsOpen())
        return false;
    bool added = false;
    for (const QString& key : keys)
        if (!MadeKey(hive, key, added))
            return false;
    return !added || hive.Commit();
}

bool DemoWim::Capture(const QString& tree, const QString& path, const QByteArray& name,
                      const std::vector<Property>& properties, bool bootable)
{
    QDir().mkpath(QFileInfo(path).path());
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    WIMStruct* wim = nullptr;
    if (!WimlibCall(wimlib_create_new_wim(WIMLIB_COMPRESSION_TYPE_XPRESS, &wim), "wimlib_create_new_wim"))
        return false;
    const QByteArray source = QFile::encodeName(tree);
    bool ok = WimlibCall(wimlib_add_image(wim, source.constData(), name.constData(), nullptr, 0), "wimlib_add_image");
    for (const auto& [property, value] : properties)
        ok = ok
            && WimlibCall(wimlib_set_image_property(wim, 1, property, value.constData()), "wimlib_set_image_property");
    if (bootable) {
        wimlib_wim_info info {};
        info.boot_index = 1;
        ok = ok && WimlibCall(wimlib_set_wim_info(wim, &info, WIMLIB_CHANGE_BOOT_INDEX), "wimlib_set_wim_info");
    }
    ok = ok
        && WimlibCall(wimlib_write(wim, QFile::encodeName(part).constData(), WIMLIB_ALL_IMAGES, 0, 0), "wimlib_write");
    wimlib_free(wim);
    // Complete or not there: a later start makes it again.
    ok = ok && QFile::rename(part, path);
    if (!ok)
        QFile::remove(part);
    return ok;
}

} // namespace winapi
