#include "builder/image/Dot1xStack.h"

#include "builder/image/DeviceStackFiles.h"
#include "builder/image/HostArchitecture.h"
#include "builder/image/HostFolders.h"
#include "builder/image/OptionTexts.h"
#include "builder/services/FileUtilities.h"
#include "builder/services/RegEditor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

const char* const dot3Libraries[] = {
    "dot3svc.dll",  "dot3api.dll",     "dot3cfg.dll",         "dot3msm.dll",          "onex.dll",
    "eapsvc.dll",   "eappcfg.dll",     "eapphost.dll",        "eappprxy.dll",         "eapputil.dll",
    "rastls.dll",   "raschap.dll",     "wcmapi.dll",          "MobileNetworking.dll", "sysntfy.dll",
    "wmiclnt.dll",  "netsetupapi.dll", "rtutils.dll",         "wkscli.dll",           "cryptsp.dll",
    "rmclient.dll", "l2gpstore.dll",   "wirednetworkcsp.dll", "dot3gpclnt.dll",
};

const char* const dot3Schemas[] = { "LAN_profile_v1.xsd", "LAN_policy_v1.xsd", "OneX_v1.xsd" };

const char* const dot3MessageFiles[]
    = { "dot3cfg.dll.mui", "dot3api.dll.mui", "dot3msm.dll.mui", "onex.dll.mui", "rastls.dll.mui", "raschap.dll.mui" };

constexpr char dot3SetupScript[]
    = "cmd /c \"netcfg -e -c p -i MS_NDISUIO\"\r\n"
      "cmd /c \"reg add \"\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\WinPE\"\" /t "
      "REG_DWORD /v SkipWaitForNetwork /d 1 /f\"\r\n";

const QString dot3SystemHive = QStringLiteral("HKEY_LOCAL_MACHINE\\BUILDER_DOT3_SYS");
const QString dot3SoftwareHive = QStringLiteral("HKEY_LOCAL_MACHINE\\BUILDER_DOT3_SW");

// A value below the control set, its key relative to it.
struct HiveValue {
    const char* key;
    const char* name;
    const char* type;
    const char* data;
};

const HiveValue dot3SystemValues[] = {
    { "Services\\dot3svc", "Description", "REG_SZ", "Wired AutoConfig" },
    { "Services\\dot3svc", "DisplayName", "REG_SZ", "Wired AutoConfig" },
    { "Services\\dot3svc", "ErrorControl", "REG_DWORD", "1" },
    { "Services\\dot3svc", "Group", "REG_SZ", "TDI" },
    { "Services\\dot3svc", "ImagePath", "REG_EXPAND_SZ",
      "%SystemRoot%\\System32\\svchost.exe -k LocalSystemNetworkRestricted -p" },
    { "Services\\dot3svc", "ObjectName", "REG_SZ", "LocalSystem" },
    { "Services\\dot3svc", "Start", "REG_DWORD", "2" },
    { "Services\\dot3svc", "Type", "REG_DWORD", "32" },
    { "Services\\dot3svc", "ServiceSidType", "REG_DWORD", "1" },
    { "Services\\dot3svc", "DependOnService", "REG_MULTI_SZ", "RpcSs\\0Ndisuio\\0Eaphost" },
    { "Services\\dot3svc", "RequiredPrivileges", "REG_MULTI_SZ",
      "SeChangeNotifyPrivilege\\0SeImpersonatePrivilege\\0SeAuditPrivilege\\0SeTcbPrivilege" },
    { "Services\\dot3svc\\Parameters", "ServiceDll", "REG_EXPAND_SZ", "%SystemRoot%\\System32\\dot3svc.dll" },
    { "Services\\dot3svc\\Parameters", "ServiceDllUnloadOnStop", "REG_DWORD", "1" },
    { "Services\\dot3svc\\Parameters", "ServiceMain", "REG_SZ", "Dot3SvcMain" },
    { "Services\\EapHost", "Description", "REG_SZ", "Extensible Authentication Protocol" },
    { "Services\\EapHost", "DisplayName", "REG_SZ", "Extensible Authentication Protocol" },
    { "Services\\EapHost", "ErrorControl", "REG_DWORD", "1" },
    { "Services\\EapHost", "ImagePath", "REG_EXPAND_SZ", "%SystemRoot%\\System32\\svchost.exe -k netsvcs -p" },
    { "Services\\EapHost", "ObjectName", "REG_SZ", "LocalSystem" },
    { "Services\\EapHost", "Start", "REG_DWORD", "2" },
    { "Services\\EapHost", "Type", "REG_DWORD", "32" },
    { "Services\\EapHost", "UseLegacyTlsStack", "REG_DWORD", "1" },
    { "Services\\EapHost\\Parameters", "ServiceDll", "REG_EXPAND_SZ", "%SystemRoot%\\System32\\eapsvc.dll" },
    { "Services\\EapHost\\Parameters", "ServiceDllUnloadOnStop", "REG_DWORD", "1" },
};

