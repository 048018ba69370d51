/*
 * Finds winre.wim on the running computer and copies it into the working folder as the boot WIM.
 * The constructor fills the members from ReAgent.xml, and they decide both availability and where
 * prepare looks first. prepare builds a list of candidate partitions, the configured one ahead of
 * the guessed ones, then mounts, copies from and unmounts them one at a time until a copy
 * succeeds. The system drive is tried last. The image's wimPath is set only after a successful
 * copy.
 */
#include "builder/image/WinReSource.h"

#include "builder/image/HostArchitecture.h"
#include "builder/image/HostFolders.h"
#include "builder/services/DiskEnumeration.h"
#include "builder/services/FileUtilities.h"

#include "winapi/files/FileAttributes.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

const QString DefaultWinRePath = QStringLiteral("/Recovery/WindowsRE");
const QString WinReFileName = QStringLiteral("/winre.wim");
constexpr quint32 CopyAttributesToClear = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Compares by id, which keeps a partition matched by the configuration from being tried a second
// time as a recovery or unmounted one.
bool listed(const QList<PartitionInfo>& candidates, const PartitionInfo& partition)
{
    for (const PartitionInfo& candidate : candidates)
        if (candidate.id == partition.id)
            return true;
    return false;
}

} // namespace

WinReSource::WinReSource()
{
    const QString fileName = hostFolder(HostFolder::Windows) + QStringLiteral("/System32/Recovery/ReAgent.xml");
    QFile file(nativeFilePath(fileName));
    // Without the file the members keep their defaults: m_installed stays false and the source
    // reports itself unavailable.
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "failed to open:" << fileName;
        return;
    }
    readConfiguration(&file);
    if (m_installed) {
        qDebug() << "WinRE path:" << m_winRePath;
        qDebug() << "WinRE identifier:" << m_diskIdentifier;
        qDebug() << "WinRE offset:" << m_partitionOffset;
    }
}

void WinReSource::readConfiguration(QIODevice* file)
{
    QXmlStreamReader reader(file);
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes attributes = reader.attributes();
            if (reader.name() == QLatin1String("InstallState")) {
                bool ok = false;
                const int state = attributes.value(QLatin1String("state")).toInt(&ok);
                // A missing or non-numeric state counts as not installed, just as 0 does;
                // state="1" gives true.
                m_installed = ok && state != 0;
            } else if (reader.name() == QLatin1String("WinreLocation")) {
                m_winRePath = attributes.value(QLatin1String("path")).toString();
                if (m_winRePath.isEmpty()) {
                    m_winRePath = DefaultWinRePath;
                    qDebug() << "WinRE path not specified, using default" << m_winRePath;
                }
                bool ok = false;
                const int id = attributes.value(QLatin1String("id")).toInt(&ok);
                // A positive id is kept as decimal text, otherwise the guid is taken: id="5" gives
                // "5", while id="0" or no id gives the guid attribute. prepare compares this text
                // with DiskInfo's identifier, so both must be written the same way.
                m_diskIdentifier
                    = ok && id > 0 ? QString::number(id) : attributes.value(QLatin1String("guid")).toString();
                m_partitionOffset = attributes.value(QLatin1String("offset")).toULongLong(&ok);
                if (!ok)
                    m_partitionOffset = 0;
            }
        }
    }
    if (reader.hasError())
        qDebug() << "failed parsing ReAgent.xml:" << reader.errorString();
}

bool WinReSource::isAvailable() const
{
    return m_installed;
}

QList<::Architecture> WinReSource::supportedArchitectures() const
{
    if (!m_installed)
        return {};
    return { hostArchitecture() };
}

ErrorStatus WinReSource::prepare(::Architecture architecture, WorkingImage* image)
{
    const ErrorStatus begun = beginPrepare(architecture, image);
    if (begun.code != ErrorStatus::Success)
        return begun;

    const QList<DiskInfo> disks = enumerateDisks();
    QList<PartitionInfo> candidates;
    for (const DiskInfo& disk : disks) {
        if (disk.identifier != m_diskIdentifier)
            continue;
        // Identifier and offset must both match; a partition at the right offset on another disk
        // is not taken here.
        for (const PartitionInfo& partition : disk.partitions)
            if (quint64(partition.offset) == m_partitionOffset) {
                qDebug() << "Found a partition matching the identifier" << partition;
                candidates << partition;
                break;
            }
        // Only the first disk with the identifier is searched, even when none of its partitions
        // has the offset.
        break;
    }
    // The second pass covers every disk and appends, so an exact match from the first pass stays
    // at the front. A partition of another type that already has a mount point is left out.
    for (const DiskInfo& disk : disks)
        for (const PartitionInfo& partition : disk.partitions) {
            const bool already = listed(candidates, partition);
            if (partition.type == PartitionType::Recovery && !already) {
                qDebug() << "Adding a recovery partition" << partition;
                candidates << partition;
            } else if (partition.type == PartitionType::EfiSystem && !already) {
                qDebug() << "Adding a system reserved partition" << partition;
                candidates << partition;
            } else if (partition.mountPoints.isEmpty() && !already) {
                qDebug() << "Adding a mysterious partition" << partition;
                candidates << partition;
            }
        }

    const QDir working(image->workingDirectory);
    // Mount points are Windows folders: the working folder's Windows form where it has one.
    QString mountFolder = toLongPath(working.filePath(QStringLiteral("temp")));
    // Four characters are cut, so "\\?\C:\work\temp" becomes "C:\work\temp". The UNC form keeps
    // its prefix, since the cut would leave "UNC\server\share", which is no share path.
    if (mountFolder.startsWith(QLatin1String("\\\\?\\")) && !mountFolder.startsWith(QLatin1String("\\\\?\\UNC\\")))
        mountFolder = mountFolder.mid(4);
    const QString bootWim = bootWimPath(*image);
    for (PartitionInfo& partition : candidates) {
        // A partition that cannot be mounted is passed over; there is no mount point to remove for
        // it.
        if (!partition.setMountPoint(mountFolder))
            continue;
        // The parts are joined without a separator, so m_winRePath has to begin with one, as the
        // default path does.
        const ErrorStatus copied = fileCopy(mountFolder + m_winRePath + WinReFileName, bootWim, true, true);
        if (copied.code == ErrorStatus::Success) {
            image->wimPath = bootWim;
            clearFileAttributes(bootWim, CopyAttributesToClear);
        }
        // Unmounting comes before the result is acted on, so the partition is released on success
        // and failure alike and the same folder is free for the next candidate.
        partition.removeMountPoint(mountFolder);
        if (copied.code == ErrorStatus::Success) {
            qDebug() << "Using the WinRE image found on partition" << partition;
            return ErrorStatus();
        }
    }

    qDebug() << "Trying for one on the root of the system drive";
    const QString onSystemDrive = hostFolder(HostFolder::SystemDrive) + m_winRePath + WinReFileName;
    if (QFileInfo::exists(nativeFilePath(onSystemDrive))) {
        qDebug() << "Using the WinRE image found on the system drive";
        // A failed copy here falls through to the same WinReNotFound as a missing file.
        if (fileCopy(onSystemDrive, bootWim, true, true).code == ErrorStatus::Success) {
            image->wimPath = bootWim;
            clearFileAttributes(bootWim, CopyAttributesToClear);
            return ErrorStatus();
        }
    }
    qDebug() << "Unable to find WinRE image";
    qDebug() << disks;
    return ErrorStatus(ErrorStatus::WinReNotFound, QString());
}

QStringList WinReSource::featurePackages(::Architecture) const
{
    return {};
}
