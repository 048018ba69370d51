#include "builder/image/ImageBuilder.h"

#include "builder/image/HostFolders.h"
#include "builder/image/ImageSources.h"
#include "builder/image/SystemError.h"
#include "builder/services/CatalogResolution.h"
#include "builder/services/DependencyScanner.h"
#include "builder/services/FileUtilities.h"
#include "builder/services/OfflineHive.h"
#include "builder/services/RegEditor.h"
#include "builder/services/ResourceEmbedding.h"

#ifndef _WIN32
#include "winapi/machine/PathMap.h"
#include "winapi/process/ToolRunner.h"
#include "winapi/registry/Registry.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <vector>

ImageBuilder::ImageBuilder(Options options, QObject* parent)
    : QThread(parent)
    , m_options(std::move(options))
{
    ErrorStatus::registerMetaTypes();
}

void ImageBuilder::run()
{
    emit fatalErrorOccurred(ErrorStatus(
        ErrorStatus::UnknownSource, QCoreApplication::translate("QObject", "No image source is part of this build")));
}

// Device stacks: the camera, wired 802.1x and Bluetooth edits of the mounted image.

namespace {

QString architectureText(Architecture architecture)
{
    switch (architecture) {
    case Architecture::Amd64:
        return QStringLiteral("amd64");
    case Architecture::Arm64:
        return QStringLiteral("arm64");
    case Architecture::None:
        break;
    }
    return QString();
}

bool pathExists(const QString& path)
{
    return QFileInfo::exists(nativeFilePath(toLongPath(path)));
}

// A Windows or native path's last element, whichever separator it uses.
QString lastElement(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), -1);
}