struct EapMethod {
    int number;
    const char* library;
};

const EapMethod dot3EapMethods[] = { { 13, "rastls.dll" }, { 25, "rastls.dll" }, { 26, "raschap.dll" } };

} // namespace

ErrorStatus Dot1xStack::inject(Architecture target, const QString& mountDirectory, QList<ErrorStatus>& exceptions)
{
    if (architectureToText(target).isEmpty())
        return ErrorStatus(
            ErrorStatus::ImageConfigureFailed,
            QCoreApplication::translate("QObject", "802.1x injection skipped: unsupported target architecture"));
    if (target != hostArchitecture())
        return ErrorStatus(
            ErrorStatus::ImageConfigureFailed,
            QCoreApplication::translate(
                "QObject", "802.1x injection skipped: host architecture does not match target architecture"));
    const QString windows = hostFolder(HostFolder::Windows);
    const QString hostSystem = windows + QStringLiteral("/System32");
    const QString imageWindows = mountDirectory + QStringLiteral("/Windows");
    const QString imageSystem = imageWindows + QStringLiteral("/System32");

    QStringList sources;
    QStringList missing;
    for (const char* library : dot3Libraries) {
        const QString path = hostSystem + QLatin1Char('/') + QLatin1String(library);
        sources << (DeviceStackFiles::pathExists(path) ? path : QString());
        if (sources.last().isEmpty())
            missing << QLatin1String(library);
    }
    if (!missing.isEmpty()) {
        qDebug() << "Searching WinSxS for" << missing.size() << "missing 802.1x DLL(s):" << missing;
        const QString store = windows + QStringLiteral("/WinSxS");
        for (const QString& folder : DeviceStackFiles::subFolders(store)) {
            for (qsizetype i = 0; i < sources.size(); ++i) {
                if (!sources[i].isEmpty())
                    continue;
                const QString path
                    = store + QLatin1Char('/') + folder + QLatin1Char('/') + QLatin1String(dot3Libraries[i]);
                if (DeviceStackFiles::pathExists(path)) {
                    sources[i] = path;
                    missing.removeOne(QLatin1String(dot3Libraries[i]));
                    qDebug() << "  Found in WinSxS:" << path;
                }
            }
            if (missing.isEmpty())
                break;
        }
    }
    if (!missing.isEmpty()) {
        qDebug() << "802.1x DLL(s) not found on host:" << missing;
        return ErrorStatus(ErrorStatus::FileMissing,
                           QCoreApplication::translate("QObject", "802.1x stack DLL(s) not found: %1")
                               .arg(missing.join(QStringLiteral(", "))));
    }

    qDebug() << "Copying 802.1x DLLs into image";
    for (qsizetype i = 0; i < sources.size(); ++i)
        if (const ErrorStatus status
            = fileCopyPrivileged(sources[i], imageSystem + QLatin1Char('/') + QLatin1String(dot3Libraries[i]), true);
            status.code != ErrorStatus::Success)
            return status;

    const QString ndisuio = windows + QStringLiteral("/inf/ndisuio.inf");
    if (!DeviceStackFiles::pathExists(ndisuio))
        return ErrorStatus(ErrorStatus::FileMissing, QStringLiteral("ndisuio.inf"));
    if (const ErrorStatus status = fileCopyPrivileged(
            ndisuio, mountDirectory + DeviceStackFiles::imageInfFolder + QStringLiteral("/ndisuio.inf"), true);
        status.code != ErrorStatus::Success)
        return status;
    qDebug() << "  ndisuio.inf -> Windows/inf";

    const QString schemas = imageWindows + QStringLiteral("/L2Schemas");
    if (!QDir().mkpath(nativeFilePath(toLongPath(schemas))))
        return ErrorStatus(ErrorStatus::DirectoryCreateFailed, QStringLiteral("L2Schemas"));
    for (const char* schema : dot3Schemas) {
        const QString name = QLatin1String(schema);
        const QString source = windows + QStringLiteral("/L2Schemas/") + name;
        if (!DeviceStackFiles::pathExists(source))
            return ErrorStatus(ErrorStatus::FileMissing, name);
        if (const ErrorStatus status = fileCopyPrivileged(source, schemas + QLatin1Char('/') + name, true);
            status.code != ErrorStatus::Success)
            return status;
        qDebug() << "  L2Schemas/" << name;
    }

    QDir().mkpath(nativeFilePath(toLongPath(imageSystem + QStringLiteral("/en-US"))));
    for (const char* messageFile : dot3MessageFiles) {
        const QString name = QLatin1String(messageFile);
        const QString source = hostSystem + QStringLiteral("/en-US/") + name;
        if (!DeviceStackFiles::pathExists(source)) {
            qDebug() << "Warning: MUI not found on host (non-fatal):" << name;
            continue;
        }
        if (fileCopyPrivileged(source, imageSystem + QStringLiteral("/en-US/") + name, true).code
            == ErrorStatus::Success)
            qDebug() << "  en-US/" << name;
        else
            qDebug() << "Warning: failed to copy" << name << "(non-fatal)";
    }

    {
        QFile script(nativeFilePath(toLongPath(imageSystem + QStringLiteral("/configdot3svc.cmd"))));
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return ErrorStatus(ErrorStatus::FileOpenFailed, QStringLiteral("configdot3svc.cmd"));
        script.write(dot3SetupScript, qint64(sizeof dot3SetupScript - 1));
    }
    qDebug() << "  configdot3svc.cmd -> Windows/System32";

    {
        const RegEditor system(imageSystem + QStringLiteral("/config/SYSTEM"), dot3SystemHive);
        if (system.status().code != ErrorStatus::Success)
            return system.status();
        qDebug() << "Configuring SYSTEM hive for 802.1x";
        const QString controlSet = dot3SystemHive + QStringLiteral("\\ControlSet001");
        const auto write = [&](const QString& key, const QString& name, const QString& type, const QString& data) {
            if (const ErrorStatus status = system.add(key, name, type, data); status.code != ErrorStatus::Success)
                exceptions.append(status);
        };
        for (const HiveValue& value : dot3SystemValues)
            write(controlSet + QLatin1Char('\\') + QLatin1String(value.key), QLatin1String(value.name),
                  QLatin1String(value.type), QLatin1String(value.data));
        for (const EapMethod& method : dot3EapMethods) {
            const QString key = QStringLiteral("%1\\Services\\Rasman\\PPP\\EAP\\%2").arg(controlSet).arg(method.number);
            const QString path = QStringLiteral("%SystemRoot%\\System32\\%1").arg(QLatin1String(method.library));
            write(key, QStringLiteral("Path"), QStringLiteral("REG_EXPAND_SZ"), path);
            write(key, QStringLiteral("ConfigUIPath"), QStringLiteral("REG_EXPAND_SZ"), path);
        }
    }

    {
        const RegEditor software(imageSystem + QStringLiteral("/config/SOFTWARE"), dot3SoftwareHive);
        if (software.status().code != ErrorStatus::Success)
            return software.status();
        qDebug() << "Configuring SOFTWARE hive for 802.1x";
        const QString svchost = dot3SoftwareHive + QStringLiteral("\\Microsoft\\Windows NT\\CurrentVersion\\Svchost");
        const ErrorStatus results[] = {
            software.appendMultiString(svchost, QStringLiteral("LocalSystemNetworkRestricted"),
                                       QStringLiteral("dot3svc")),
            software.appendMultiString(svchost, QStringLiteral("netsvcs"), QStringLiteral("EapHost")),
            software.add(dot3SoftwareHive + QStringLiteral("\\Microsoft\\NetSh"), QStringLiteral("dot3cfg"),
                         QStringLiteral("REG_SZ"), QStringLiteral("dot3cfg.dll")),
            software.add(
                dot3SoftwareHive
                    + QStringLiteral("\\Microsoft\\Windows NT\\CurrentVersion\\WinPE\\OC\\Microsoft-WinPE-Dot3Svc"),
                QStringLiteral("1. Install and configure Dot3Svc"), QStringLiteral("REG_SZ"),
                QStringLiteral("configdot3svc.cmd")),
        };
        for (const ErrorStatus& status : results)
            if (status.code != ErrorStatus::Success)
                exceptions.append(status);
    }
    return ErrorStatus();
}
