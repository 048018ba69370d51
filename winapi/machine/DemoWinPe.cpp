#include "winapi/machine/DemoWinPe.h"

#include "winapi/registry/HiveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTemporaryDir>

#include <wimlib.h>

namespace winapi {

namespace {

Q_LOGGING_CATEGORY(lcDemoWinPe, "winapi.machine.demowinpe")

bool WriteText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

// An empty hive, as Windows keeps one for a hive that has no keys yet.
bool WriteEmptyHive(const QString& path)
{
    return WriteText(path, HiveFile::EmptyHive());
}

// Makes the keys of the paths below the hive's root that it lacks; the file is written
// only when one was missing.
bool AddKeys(const QString& hivePath, const QStringList& keys)
{
    HiveFile hive(hivePath, true);
    if (!hive.IsOpen())
        return false;
    bool added = false;
    for (const QString& key : keys) {
        std::size_t node = hive.Root();
        for (const QString& name : key.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
            std::size_t child = hive.Child(node, name);
            if (!child) {
                child = hive.AddChild(node, name);
                added = true;
            }
            node = child;
            if (!node)
                return false;
        }
    }
    return !added || hive.Commit();
}

bool Wimlib(int result, const char* call)
{
    if (result == 0)
        return true;
    qCWarning(lcDemoWinPe) << call << "failed:" << wimlib_get_error_string(static_cast<wimlib_error_code>(result));
    return false;
}

} // namespace

const char* const DemoWinPe::AddOnFolder = "drives/C/Program Files (x86)/Windows Kits/10/Assessment and Deployment "
                                           "Kit/Windows Preinstallation Environment";
const char* const DemoWinPe::CertificateStoresKey = "Microsoft\\SystemCertificates";

bool DemoWinPe::WriteImage(const QString& path, const QString& architecture)
{
    QTemporaryDir tree;
    if (!tree.isValid())
        return false;
    const QDir root(tree.path());
    const bool written = WriteEmptyHive(root.filePath(QStringLiteral("Windows/System32/config/SOFTWARE")))
        && WriteEmptyHive(root.filePath(QStringLiteral("Windows/System32/config/SYSTEM")))
        && WriteText(root.filePath(QStringLiteral("Windows/System32/winpeshl.ini")),
                     "[LaunchApps]\r\n%SYSTEMROOT%\\System32\\cmd.exe\r\n")
        && WriteText(root.filePath(QStringLiteral("Windows/System32/startnet.cmd")), "wpeinit\r\n")
        && root.mkpath(QStringLiteral("Windows/INF")) && root.mkpath(QStringLiteral("Windows/Fonts"));
    if (!written)
        return false;

    QDir().mkpath(QFileInfo(path).path());
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    WIMStruct* wim = nullptr;
    if (!Wimlib(wimlib_create_new_wim(WIMLIB_COMPRESSION_TYPE_XPRESS, &wim), "wimlib_create_new_wim"))
        return false;
    const QByteArray source = QFile::encodeName(tree.path());
    const QByteArray name
        = QStringLiteral("Microsoft Windows PE (%1)")
              .arg(architecture == QLatin1String("12") ? QStringLiteral("arm64") : QStringLiteral("amd64"))
              .toUtf8();
    const QByteArray arch = architecture.toLatin1();
    wimlib_wim_info info {};
    info.boot_index = 1;
    bool ok = Wimlib(wimlib_add_image(wim, source.constData(), name.constData(), nullptr, 0), "wimlib_add_image")
        && Wimlib(wimlib_set_image_property(wim, 1, "WINDOWS/ARCH", arch.constData()), "wimlib_set_image_property")
        && Wimlib(wimlib_set_image_property(wim, 1, "WINDOWS/VERSION/MAJOR", "10"), "wimlib_set_image_property")
        && Wimlib(wimlib_set_image_property(wim, 1, "WINDOWS/VERSION/MINOR", "0"), "wimlib_set_image_property")
        && Wimlib(wimlib_set_image_property(wim, 1, "WINDOWS/VERSION/BUILD", "26100"), "wimlib_set_image_property")
        && Wimlib(wimlib_set_wim_info(wim, &info, WIMLIB_CHANGE_BOOT_INDEX), "wimlib_set_wim_info")
        && Wimlib(wimlib_write(wim, QFile::encodeName(part).constData(), WIMLIB_ALL_IMAGES, 0, 0), "wimlib_write");
    wimlib_free(wim);
    // Complete or not there: a later start makes it again.
    ok = ok && QFile::rename(part, path);
    if (!ok)
        QFile::remove(part);
    return ok;
}

bool DemoWinPe::Install(const QString& machineRoot)
{
    const QDir machine(machineRoot);
    bool ok = true;
    const QString addOn = machine.filePath(QLatin1String(AddOnFolder)) + QStringLiteral("/amd64");
    const QString image = addOn + QStringLiteral("/en-us/winpe.wim");
    if (!QFileInfo::exists(image)) {
        ok = WriteImage(image, QStringLiteral("9")) && ok;
        ok = QDir().mkpath(addOn + QStringLiteral("/Media")) && ok;
        ok = QDir().mkpath(addOn + QStringLiteral("/WinPE_OCs")) && ok;
    }
    // Every Windows has its certificate stores; a builder copies them into its images.
    const QString software = machine.filePath(QStringLiteral("registry/SOFTWARE"));
    QStringList stores;
    for (const char* store : { "AuthRoot", "CA", "ROOT" })
        stores << QStringLiteral("%1\\%2\\Certificates").arg(QLatin1String(CertificateStoresKey), QLatin1String(store));
    QDir().mkpath(QFileInfo(software).path());
    ok = AddKeys(software, stores) && ok;
    if (!ok)
        qCWarning(lcDemoWinPe) << "The demo machine's WinPE add-on or certificate stores could not be made in"
                               << machineRoot;
    return ok;
}

} // namespace winapi
