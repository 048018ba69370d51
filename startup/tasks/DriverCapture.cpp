#include "startup/tasks/DriverCapture.h"

#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"
#include "startup/core/WindowsPath.h"
#include "startup/tasks/PowerShell.h"
#include "startup/tasks/StartDetached.h"
#include "startup/utils/System.h"

#include "common/Trust/PrivateFolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#ifndef _WIN32
#include "winapi/com/Com.h"
#endif

#include <memory>

namespace {

constexpr char DriverListFolder[] = "Relax";
constexpr char DriverExportFolder[] = "Drivers";
constexpr char CaptureScriptName[] = "driverCapture.ps1";
constexpr char CopySource[] = "C:\\Drivers\\*";
constexpr char CopyDestination[] = "%1\\%2\\%3\\%4\\";
constexpr char CopyFlags[] = "/chisrky";
constexpr char Xcopy[] = "xcopy.exe";
constexpr char DeviceManagerHost[] = "mmc.exe";
constexpr char DeviceManager[] = "devmgmt.msc";
constexpr char ProblemDevices[] = "Win32_PnPEntity Where ConfigManagerErrorCode!=0";
// Windows's fallback for a display without its own driver.
constexpr char BasicDisplayAdapter[] = "Microsoft Basic Display Adapter";

bool isUncPath(const QString& path)
{
    return path.startsWith(QLatin1String("\\\\"));
}

QString rootFolder(const QString& name)
{
    return WindowsPath::systemDriveRoot() + name;
}

} // namespace

const char DriverCapture::CaptureScript[]
    = "Get-WindowsDriver -Online | Out-File \"$env:SystemDrive\\Relax\\driver.log\"\n"
      "Export-WindowsDriver -Online -destination \"$env:SystemDrive\\Drivers\"\n";

DriverCapture::DriverCapture(const SystemInfo& system, QObject* parent)
    : m_systemInfo(system)
{
    setParent(parent);
    m_skippable = true;
    m_retriable = true;
}

void DriverCapture::loadOptions(const StartupOptions& options)
{
    IAction::loadOptions(options);
    m_driversPath = options.value(QLatin1String(StartupOptionNames::DriverCapturePath));
    m_shareUser = options.value(QLatin1String(StartupOptionNames::DriverCaptureShareUser));
    m_sharePassword = options.value(QLatin1String(StartupOptionNames::DriverCaptureSharePassword));
}

void DriverCapture::start()
{
    m_clock.start();
    emit started(tr("Capturing drivers..."));
    emit update(
        QString(),
        tr("System: %1 %2 (Serial: %3)").arg(m_systemInfo.manufacturer, m_systemInfo.model, m_systemInfo.serialNumber));
    const QString primary = tr("An error occurred while capturing device drivers for the system: %1 %2 (serial: %3).")
                                .arg(m_systemInfo.manufacturer, m_systemInfo.model, m_systemInfo.serialNumber);
    if (!m_live) {
        emit error(primary, tr("Drivers can't be captured during a dry run!"), true, true, true);
        return;
    }
    const auto fail = [&](const QString& secondary) {
        waitMinimumDuration();
        emit error(primary, secondary, isRetriable(), isSkippable(), false);
    };
    if (!findMissingDrivers())
        return fail(tr("Driver(s) seem to be missing, please install any missing drivers before retrying."));

    m_madeDriverList = m_madeDriverExport = false;
    if (!prepareDirectories())
        fail(tr("Preparation for the driver capture failed, please check driver destination path before retrying."));
    else if (!captureDrivers())
        fail(tr("Failed capturing device drivers from the system."));
    else if (!uploadDrivers())
        fail(tr("Unable to save the captured drivers to the provided destination, please check driver destination "
                "path before retrying."));
    else {
        waitMinimumDuration();
        if (!m_cancelled.load())
            emit finished();
    }
    cleanUp();
}

void DriverCapture::cleanUp()
{
    // Folders that were there before the attempt hold someone else's files.
    if (m_madeDriverList)
        removeRootDirectory(QLatin1String(DriverListFolder));
    if (m_madeDriverExport)
        removeRootDirectory(QLatin1String(DriverExportFolder));
    m_madeDriverList = m_madeDriverExport = false;
    if (m_shareMounted)
        m_shareMounted = !Utils::System::unmountNetworkDrive(QLatin1String(ShareDrive));
}

bool DriverCapture::findMissingDrivers()
{
    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    IEnumWbemClassObject* enumerator = nullptr;
    int missing = 0;
    bool comInitialised = false;
    if (SUCCEEDED(Utils::System::connectWmi(&locator, &services, &comInitialised))
        && SUCCEEDED(Utils::System::wmiQuery(services, &enumerator, QStringLiteral("*"), QLatin1String(ProblemDevices)))
        && enumerator) {
        for (;;) {
            IWbemClassObject* device = nullptr;
            ULONG returned = 0;
            enumerator->Next(WBEM_INFINITE, 1, &device, &returned);
            if (returned != 1 || !device)
                break;
            VARIANT name {};
            VARIANT installDate {};
            const QString nameText = SUCCEEDED(device->Get(L"Name", 0, &name, nullptr, nullptr))
                ? Utils::System::variantToString(name)
                : QString();
            const QString dateText = SUCCEEDED(device->Get(L"InstallDate", 0, &installDate, nullptr, nullptr))
                ? Utils::System::variantToString(installDate)
                : QString();
            VariantClear(&name);
            VariantClear(&installDate);
            device->Release();
            if (nameText.isEmpty() || dateText.isEmpty() || nameText == QLatin1String(BasicDisplayAdapter)) {
                qDebug().noquote()
                    << QStringLiteral("Problematic driver found: '%1' (install date: %2)").arg(nameText, dateText);
                ++missing;
            }
        }
        qDebug().noquote() << QStringLiteral("%1 missing driver(s) found").arg(missing);
    }
    if (enumerator)
        enumerator->Release();
    if (services)
        services->Release();
    if (locator)
        locator->Release();
    if (comInitialised)
        CoUninitialize();

    if (missing > 0) {
        qDebug() << "Starting the 'devmgmt.msc' app";
        startDetached(QLatin1String(DeviceManagerHost), { QLatin1String(DeviceManager) });
    }
    return missing == 0;
}

