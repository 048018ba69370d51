#include "builder/services/PartitionInfo.h"

#include "builder/services/FileUtilities.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/base/LastError.h"
#include "winapi/storage/VolumeApi.h"
#endif

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcBuilderPartition, "builder.disks")

QString MountPath(const QString& folder)
{
    QString path = QString(folder).replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('\\');
    return path;
}

} // namespace

bool PartitionInfo::setMountPoint(const QString& folder)
{
    const QString native = nativeFilePath(folder);
    if (!QFileInfo(native).isDir())
        QDir().mkpath(native);
    const QString mountPath = MountPath(folder);
    if (!SetVolumeMountPointW(mountPath.toStdWString().c_str(), path.toStdWString().c_str())) {
        qCDebug(lcBuilderPartition) << "SetVolumeMountPoint failed" << GetLastError();
        return false;
    }
    mountPoints.append(mountPath);
    return true;
}

bool PartitionInfo::removeMountPoint(const QString& folder)
{
    const QString mountPath = MountPath(folder);
    if (!DeleteVolumeMountPointW(mountPath.toStdWString().c_str())) {
        qCDebug(lcBuilderPartition) << "DeleteVolumeMountPoint failed" << GetLastError();
        return false;
    }
    mountPoints.removeAll(mountPath);
    return true;
}

QDebug operator<<(QDebug debug, const PartitionInfo& partition)
{
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "{Id: " << partition.id << ", Path: " << partition.path
                              << ", Label: " << partition.label << ", File System: " << partition.fileSystem
                              << ", Size: " << partition.size << ", Offset: " << partition.offset
                              << ", Type: " << int(partition.type) << ", MountPoints: " << partition.mountPoints << "}";
    return debug;
}
