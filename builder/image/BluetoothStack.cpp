#include "builder/image/BluetoothStack.h"

#include "builder/image/DeviceStackFiles.h"
#include "builder/image/DismImage.h"
#include "builder/image/HostFolders.h"
#include "builder/image/SystemError.h"
#include "builder/services/CatalogResolution.h"
#include "builder/services/DependencyScanner.h"
#include "builder/services/FileUtilities.h"
#include "builder/services/OfflineHive.h"
#include "builder/services/ResourceEmbedding.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/process/ToolRunner.h"
#include "winapi/registry/Registry.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <vector>

namespace {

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
        const QString fileName = DeviceStackFiles::lastElement(imagePath);
        for (const QString& package : packages)
            if (imagePath.contains(DeviceStackFiles::lastElement(package), Qt::CaseInsensitive)
                || (!fileName.isEmpty() && DeviceStackFiles::pathExists(package + QLatin1Char('/') + fileName))) {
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

void BluetoothStack::queueVendorDrivers(QStringList& drivers, QList<ErrorStatus>& exceptions)
{
    DismImage online;
    if (online.openSession().code != ErrorStatus::Success) {
        qDebug() << "Failed to start DISM session for Bluetooth driver enumeration";
        exceptions.append(ErrorStatus(ErrorStatus::ImageConfigureFailed,
                                      QCoreApplication::translate("QObject", "Unable to enumerate Bluetooth drivers")));
        return;
    }
    int queued = 0;
    for (const DriverInfo& driver : online.getDrivers(true)) {
        if (driver.classGuid.compare(bluetoothClass, Qt::CaseInsensitive) != 0
            || !driver.originalFileName.contains(QLatin1String("DriverStore"), Qt::CaseInsensitive)
            || drivers.contains(driver.originalFileName))
            continue;
        drivers.append(driver.originalFileName);
        ++queued;
    }
    qDebug() << "Queued" << queued << "Bluetooth vendor driver(s) for injection";
    online.closeSession();
}

ErrorStatus BluetoothStack::install(const QString& mountDirectory, QList<ErrorStatus>& exceptions)
{
    const QString windows = hostFolder(HostFolder::Windows);
    const QString hostSystem = windows + QStringLiteral("/System32");
    const QString hostDrivers = hostSystem + QStringLiteral("/drivers");
    const QString hostStore = windows + DeviceStackFiles::driverStoreFolder;
    const QString hostInf = windows + QStringLiteral("/inf/");
    const QString mount = mountDirectory;
    const QString imageSystem = mount + QStringLiteral("/Windows/System32");
    const QString imageDrivers = imageSystem + QStringLiteral("/drivers");
    const QString imageInf = mount + DeviceStackFiles::imageInfFolder;

    QStringList scanList;
    QStringList catalogList;
    QStringList packages;
    bool succeeded = true;
    const auto fail = [&](const ErrorStatus& status) {
        exceptions.append(status);
        succeeded = false;
    };

    for (const char* file : bluetoothServiceFiles) {
        const QString name = QLatin1String(file);
        const QString source = hostSystem + QLatin1Char('/') + name;
        if (!DeviceStackFiles::pathExists(source)) {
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

    const ScanResult scan = DependencyScanner::scan(ScanRequest { scanList, imageSystem, hostSystem }, exceptions);
    qDebug() << "Bluetooth dependency scan: scanned" << scan.scanned << "copied" << scan.copied << "unresolved"
             << scan.unresolved.size();
    if (!scan.unresolved.isEmpty())
        qDebug() << "Unresolvable Bluetooth dependencies:" << scan.unresolved;

    int firmwareFiles = 0;
    for (const QString& folder : DeviceStackFiles::subFolders(hostStore)) {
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
        if (!DeviceStackFiles::pathExists(source)) {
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
        if (!DeviceStackFiles::pathExists(source)) {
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

    const QString catalogFolder = mount + DeviceStackFiles::imageCatalogFolder;
    QDir().mkpath(nativeFilePath(toLongPath(catalogFolder)));
    QStringList catalogs;
    for (const QString& file : catalogList)
        DeviceStackFiles::appendOnce(catalogs, resolveCatalogsForFile(file));
    int catalogsCopied = 0;
    for (const QString& catalog : catalogs) {
        if (const ErrorStatus status = fileCopyPrivileged(
                catalog, catalogFolder + QLatin1Char('/') + DeviceStackFiles::lastElement(catalog), false);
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