bool DriverCapture::prepareDirectories()
{
    // An empty destination would put the library at the root of whatever drive is current.
    if (m_driversPath.trimmed().isEmpty()) {
        qDebug() << "No driver capture destination is configured";
        return false;
    }
    if (isUncPath(m_driversPath)) {
        if (!Utils::System::mountNetworkDrive(QLatin1String(ShareDrive), m_driversPath, m_shareUser, m_sharePassword))
            return false;
        m_shareMounted = true;
    }
    return createRootDirectory(QLatin1String(DriverListFolder), m_madeDriverList)
        && createRootDirectory(QLatin1String(DriverExportFolder), m_madeDriverExport);
}

bool DriverCapture::createRootDirectory(const QString& name, bool& made)
{
    const QString path = WindowsPath::native(rootFolder(name));
    if (QFileInfo::exists(path))
        return true;
    if (!QDir().mkpath(path)) {
        qDebug() << "Couldn't create directory:" << rootFolder(name);
        return false;
    }
    made = true;
    return true;
}

void DriverCapture::removeRootDirectory(const QString& name)
{
    QDir folder(WindowsPath::native(rootFolder(name)));
    if (folder.exists() && !folder.removeRecursively())
        qDebug() << "Couldn't remove directory:" << rootFolder(name);
}

bool DriverCapture::captureDrivers()
{
    const Common::Trust::PrivateFolder folder(QDir::tempPath(), QLatin1String(Utils::System::RunFolderPrefix));
    const QString scriptPath = folder.FilePath(QLatin1String(CaptureScriptName));
    if (!folder.WriteFile(QLatin1String(CaptureScriptName), CaptureScript)) {
        qDebug() << "Failed to create temporary driver capture script file:" << scriptPath;
        return false;
    }

    std::unique_ptr<QProcess> process(Utils::System::execProcess(
        QLatin1String(PowerShell),
        { QStringLiteral("-ExecutionPolicy"), QStringLiteral("ByPass"), QStringLiteral("-File"), scriptPath }, true));
    if (!Utils::System::waitForProcess(process.get(), m_cancelled)) {
        process.reset();
        return false;
    }
    const int exitCode = process->exitCode();
    const QString output = QString::fromLocal8Bit(process->readAllStandardOutput()).trimmed();
    const QString errors = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
    process.reset();
    if (exitCode != 0) {
        qDebug().noquote() << QStringLiteral("Capture drivers script failed with exit code: %1").arg(exitCode);
        if (!errors.isEmpty())
            qDebug() << "Error:" << errors;
        if (!output.isEmpty())
            qDebug() << "Output:" << output;
        return false;
    }
    qDebug() << "Drivers have been captured.";
    if (!output.isEmpty())
        qDebug() << "Output:" << output;
    return true;
}

bool DriverCapture::uploadDrivers()
{
    QStringList missing;
    if (m_systemInfo.manufacturer.isEmpty())
        missing << QStringLiteral("Computer Manufacturer");
    if (m_systemInfo.model.isEmpty())
        missing << QStringLiteral("Computer Model");
    if (m_systemInfo.architecture.isEmpty())
        missing << QStringLiteral("CPU Architecture");
    if (!missing.isEmpty()) {
        qDebug().noquote() << "Unable to determine upload directory because one or more fields are missing:"
                           << missing.join(QStringLiteral(", "));
        return false;
    }
    if (isUncPath(m_driversPath) && !m_shareMounted) {
        qDebug() << "Upload destination wasn't ever mounted successfully";
        return false;
    }
    const QString base = m_shareMounted ? QLatin1String(ShareDrive) : m_driversPath;
    const QString destination = QLatin1String(CopyDestination)
                                    .arg(base, Utils::System::sanitizeFileName(m_systemInfo.manufacturer),
                                         Utils::System::sanitizeFileName(m_systemInfo.model),
                                         Utils::System::sanitizeFileName(m_systemInfo.architecture));
    std::unique_ptr<QProcess> process(Utils::System::execProcess(
        QLatin1String(Xcopy), { QLatin1String(CopySource), destination, QLatin1String(CopyFlags) }, true));
    if (!Utils::System::waitForProcess(process.get(), m_cancelled))
        return false;
    if (process->exitCode() != 0) {
        qDebug() << "Driver uploaded process exited with error:" << process->exitCode();
        return false;
    }
    qDebug() << "Drivers have been uploaded to the configured destination";
    return true;
}
