#include "builder/image/SystemDestination.h"

#include "builder/image/BootFiles.h"
#include "builder/image/MediumArchitecture.h"

#include "builder/image/Bcdedit.h"
#include "builder/image/FirmwareQueries.h"
#include "builder/image/HostFolders.h"
#include "builder/image/Tr.h"
#include "builder/services/FileUtilities.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace {

Q_LOGGING_CATEGORY(lcBuilderSystemDestination, "builder.system")

constexpr const char* productFolder = "\\Corvane";
constexpr const char* systemBootFolder = "\\Corvane\\WinPE";

// The system drive as "X:": the product folder below it is removed whole, so nothing
// else may name where that is.
QString systemDrive()
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:$"));
    const QString value = hostFolder(HostFolder::SystemDrive);
    return drive.match(value).hasMatch() ? value : QStringLiteral("C:");
}

QString bootFolder()
{
    return systemDrive() + QLatin1String(systemBootFolder);
}

ErrorStatus bcdFailure(const char* detail)
{
    return ErrorStatus(ErrorStatus::BcdEditFailed, tr(detail));
}

} // namespace

QString SystemDestination::backupPath()
{
    return bootFolder() + QStringLiteral("\\bcd_backup");
}

QString SystemDestination::extractBcdGuid(const QString& output)
{
    static const QRegularExpression guid(
        QStringLiteral("\\{[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\}"));
    const QRegularExpressionMatch match = guid.match(output);
    if (!match.hasMatch()) {
        qCDebug(lcBuilderSystemDestination) << "Failed to extract a GUID from output:" << output;
        return QString();
    }
    return match.captured(0);
}

ErrorStatus SystemDestination::hasBackup()
{
    const QString path = backupPath();
    if (QFileInfo(nativeFilePath(path)).isFile()) {
        qCDebug(lcBuilderSystemDestination) << "BCD backup exists at" << path;
        return ErrorStatus();
    }
    qCDebug(lcBuilderSystemDestination) << "No BCD backup found at" << path;
    return ErrorStatus(ErrorStatus::FileMissing, tr("No BCD backup found"));
}

ErrorStatus SystemDestination::restoreBackup()
{
    const QString path = backupPath();
    if (!QFileInfo(nativeFilePath(path)).isFile()) {
        qCDebug(lcBuilderSystemDestination) << "No BCD backup found at" << path;
        return ErrorStatus(ErrorStatus::FileMissing, tr("No BCD backup found"));
    }
    QString output;
    if (!runBcdedit({ QStringLiteral("/import"), path }, output)) {
        qCDebug(lcBuilderSystemDestination) << "Failed to restore BCD backup from" << path;
        return bcdFailure("Failed to restore BCD backup");
    }
    qCDebug(lcBuilderSystemDestination) << "Successfully restored BCD backup from" << path;
    QDir folder(nativeFilePath(systemDrive() + QLatin1String(productFolder)));
    if (folder.exists()) {
        if (!folder.removeRecursively()) {
            qCDebug(lcBuilderSystemDestination) << "Failed to delete Corvane folder";
            return ErrorStatus(ErrorStatus::FileRemoveFailed, tr("Failed to delete Corvane folder"));
        }
        qCDebug(lcBuilderSystemDestination) << "Corvane folder deleted successfully";
    } else {
        qCDebug(lcBuilderSystemDestination) << "Corvane folder does not exist, nothing to delete.";
    }
    qCDebug(lcBuilderSystemDestination) << "BCD backup restored successfully";
    return ErrorStatus();
}

