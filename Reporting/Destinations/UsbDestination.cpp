/*
 * Finds or makes a mount point for a drive's first partition, then lets FileDestination do the
 * writing there. The constructor settles the directory and IsUsable reports the outcome, so it
 * must be asked before Save, which also takes down a mount point made here.
 */
#include "Reporting/Destinations/UsbDestination.h"

#include "common/Utils/FileSystem.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUsbDestination, "reporting.destination.usb")

namespace FileSystem = Common::Utils::FileSystem;
using Common::DataStructs::ErrorCode;

namespace Reporting::Destinations {

UsbDestination::UsbDestination(const device_ptr_t& device, const QString& path)
    : FileDestination(path)
{
    const auto& partitions = device->GetStorageDevice().Partitions;
    if (!partitions.empty() && !partitions.front().MountPoints.empty()) {
        directory = QString::fromStdString(partitions.front().MountPoints.front());
        return;
    }
    mountedHere = true;
    directory = QString::fromStdString(FileSystem::GetAvailableMountPoint());
    ErrorCode result = ErrorCode::ReportingError;
    // With no free mount point, result keeps ReportingError and IsUsable answers false.
    if (!directory.isEmpty()) {
        if (partitions.empty()) {
            directory.clear();
            result = ErrorCode::DeviceError;
        } else {
            result = FileSystem::MountReportingVolume(directory.toStdString(), partitions.front().VolumePath);
        }
    }
    mountSucceeded = result == ErrorCode::Success;
    qCInfo(lcUsbDestination) << "MountReportingVolume result" << int(result);
}

Common::DataStructs::StatusMessageList UsbDestination::Save(const Common::DataStructs::Report& report,
                                                            const QList<FileInfo>& files)
{
    const QString root = directory;
    QString folder = directory;
    // Both E:/ and E: become E:\reports, while a path that already ends in \reports stays as it
    // is.
    folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!folder.endsWith(QLatin1String("\\reports"))) {
        if (!folder.endsWith(QLatin1Char('\\')))
            folder += QLatin1Char('\\');
        folder += QStringLiteral("reports");
    }
    directory = folder;
    Common::DataStructs::StatusMessageList result = FileDestination::Save(report, files);
    // The bare mount path has to be back before DeleteMountPoint; the reports folder is set only
    // while the base class saves.
    directory = root;
    if (mountedHere)
        FileSystem::DeleteMountPoint(root.toStdString());
    return result;
}

} // namespace Reporting::Destinations
