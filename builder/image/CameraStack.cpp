#include "builder/image/CameraStack.h"

#include "builder/image/DeviceStackFiles.h"
#include "builder/image/DismImage.h"
#include "builder/image/HostArchitecture.h"
#include "builder/image/HostFolders.h"
#include "builder/image/OptionTexts.h"
#include "builder/services/CatalogResolution.h"
#include "builder/services/FileUtilities.h"
#include "builder/services/ResourceEmbedding.h"
#include "builder/services/RunFolders.h"

#ifndef _WIN32
#include "winapi/machine/PathMap.h"
#endif

#include <QCoreApplication>
#include <QDir>

namespace {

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
        if (!m_hostPackage.isEmpty() && DeviceStackFiles::pathExists(m_hostPackage + QLatin1Char('/') + name)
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
        if (DeviceStackFiles::pathExists(m_mount + imageFolder + QLatin1Char('/') + name))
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
        RunFolders::remove(nativeFilePath(path));
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const QString path;
};

} // namespace

ErrorStatus CameraStack::inject(Architecture target, const QString& mountDirectory, DismImage* dism,
                                QList<ErrorStatus>& exceptions)
{
    const QString architecture = architectureToText(target);
    if (architecture.isEmpty())
        return ErrorStatus(
            ErrorStatus::ImageConfigureFailed,
            QCoreApplication::translate("QObject", "UVC WinUSB injection skipped: unsupported target architecture"));
    if (target != hostArchitecture())
        return ErrorStatus(
            ErrorStatus::ImageConfigureFailed,
            QCoreApplication::translate("QObject",
                                        "UVC WinUSB injection skipped: host architecture does not match target "
                                        "architecture"));
    const QString windows = hostFolder(HostFolder::Windows);
    const QString mount = mountDirectory;
    const StagingFolder staging;
    const QString inf = staging.path + QStringLiteral("/uvc_winusb.inf");
    if (const ErrorStatus status = extractResource(inf, ResourceId::UvcWinUsbInf);
        status.code != ErrorStatus::Success) {
        qDebug() << "Failed to extract uvc_winusb.inf from resources";
        return status;
    }
    const QString hostPackage = DeviceStackFiles::findDriverStorePackage(
        architecture, windows + DeviceStackFiles::driverStoreFolder, QStringLiteral("winusb.inf"));
    if (hostPackage.isEmpty())
        qDebug() << "WinUSB DriverStore package not found, using System32 fallback";
    else
        qDebug() << "Found WinUSB DriverStore package:" << hostPackage;

    WinUsbStaging files(staging.path, hostPackage, mount, exceptions);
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

    if (!dism)
        return ErrorStatus(ErrorStatus::SessionStartFailed, QString());
    for (const DriverInfo& driver : dism->getDrivers(false)) {
        if (driver.classGuid.compare(cameraClass, Qt::CaseInsensitive) != 0
            && driver.classGuid.compare(imagingClass, Qt::CaseInsensitive) != 0)
            continue;
        qDebug() << "Removing competing driver:" << driver.publishedName << driver.className
                 << "(GUID:" << driver.classGuid << ")";
        if (const ErrorStatus status = dism->removeDriver(driver); status.code != ErrorStatus::Success) {
            qDebug() << "Failed to remove driver:" << driver.publishedName;
            exceptions.append(status);
        }
    }

    QStringList catalogFiles;
    if (files.copyStagedFile(QStringLiteral("WinUSB.sys"), drivers, true))
        catalogFiles << files.staged(QStringLiteral("WinUSB.sys"));
    if (files.copyStagedFile(QStringLiteral("WinUSB.dll"), QStringLiteral("/Windows/System32"), true))
        catalogFiles << files.staged(QStringLiteral("WinUSB.dll"));
    files.copyStagedFile(QStringLiteral("winusb.inf"), DeviceStackFiles::imageInfFolder, true);
    if (files.placeSupportDriver(QStringLiteral("Wdf01000.sys"), drivers, wdfStaged))
        catalogFiles << files.staged(QStringLiteral("Wdf01000.sys"));
    if (files.placeSupportDriver(QStringLiteral("usbccgp.sys"), drivers, compositeStaged))
        catalogFiles << files.staged(QStringLiteral("usbccgp.sys"));

    if (const ErrorStatus status = dism->addDriver(inf, true); status.code != ErrorStatus::Success) {
        qDebug() << "Failed to stage uvc_winusb.inf";
        exceptions.append(status);
    } else {
        const QString package = DeviceStackFiles::findDriverStorePackage(
            architecture, mount + "/Windows" + DeviceStackFiles::driverStoreFolder, QStringLiteral("uvc_winusb.inf"));
        if (package.isEmpty()) {
            qDebug() << "uvc_winusb FileRepository package not found after staging";
            exceptions.append(
                ErrorStatus(ErrorStatus::FileMissing, QStringLiteral("uvc_winusb FileRepository package")));
        } else if (const ErrorStatus copied = fileCopyPrivileged(files.staged(QStringLiteral("WinUSB.sys")),
                                                                 package + QStringLiteral("/WinUSB.sys"), true);
                   copied.code != ErrorStatus::Success) {
            qDebug() << "Failed to copy WinUSB.sys into FileRepository package";
            exceptions.append(copied);
        }
    }

    QStringList catalogs;
    for (const QString& file : catalogFiles)
        DeviceStackFiles::appendOnce(catalogs, resolveCatalogsForFile(file));
    if (catalogs.isEmpty())
        qDebug() << "No catalogs resolved for injected WinUSB binaries; image may fail Code Integrity at boot";
    const QString catalogFolder = mount + DeviceStackFiles::imageCatalogFolder;
    QDir().mkpath(nativeFilePath(toLongPath(catalogFolder)));
    for (const QString& catalog : catalogs) {
        const QString name = DeviceStackFiles::lastElement(catalog);
        qDebug() << "Injecting catalog" << name;
        if (const ErrorStatus status = fileCopyPrivileged(catalog, catalogFolder + QLatin1Char('/') + name, true);
            status.code != ErrorStatus::Success) {
            qDebug() << "Failed to inject catalog into image:" << name;
            exceptions.append(status);
        }
    }
    return ErrorStatus();
}