// The first package folder of an INF in a driver store, in name order whatever the case.
QString findDriverStorePackage(const QString& architecture, const QString& store, const QString& infName)
{
    const QStringList folders = QDir(nativeFilePath(store))
                                    .entryList({ infName + QLatin1Char('_') + architecture + QStringLiteral("_*") },
                                               QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    return folders.isEmpty() ? QString() : store + QLatin1Char('/') + folders.first();
}

QStringList subFolders(const QString& folder)
{
    return QDir(nativeFilePath(folder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
}

void appendOnce(QStringList& list, const QStringList& entries)
{
    for (const QString& entry : entries)
        if (!list.contains(entry))
            list.append(entry);
}

const QString imageCatalogFolder = QStringLiteral("/Windows/System32/CatRoot/{F750E6C3-38EE-11D1-85E5-00C04FC295EE}");
const QString driverStoreFolder = QStringLiteral("/System32/DriverStore/FileRepository");
// Spelled as a Windows PE image holds them: a mount folder on this file system tells
// "inf" from "INF" and "Software" from "SOFTWARE", as Windows does not.
const QString imageInfFolder = QStringLiteral("/Windows/INF");

// Camera stack.

const QString cameraClass = QStringLiteral("{ca3e7ab9-b4c3-4ae6-8251-579ef933890f}");
const QString imagingClass = QStringLiteral("{6bdd1fc6-810f-11d0-bec7-08002be2092f}");

// The WinUSB binaries staged from the build machine into a staging folder first.
class WinUsbStaging {
public:
    WinUsbStaging(QString staging, QString hostPackage, QString mountDirectory, QList<ErrorStatus>& exceptions)
        : m_staging(std::move(staging))
        , m_hostPackage(std::move(hostPackage))
        , m_mount(std::move(mountDirectory))
        , m_exceptions(exceptions)
    {
    }

    QString staged(const QString& name) const { return m_staging + QLatin1Char('/') + name; }

    bool stageWinUsbFile(const QString& name, const QString& fallback, bool required)
    {
        if (!m_hostPackage.isEmpty() && pathExists(m_hostPackage + QLatin1Char('/') + name)
            && fileCopy(m_hostPackage + QLatin1Char('/') + name, staged(name), true, true).code == ErrorStatus::Success)
            return true;
        if (fileCopy(fallback, staged(name), true, true).code == ErrorStatus::Success)
            return true;
        if (required) {
            qDebug() << "Required WinUSB file not found:" << name;
            m_exceptions.append(ErrorStatus(ErrorStatus::FileMissing, name));
        } else {
            qDebug() << "Optional WinUSB file not present, skipping:" << name;
        }
        return false;
    }

    bool copyStagedFile(const QString& name, const QString& imageFolder, bool overwrite)
    {
        const ErrorStatus status
            = fileCopyPrivileged(staged(name), m_mount + imageFolder + QLatin1Char('/') + name, overwrite);
        if (status.code == ErrorStatus::Success)
            return true;
        qDebug() << "Failed to copy" << name << "into image";
        m_exceptions.append(status);
        return false;
    }

    bool placeSupportDriver(const QString& name, const QString& imageFolder, bool staged)
    {
        if (pathExists(m_mount + imageFolder + QLatin1Char('/') + name))
            return false;
        if (staged)
            return copyStagedFile(name, imageFolder, false);
        qDebug() << "Optional support driver missing from both host and image:" << name;
        m_exceptions.append(ErrorStatus(ErrorStatus::FileMissing, name));
        return false;
    }

private:
    QString m_staging;
    QString m_hostPackage;
    QString m_mount;
    QList<ErrorStatus>& m_exceptions;
};

// Removes the staging folder on every path out of the step.
class StagingFolder {
public:
    StagingFolder()
#ifdef _WIN32
        : path(makeWorkingFolder())
#else
        // The file calls open only the machine's own paths: a temporary folder on one of
        // its drives is named by its drive letter.
        : path(winapi::PathMap::WindowsPath(makeWorkingFolder()))
#endif
    {
    }
    ~StagingFolder()
    {
        QDir(nativeFilePath(path)).removeRecursively();
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const QString path;
};

// Wired 802.1x stack.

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

// Bluetooth stack.

const QString bluetoothClass = QStringLiteral("{e0cbf06c-cd8b-4647-bb8a-263b43f0f974}");
const QString bluetoothSystemHive = QStringLiteral("HKEY_LOCAL_MACHINE\\OFFLINE_BT_SYSTEM");
const QString bluetoothSoftwareHive = QStringLiteral("HKEY_LOCAL_MACHINE\\OFFLINE_BT_SOFTWARE");
const QString hostServicesKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\");

const char* const bluetoothServiceFiles[] = { "bthserv.dll", "bthprops.crt" };
const char* const bluetoothInfFiles[] = { "bth.inf", "bth.PNF" };
const char* const bluetoothDriverBinaries[] = { "BthPort.sys", "BthEnum.sys", "BthUsb.sys" };
const char* const bluetoothDriverServices[] = { "BthPort", "BthEnum", "BthUsb" };
const char* const firmwareSuffixes[] = { "sys", "dat", "bin", "sfi", "fwbss" };

struct StubLibrary {
    const char* file;
    ResourceId resource;
};

const StubLibrary stubLibraries[] = {
    { "ostrelvane.dll", ResourceId::OstrelvaneStub },
    { "Dravikul.dll", ResourceId::DravikulStub },
    { "Quenbyra.dll", ResourceId::QuenbyraStub },
};

// Registry names are at most 255 characters; an ImagePath read stops at 520 bytes of
// UTF-16, 260 characters with the final NUL, whatever a wide character's size here.
constexpr DWORD serviceNameLength = 256;
constexpr DWORD imagePathCharacters = 520 / 2;

// An INF's text: UTF-16LE after its byte-order mark, else UTF-8; a trailing odd byte
// reads as a replacement character.
QString decodeInf(const QByteArray& bytes)
{
    if (bytes.size() >= 2 && quint8(bytes[0]) == 0xFF && quint8(bytes[1]) == 0xFE) {
        const QByteArray body = bytes.mid(2);
        QString text;
        text.reserve(body.size() / 2 + 1);
        for (qsizetype i = 0; i + 1 < body.size(); i += 2)
            text.append(QChar(char16_t(quint8(body[i]) | (quint8(body[i + 1]) << 8))));
        if (body.size() % 2)
            text.append(QChar::ReplacementCharacter);
        return text;
    }
    return QString::fromUtf8(bytes);
}

bool isBluetoothPackage(const QString& folder)
{
    const QDir dir(nativeFilePath(folder));
    for (const QString& name : dir.entryList({ QStringLiteral("*.inf") }, QDir::Files, QDir::Unsorted)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = decodeInf(file.readAll());
        if (text.contains(bluetoothClass, Qt::CaseInsensitive)
            || text.contains(QLatin1String("Class=Bluetooth"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool isFirmwareFile(const QString& name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    for (const char* wanted : firmwareSuffixes)
        if (suffix == QLatin1String(wanted))
            return true;
    return false;
}

// The host's services whose ImagePath names one of the packages or a file in one.
QStringList vendorServices(const QStringList& packages)
{
    QStringList services;
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services", 0, KEY_READ, &root) != ERROR_SUCCESS)
        return services;
    for (DWORD index = 0;; ++index) {
        wchar_t name[serviceNameLength] = {};
        DWORD length = serviceNameLength;
        const LSTATUS listed = RegEnumKeyExW(root, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (listed == ERROR_NO_MORE_ITEMS)
            break;
        if (listed != ERROR_SUCCESS)
            continue;
        HKEY service = nullptr;
        if (RegOpenKeyExW(root, name, 0, KEY_READ, &service) != ERROR_SUCCESS)
            continue;
        wchar_t data[imagePathCharacters] = {};
        DWORD size = sizeof data;
        DWORD type = REG_NONE;
        const LSTATUS read
            = RegQueryValueExW(service, L"ImagePath", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(service);
        if (read != ERROR_SUCCESS)
            continue;
        QString imagePath = QString::fromWCharArray(data, qsizetype(size / sizeof(wchar_t)));
        while (imagePath.endsWith(QChar(0)))
            imagePath.chop(1);
        const QString fileName = lastElement(imagePath);
        for (const QString& package : packages)
            if (imagePath.contains(lastElement(package), Qt::CaseInsensitive)
                || (!fileName.isEmpty() && pathExists(package + QLatin1Char('/') + fileName))) {
                services.append(QString::fromWCharArray(name, qsizetype(length)));
                break;
            }
    }
    RegCloseKey(root);
    return services;
}

// reg.exe's run on the loaded hive; only that it ends matters.
void runReg(const QStringList& arguments)
{
    QProcess process;
#ifdef _WIN32
    process.start(QStringLiteral("reg.exe"), arguments);
#else
    winapi::ToolRunner::Start(process, QStringLiteral("reg.exe"), arguments);
#endif
    if (!process.waitForFinished(30000))
        process.kill();
    process.waitForFinished(1000);
}

// Adds bthserv to the LocalService service-host group of the loaded SOFTWARE hive.
ErrorStatus addToLocalServiceGroup()
{
    HKEY key = nullptr;
    const LSTATUS opened
        = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"OFFLINE_BT_SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Svchost", 0,
                        KEY_READ | KEY_WRITE, &key);
    if (opened != ERROR_SUCCESS) {
        qDebug() << "Failed to open Svchost key in offline SOFTWARE hive -- error" << opened;
        return makeSystemError(DWORD(opened));
    }
    const auto done = [key](const ErrorStatus& status) {
        RegCloseKey(key);
        return status;
    };
    DWORD type = REG_NONE;
    DWORD size = 0;
    const LSTATUS queried = RegQueryValueExW(key, L"LocalService", nullptr, &type, nullptr, &size);
    if (queried != ERROR_SUCCESS || type != REG_MULTI_SZ) {
        qDebug() << "Svchost LocalService value missing or not REG_MULTI_SZ -- skipping bthserv append; error"
                 << queried << "type" << type;
        return done(makeSystemError(DWORD(queried)));
    }
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    const LSTATUS read
        = RegQueryValueExW(key, L"LocalService", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (read != ERROR_SUCCESS) {
        qDebug() << "Failed to read Svchost LocalService value -- error" << read;
        return done(makeSystemError(DWORD(read)));
    }
    QStringList entries;
    for (const QString& entry : QString::fromWCharArray(data.data(), qsizetype(size / sizeof(wchar_t))).split(QChar(0)))
        if (!entry.isEmpty())
            entries << entry;
    if (entries.contains(QLatin1String("bthserv"), Qt::CaseInsensitive))
        return done(ErrorStatus());
    entries << QStringLiteral("bthserv");
    QString joined;
    for (const QString& entry : entries)
        joined += entry + QChar(0);
    joined += QChar(0);
    const std::wstring text = joined.toStdWString();
    const LSTATUS written
        = RegSetValueExW(key, L"LocalService", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(text.data()),
                         DWORD(text.size() * sizeof(wchar_t)));
    if (written != ERROR_SUCCESS) {
        qDebug() << "Failed to add bthserv to LocalService svchost group:" << written;
        return done(makeSystemError(DWORD(written)));
    }
    return done(ErrorStatus());
}

} // namespace

ErrorStatus ImageBuilder::injectUvcWinUsb()
{
    const QString architecture = architectureText(m_options.Architecture);
    if (architecture.isEmpty())
        return ErrorStatus(
            ErrorStatus::ImageConfigureFailed,
            QCoreApplication::translate("QObject", "UVC WinUSB injection skipped: unsupported target architecture"));
    if (m_options.Architecture != hostArchitecture())
        return ErrorStatus(
            ErrorStatus::ImageConfigureFailed,
            QCoreApplication::translate("QObject",
                                        "UVC WinUSB injection skipped: host architecture does not match target "
                                        "architecture"));
    const QString windows = hostFolder(HostFolder::Windows);
    const QString mount = m_workingImage.mountDirectory;
    const StagingFolder staging;
    const QString inf = staging.path + QStringLiteral("/uvc_winusb.inf");
    if (const ErrorStatus status = extractResource(inf, ResourceId::UvcWinUsbInf);
        status.code != ErrorStatus::Success) {
        qDebug() << "Failed to extract uvc_winusb.inf from resources";
        return status;
    }
    const QString hostPackage
        = findDriverStorePackage(architecture, windows + driverStoreFolder, QStringLiteral("winusb.inf"));
    if (hostPackage.isEmpty())
        qDebug() << "WinUSB DriverStore package not found, using System32 fallback";
    else
        qDebug() << "Found WinUSB DriverStore package:" << hostPackage;

    WinUsbStaging files(staging.path, hostPackage, mount, m_exceptions);
    const QString drivers = QStringLiteral("/Windows/System32/drivers");
    bool required = files.stageWinUsbFile(QStringLiteral("WinUSB.sys"), windows + "/System32/drivers/WinUSB.sys", true);
    required = files.stageWinUsbFile(QStringLiteral("WinUSB.dll"), windows + "/System32/WinUSB.dll", true) && required;
    required = files.stageWinUsbFile(QStringLiteral("winusb.inf"), windows + "/inf/winusb.inf", true) && required;
    if (!required) {
        qDebug() << "UVC WinUSB injection aborted: one or more required files are missing";
        return ErrorStatus();
    }
    const bool wdfStaged
        = files.stageWinUsbFile(QStringLiteral("Wdf01000.sys"), windows + "/System32/drivers/Wdf01000.sys", false);
    const bool compositeStaged
        = files.stageWinUsbFile(QStringLiteral("usbccgp.sys"), windows + "/System32/drivers/usbccgp.sys", false);

    if (!m_dismImage)
        return ErrorStatus(ErrorStatus::SessionStartFailed, QString());
    for (const DriverInfo& driver : m_dismImage->getDrivers(false)) {
        if (driver.classGuid.compare(cameraClass, Qt::CaseInsensitive) != 0
            && driver.classGuid.compare(imagingClass, Qt::CaseInsensitive) != 0)
            continue;
        qDebug() << "Removing competing driver:" << driver.publishedName << driver.className
                 << "(GUID:" << driver.classGuid << ")";
        if (const ErrorStatus status = m_dismImage->removeDriver(driver); status.code != ErrorStatus::Success) {
            qDebug() << "Failed to remove driver:" << driver.publishedName;
            m_exceptions.append(status);
        }
    }

    QStringList catalogFiles;
    if (files.copyStagedFile(QStringLiteral("WinUSB.sys"), drivers, true))
        catalogFiles << files.staged(QStringLiteral("WinUSB.sys"));
    if (files.copyStagedFile(QStringLiteral("WinUSB.dll"), QStringLiteral("/Windows/System32"), true))
        catalogFiles << files.staged(QStringLiteral("WinUSB.dll"));
    files.copyStagedFile(QStringLiteral("winusb.inf"), imageInfFolder, true);
    if (files.placeSupportDriver(QStringLiteral("Wdf01000.sys"), drivers, wdfStaged))
        catalogFiles << files.staged(QStringLiteral("Wdf01000.sys"));
    if (files.placeSupportDriver(QStringLiteral("usbccgp.sys"), drivers, compositeStaged))
        catalogFiles << files.staged(QStringLiteral("usbccgp.sys"));

    if (const ErrorStatus status = m_dismImage->addDriver(inf, true); status.code != ErrorStatus::Success) {
        qDebug() << "Failed to stage uvc_winusb.inf";
        m_exceptions.append(status);
    } else {
        const QString package = findDriverStorePackage(architecture, mount + "/Windows" + driverStoreFolder,
                                                       QStringLiteral("uvc_winusb.inf"));
        if (package.isEmpty()) {
            qDebug() << "uvc_winusb FileRepository package not found after staging";
            m_exceptions.append(
                ErrorStatus(ErrorStatus::FileMissing, QStringLiteral("uvc_winusb FileRepository package")));
        } else if (const ErrorStatus copied = fileCopyPrivileged(files.staged(QStringLiteral("WinUSB.sys")),
                                                                 package + QStringLiteral("/WinUSB.sys"), true);
                   copied.code != ErrorStatus::Success) {
            qDebug() << "Failed to copy WinUSB.sys into FileRepository package";
            m_exceptions.append(copied);
        }
    }

    QStringList catalogs;
    for (const QString& file : catalogFiles)
        appendOnce(catalogs, resolveCatalogsForFile(file));
    if (catalogs.isEmpty())
        qDebug() << "No catalogs resolved for injected WinUSB binaries; image may fail Code Integrity at boot";
    const QString catalogFolder = mount + imageCatalogFolder;
    QDir().mkpath(nativeFilePath(toLongPath(catalogFolder)));
    for (const QString& catalog : catalogs) {
        const QString name = lastElement(catalog);
        qDebug() << "Injecting catalog" << name;
        if (const ErrorStatus status = fileCopyPrivileged(catalog, catalogFolder + QLatin1Char('/') + name, true);
            status.code != ErrorStatus::Success) {
            qDebug() << "Failed to inject catalog into image:" << name;
            m_exceptions.append(status);
        }
    }
    return ErrorStatus();
}

ErrorStatus ImageBuilder::inject8021xStack()
{
    if (architectureText(m_options.Architecture).isEmpty())
        return ErrorStatus(
            ErrorStatus::ImageConfigureFailed,
            QCoreApplication::translate("QObject", "802.1x injection skipped: unsupported target architecture"));
    if (m_options.Architecture != hostArchitecture())
        return ErrorStatus(
            ErrorStatus::ImageConfigureFailed,
            QCoreApplication::translate(
                "QObject", "802.1x injection skipped: host architecture does not match target architecture"));
    const QString windows = hostFolder(HostFolder::Windows);
    const QString hostSystem = windows + QStringLiteral("/System32");
    const QString imageWindows = m_workingImage.mountDirectory + QStringLiteral("/Windows");
    const QString imageSystem = imageWindows + QStringLiteral("/System32");

    QStringList sources;
    QStringList missing;
    for (const char* library : dot3Libraries) {
        const QString path = hostSystem + QLatin1Char('/') + QLatin1String(library);
        sources << (pathExists(path) ? path : QString());
        if (sources.last().isEmpty())
            missing << QLatin1String(library);
    }
    if (!missing.isEmpty()) {
        qDebug() << "Searching WinSxS for" << missing.size() << "missing 802.1x DLL(s):" << missing;
        const QString store = windows + QStringLiteral("/WinSxS");
        for (const QString& folder : subFolders(store)) {
            for (qsizetype i = 0; i < sources.size(); ++i) {
                if (!sources[i].isEmpty())
                    continue;
                const QString path
                    = store + QLatin1Char('/') + folder + QLatin1Char('/') + QLatin1String(dot3Libraries[i]);
                if (pathExists(path)) {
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
    if (!pathExists(ndisuio))
        return ErrorStatus(ErrorStatus::FileMissing, QStringLiteral("ndisuio.inf"));
    if (const ErrorStatus status = fileCopyPrivileged(
            ndisuio, m_workingImage.mountDirectory + imageInfFolder + QStringLiteral("/ndisuio.inf"), true);
        status.code != ErrorStatus::Success)
        return status;
    qDebug() << "  ndisuio.inf -> Windows/inf";

    const QString schemas = imageWindows + QStringLiteral("/L2Schemas");
    if (!QDir().mkpath(nativeFilePath(toLongPath(schemas))))
        return ErrorStatus(ErrorStatus::DirectoryCreateFailed, QStringLiteral("L2Schemas"));
    for (const char* schema : dot3Schemas) {
        const QString name = QLatin1String(schema);
        const QString source = windows + QStringLiteral("/L2Schemas/") + name;
        if (!pathExists(source))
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
        if (!pathExists(source)) {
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
                m_exceptions.append(status);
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
                m_exceptions.append(status);
    }
    return ErrorStatus();
}

void ImageBuilder::queueBluetoothVendorDrivers()
{
    DismImage online;
    if (online.openSession().code != ErrorStatus::Success) {
        qDebug() << "Failed to start DISM session for Bluetooth driver enumeration";
        m_exceptions.append(
            ErrorStatus(ErrorStatus::ImageConfigureFailed,
                        QCoreApplication::translate("QObject", "Unable to enumerate Bluetooth drivers")));
        return;
    }
    int queued = 0;
    for (const DriverInfo& driver : online.getDrivers(true)) {
        if (driver.classGuid.compare(bluetoothClass, Qt::CaseInsensitive) != 0
            || !driver.originalFileName.contains(QLatin1String("DriverStore"), Qt::CaseInsensitive)
            || m_options.Drivers.contains(driver.originalFileName))
            continue;
        m_options.Drivers.append(driver.originalFileName);
        ++queued;
    }
    qDebug() << "Queued" << queued << "Bluetooth vendor driver(s) for injection";
    online.closeSession();
}

ErrorStatus ImageBuilder::installBluetoothStack()
{
    const QString windows = hostFolder(HostFolder::Windows);
    const QString hostSystem = windows + QStringLiteral("/System32");
    const QString hostDrivers = hostSystem + QStringLiteral("/drivers");
    const QString hostStore = windows + driverStoreFolder;
    const QString hostInf = windows + QStringLiteral("/inf/");
    const QString mount = m_workingImage.mountDirectory;
    const QString imageSystem = mount + QStringLiteral("/Windows/System32");
    const QString imageDrivers = imageSystem + QStringLiteral("/drivers");
    const QString imageInf = mount + imageInfFolder;

    QStringList scanList;
    QStringList catalogList;
    QStringList packages;
    bool succeeded = true;
    const auto fail = [&](const ErrorStatus& status) {
        m_exceptions.append(status);
        succeeded = false;
    };

    for (const char* file : bluetoothServiceFiles) {
        const QString name = QLatin1String(file);
        const QString source = hostSystem + QLatin1Char('/') + name;
        if (!pathExists(source)) {
            qDebug() << name << "not found on build machine -- skipping";
            continue;
        }
        const QString target = imageSystem + QLatin1Char('/') + name;
        if (const ErrorStatus status = fileCopyPrivileged(source, target, false); status.code != ErrorStatus::Success) {
            qDebug() << "Failed to stage" << name << ":" << status.message(true);
            fail(status);
            continue;
        }
        scanList << target;
        catalogList << source;
    }

    for (const StubLibrary& stub : stubLibraries) {
        const QString target = imageSystem + QLatin1Char('/') + QLatin1String(stub.file);
        if (const ErrorStatus status = extractResource(target, stub.resource); status.code != ErrorStatus::Success) {
            qDebug() << "Failed to extract" << QLatin1String(stub.file) << "stub:" << status.message(true);
            fail(status);
            continue;
        }
        scanList << target;
    }

    const ScanResult scan = DependencyScanner::scan(ScanRequest { scanList, imageSystem, hostSystem }, m_exceptions);
    qDebug() << "Bluetooth dependency scan: scanned" << scan.scanned << "copied" << scan.copied << "unresolved"
             << scan.unresolved.size();
    if (!scan.unresolved.isEmpty())
        qDebug() << "Unresolvable Bluetooth dependencies:" << scan.unresolved;

    int firmwareFiles = 0;
    for (const QString& folder : subFolders(hostStore)) {
        const QString package = hostStore + QLatin1Char('/') + folder;
        if (!isBluetoothPackage(package))
            continue;
        packages << package;
        for (const QString& name : QDir(nativeFilePath(package)).entryList(QDir::Files, QDir::Unsorted)) {
            if (!isFirmwareFile(name))
                continue;
            const QString source = package + QLatin1Char('/') + name;
            if (fileCopyPrivileged(source, imageDrivers + QLatin1Char('/') + name, false).code
                == ErrorStatus::Success) {
                ++firmwareFiles;
                catalogList << source;
            }
        }
    }
    qDebug() << "Bluetooth vendor firmware staging:" << firmwareFiles << "file(s) from" << packages.size()
             << "package(s)";

    for (const char* file : bluetoothInfFiles) {
        const QString name = QLatin1String(file);
        const QString source = hostInf + name;
        if (!pathExists(source)) {
            qDebug() << name << "not found on host -- skipping";
            continue;
        }
        if (const ErrorStatus status = fileCopyPrivileged(source, imageInf + QLatin1Char('/') + name, false);
            status.code != ErrorStatus::Success)
            qDebug() << "Failed to copy" << name << "to Windows\\inf:" << status.message(true);
        else
            catalogList << source;
    }

    for (const char* file : bluetoothDriverBinaries) {
        const QString name = QLatin1String(file);
        const QString source = hostDrivers + QLatin1Char('/') + name;
        if (!pathExists(source)) {
            qDebug() << "Required Bluetooth driver binary" << name << "not found on build machine";
            fail(ErrorStatus(ErrorStatus::FileMissing, name));
            continue;
        }
        if (const ErrorStatus status = fileCopyPrivileged(source, imageDrivers + QLatin1Char('/') + name, false);
            status.code != ErrorStatus::Success) {
            qDebug() << "Failed to stage" << name << ":" << status.message(true);
            fail(status);
            continue;
        }
        catalogList << source;
    }

    const QString catalogFolder = mount + imageCatalogFolder;
    QDir().mkpath(nativeFilePath(toLongPath(catalogFolder)));
    QStringList catalogs;
    for (const QString& file : catalogList)
        appendOnce(catalogs, resolveCatalogsForFile(file));
    int catalogsCopied = 0;
    for (const QString& catalog : catalogs) {
        if (const ErrorStatus status
            = fileCopyPrivileged(catalog, catalogFolder + QLatin1Char('/') + lastElement(catalog), false);
            status.code != ErrorStatus::Success) {
            qDebug() << "Failed to copy catalog" << catalog << ":" << status.message(true);
            fail(status);
        } else {
            ++catalogsCopied;
        }
    }
    qDebug() << "Staged" << catalogsCopied << "of" << catalogs.size() << "Bluetooth catalog(s) for"
             << catalogList.size() << "binary(ies)";

    {
        const OfflineHive system(imageSystem + QStringLiteral("/config/SYSTEM"), bluetoothSystemHive);
        if (system.status().code != ErrorStatus::Success) {
            qDebug() << "Failed to load offline SYSTEM hive:" << system.status().message(true);
            fail(system.status());
        } else {
            const QString services = bluetoothSystemHive + QStringLiteral("\\ControlSet001\\Services\\");
            for (const char* service : bluetoothDriverServices)
                system.copyTree(hostServicesKey + QLatin1String(service), services + QLatin1String(service));
            for (const QString& service : vendorServices(packages))
                if (const ErrorStatus status = system.copyTree(hostServicesKey + service, services + service);
                    status.code != ErrorStatus::Success)
                    qDebug() << "Failed to copy vendor Bluetooth service" << service
                             << "to offline hive:" << status.message(true);
            if (const ErrorStatus status
                = system.copyTree(hostServicesKey + QStringLiteral("bthserv"), services + QStringLiteral("bthserv"));
                status.code != ErrorStatus::Success) {
                qDebug() << "Failed to copy bthserv service to offline hive:" << status.message(true);
                fail(status);
            }
            runReg(
                { QStringLiteral("delete"), services + QStringLiteral("bthserv\\TriggerInfo"), QStringLiteral("/f") });
        }
    }

    {
        const OfflineHive software(imageSystem + QStringLiteral("/config/SOFTWARE"), bluetoothSoftwareHive);
        if (software.status().code != ErrorStatus::Success) {
            qDebug() << "Failed to load offline SOFTWARE hive:" << software.status().message(true);
            fail(software.status());
        } else {
            const ErrorStatus status = addToLocalServiceGroup();
            if (status.code != ErrorStatus::Success)
                fail(status);
        }
    }

    if (succeeded) {
        qDebug() << "Bluetooth stack installed successfully";
        return ErrorStatus();
    }
    qDebug() << "Bluetooth stack installation completed with errors";
    return ErrorStatus(ErrorStatus::ImageConfigureFailed, QCoreApplication::translate("QObject", "Bluetooth stack"));
}