ErrorStatus SystemDestination::save(const WorkingImage& image, const QString&)
{
    qCDebug(lcBuilderSystemDestination) << "Starting system destination save - configuring BCD boot entries";
    // This computer's boot manager starts only images of its own architecture.
    if (const ErrorStatus checked = checkBootFilesArchitecture(mediumArchitecture(image));
        checked.code != ErrorStatus::Success) {
        qCDebug(lcBuilderSystemDestination).noquote() << checked.detail;
        return checked;
    }
    if (hasBackup().code == ErrorStatus::Success) {
        qCDebug(lcBuilderSystemDestination) << "Restoring the boot configuration an earlier build left first";
        restoreBackup();
    }
    const QString drive = systemDrive();
    const QString folder = bootFolder();
    qCDebug(lcBuilderSystemDestination) << "Copying WIM image to system boot directory";
    const ErrorStatus wim = fileCopy(image.wimPath, folder + QStringLiteral("\\corvane.wim"), true, true);
    if (wim.code != ErrorStatus::Success)
        return wim;
    qCDebug(lcBuilderSystemDestination) << "WIM image copied successfully";
    qCDebug(lcBuilderSystemDestination) << "Copying boot.sdi to system boot directory";
    const QString sdi = folder + QStringLiteral("\\boot.sdi");
    if (fileCopy(drive + QStringLiteral("\\Windows\\Boot\\DVD\\EFI\\boot.sdi"), sdi, true, true).code
        != ErrorStatus::Success) {
        const ErrorStatus pcat
            = fileCopy(drive + QStringLiteral("\\Windows\\Boot\\DVD\\PCAT\\boot.sdi"), sdi, true, true);
        if (pcat.code != ErrorStatus::Success)
            return pcat;
    }

    QString output;
    if (!runBcdedit({ QStringLiteral("/export"), backupPath() }, output)) {
        qCDebug(lcBuilderSystemDestination) << "Failed to create BCD backup";
        return bcdFailure("Failed to create BCD backup");
    }
    if (!runBcdedit({ QStringLiteral("/create"), QStringLiteral("/d"), QStringLiteral("Corvane Bootloader"),
                      QStringLiteral("/application"), QStringLiteral("osloader") },
                    output)) {
        qCDebug(lcBuilderSystemDestination) << "Failed to create BCD bootloader entry";
        return bcdFailure("Failed to create BCD bootloader entry");
    }
    const QString loader = extractBcdGuid(output);
    if (loader.isEmpty()) {
        restoreBackup();
        return bcdFailure("Failed to obtain GUID for BCD bootloader entry");
    }
    qCDebug(lcBuilderSystemDestination) << "New boot loader entry created. GUID:" << loader;
    output.clear();
    if (!runBcdedit(
            { QStringLiteral("/create"), QStringLiteral("/d"), QStringLiteral("Corvane"), QStringLiteral("/device") },
            output)) {
        // The loader entry made just before would stay in the store otherwise.
        restoreBackup();
        return bcdFailure("Failed to create BCD device options entry");
    }
    const QString device = extractBcdGuid(output);
    if (device.isEmpty()) {
        restoreBackup();
        return bcdFailure("Failed to obtain GUID for BCD device options entry");
    }
    qCDebug(lcBuilderSystemDestination) << "New device options entry created. GUID:" << device;
    qCDebug(lcBuilderSystemDestination) << "Configuring BCD entries for bootloader:" << loader
                                        << "and device options:" << device;

    const QString ramdisk
        = QStringLiteral("ramdisk=[%1]%2\\corvane.wim,%3").arg(drive, QLatin1String(systemBootFolder), device);
    const QString loaderPath = isUefiFirmware() ? QStringLiteral("\\Windows\\System32\\Boot\\winload.efi")
                                                : QStringLiteral("\\Windows\\System32\\Boot\\winload.exe");
    const QString locale = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    struct Step {
        QStringList arguments;
        const char* log;
        const char* detail;
    };
    const char* loaderFailure = "Failed to set values for BCD bootloader entry";
    const char* deviceFailure = "Failed to set values for BCD device options entry";
    const Step steps[] = {
        { { QStringLiteral("/set"), loader, QStringLiteral("device"), ramdisk }, loaderFailure, loaderFailure },
        { { QStringLiteral("/set"), loader, QStringLiteral("path"), loaderPath }, loaderFailure, loaderFailure },
        { { QStringLiteral("/set"), loader, QStringLiteral("osdevice"), ramdisk }, loaderFailure, loaderFailure },
        { { QStringLiteral("/set"), loader, QStringLiteral("locale"), locale }, loaderFailure, loaderFailure },
        { { QStringLiteral("/set"), loader, QStringLiteral("systemroot"), QStringLiteral("\\Windows") },
          loaderFailure,
          loaderFailure },
        { { QStringLiteral("/set"), loader, QStringLiteral("nx"), QStringLiteral("OptIn") },
          loaderFailure,
          loaderFailure },
        { { QStringLiteral("/set"), loader, QStringLiteral("detecthal"), QStringLiteral("Yes") },
          loaderFailure,
          loaderFailure },
        { { QStringLiteral("/set"), loader, QStringLiteral("winpe"), QStringLiteral("Yes") },
          loaderFailure,
          loaderFailure },
        { { QStringLiteral("/set"), loader, QStringLiteral("highestmode"), QStringLiteral("on") },
          loaderFailure,
          loaderFailure },
        { { QStringLiteral("/set"), device, QStringLiteral("ramdisksdidevice"), QStringLiteral("partition=") + drive },
          "Failed to configure CorvaneRAM entry.",
          deviceFailure },
        { { QStringLiteral("/set"), device, QStringLiteral("ramdisksdipath"),
            QLatin1String(systemBootFolder) + QStringLiteral("\\boot.sdi") },
          "Failed to configure CorvaneRAM entry.",
          deviceFailure },
        { { QStringLiteral("/timeout"), QStringLiteral("10") },
          "Failed to set boot menu timeout",
          "Failed to set boot menu timeout" },
        { { QStringLiteral("/default"), loader },
          "Failed to set new BCD entry as the default boot target",
          "Failed to set new BCD entry as the default boot target" },
        { { QStringLiteral("/set"), QStringLiteral("{bootmgr}"), QStringLiteral("displayorder"),
            QStringLiteral("{default}"), QStringLiteral("{current}") },
          "Failed to set new BCD entry as the new primary boot target",
          "Failed to set new BCD entry as the new primary boot target" },
    };
    for (const Step& step : steps) {
        if (runBcdedit(step.arguments, output))
            continue;
        qCDebug(lcBuilderSystemDestination).noquote() << step.log;
        restoreBackup();
        return bcdFailure(step.detail);
    }
    qCDebug(lcBuilderSystemDestination) << "BCD configuration completed successfully";
    if (runBcdedit({ QStringLiteral("/enum"), QStringLiteral("all") }, output)) {
        qCDebug(lcBuilderSystemDestination).noquote() << "---- BCD ENUM ----";
        qCDebug(lcBuilderSystemDestination).noquote() << output;
        qCDebug(lcBuilderSystemDestination).noquote() << "---- BCD END ----";
    }
    return ErrorStatus();
}
