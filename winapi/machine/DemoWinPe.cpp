#include "winapi/machine/DemoWinPe.h"

#include "winapi/machine/DemoWim.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

namespace winapi {

namespace {

Q_LOGGING_CATEGORY(lcDemoWinPe, "winapi.machine.demowinpe")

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
    const bool written = DemoWim::WriteHive(root.filePath(QStringLiteral("Windows/System32/config/SOFTWARE")), {})
        && DemoWim::WriteHive(root.filePath(QStringLiteral("Windows/System32/config/SYSTEM")), {})
        && DemoWim::WriteFile(root.filePath(QStringLiteral("Windows/System32/winpeshl.ini")),
                              "[LaunchApps]\r\n%SYSTEMROOT%\\System32\\cmd.exe\r\n")
        && DemoWim::WriteFile(root.filePath(QStringLiteral("Windows/System32/startnet.cmd")), "wpeinit\r\n")
        && root.mkpath(QStringLiteral("Windows/INF")) && root.mkpath(QStringLiteral("Windows/Fonts"));
    if (!written)
        return false;
    const QByteArray name
        = QStringLiteral("Microsoft Windows PE (%1)")
              .arg(architecture == QLatin1String("12") ? QStringLiteral("arm64") : QStringLiteral("amd64"))
              .toUtf8();
    return DemoWim::Capture(tree.path(), path, name,
                            { { "WINDOWS/ARCH", architecture.toLatin1() },
                              { "WINDOWS/VERSION/MAJOR", "10" },
                              { "WINDOWS/VERSION/MINOR", "0" },
                              { "WINDOWS/VERSION/BUILD", "26100" } },
                            true);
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
    ok = DemoWim::AddKeys(software, stores) && ok;
    if (!ok)
        qCWarning(lcDemoWinPe) << "The demo machine's WinPE add-on or certificate stores could not be made in"
                               << machineRoot;
    return ok;
}

} // namespace winapi
