#include "builder/image/UsbDestination.h"

#include "builder/image/Bcdedit.h"
#include "builder/image/BootFiles.h"
#include "builder/image/HostFolders.h"
#include "builder/image/MediumArchitecture.h"
#include "builder/image/SystemError.h"
#include "builder/image/ToolProcess.h"
#include "builder/image/Tr.h"
#include "builder/services/DiskEnumeration.h"
#include "builder/services/FileUtilities.h"
#include "builder/services/RunFolders.h"
#include "common/Trust/DriveClaims.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/storage/FileApi.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <future>
#include <map>

namespace {

Q_LOGGING_CATEGORY(lcBuilderUsbDestination, "builder.usb")

constexpr int labelMaxLength = 11;
// FAT32 partitions Windows formats stop at 32 GiB.
constexpr qint64 fat32DiskLimit = 34359738368;
constexpr int diskpartAttempts = 3;

// %1 disk index, %2 partition line with its own line feed, %3 label, %4 drive letter.
constexpr const char* diskpartTemplate = "select disk %1\n"
                                         "clean\n"
                                         "convert mbr\n"
                                         "%2\n"
                                         "select partition 1\n"
                                         "format fs=fat32 label=\"%3\" quick\n"
                                         "assign letter %4\n"
                                         "active\n";
constexpr const char* wholeDiskPartition = "create partition primary\n";
constexpr const char* cappedPartition = "create partition primary size=32768\n";

ErrorStatus refused(const QString& why)
{
    qCDebug(lcBuilderUsbDestination).noquote() << "USB save - refused:" << why;
    return ErrorStatus(ErrorStatus::DestinationUnavailable, why);
}

// The folder of a path as this computer sees it, to compare where paths lie.
QString comparable(const QString& path)
{
    const QString native = nativeFilePath(path);
    const QString canonical = QFileInfo(native).canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? QFileInfo(native).absoluteFilePath() : canonical);
}

bool isBelow(const QString& path, const QString& root)
{
    if (path.isEmpty() || root.isEmpty())
        return false;
    const Qt::CaseSensitivity cs = QDir::separator() == QLatin1Char('\\') ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return path.compare(root, cs) == 0
        || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'), cs);
}

// Whether a volume of the disk holds the path.
bool holds(const DiskInfo& disk, const QString& path)
{
    const QString wanted = comparable(path);
    for (const PartitionInfo& partition : disk.partitions)
        for (const QString& mountPoint : partition.mountPoints)
            if (isBelow(wanted, comparable(mountPoint)))
                return true;
    return false;
}

// Puts what Windows still caches for the volume onto the stick.
ErrorStatus flushVolume(const QString& letter)
{
    const std::wstring name = (QStringLiteral("\\\\.\\") + letter).toStdWString();
    const HANDLE volume = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (volume == INVALID_HANDLE_VALUE)
        return ErrorStatus(ErrorStatus::UsbCopyFailed, makeSystemError(GetLastError()).detail.trimmed());
    const bool flushed = FlushFileBuffers(volume);
    const DWORD error = GetLastError();
    CloseHandle(volume);
    if (!flushed)
        return ErrorStatus(ErrorStatus::UsbCopyFailed, makeSystemError(error).detail.trimmed());
    return ErrorStatus();
}

} // namespace

UsbDestination::UsbDestination(Pauses pauses)
    : m_pauses(pauses)
{
}

ErrorStatus UsbDestination::save(const WorkingImage& image, const QString& destination)
{
    qCDebug(lcBuilderUsbDestination) << "Starting USB save to" << destination;
    if (!image.volumeLabel.isEmpty()) {
        static const QRegularExpression validLabel(QStringLiteral("^([a-zA-Z0-9_\\- ]{1,11})$"));
        if (validLabel.match(image.volumeLabel).hasMatch()) {
            volumeLabel = image.volumeLabel;
        } else {
            if (image.volumeLabel.size() <= labelMaxLength)
                qCDebug(lcBuilderUsbDestination) << "Provided label may only consist of letters a-zA-Z, numbers 0-9, "
                                                    "spaces, underscores, and dashes";
            else
                qCDebug(lcBuilderUsbDestination)
                    << "Provided label may not exceed the maximum of" << labelMaxLength << "characters";
            qCInfo(lcBuilderUsbDestination)
                << "Overriding invalid volume label with" << QString::fromLatin1(DefaultVolumeLabel);
        }
    }
    const QString content = image.workingDirectory + QStringLiteral("/media");
    // As for an ISO: a stick of another architecture than its boot files would not start,
    // and it is refused before any drive is touched.
    ::Architecture architecture = ::Architecture::None;
    if (const ErrorStatus checked = checkMediumArchitecture(image, content, architecture);
        checked.code != ErrorStatus::Success) {
        qCDebug(lcBuilderUsbDestination).noquote() << "USB save - refused:" << checked.detail;
        return checked;
    }
    if (!QFileInfo::exists(nativeFilePath(content + QStringLiteral("/bootmgr.efi")))) {
        qCDebug(lcBuilderUsbDestination) << "Boot files not found, copying boot files to content directory";
        const ErrorStatus copied = copyBootFiles(content);
        if (copied.code != ErrorStatus::Success)
            return ErrorStatus(ErrorStatus::BootloadersUnavailable, copied.detail);
        qCDebug(lcBuilderUsbDestination) << "Boot files copied successfully";
    }
    if (QFileInfo::exists(nativeFilePath(content + QStringLiteral("/EFI/Microsoft/Boot/BCD")))) {
        QString output;
        if (!runBcdedit({ QStringLiteral("/store"), QDir(content).filePath(QStringLiteral("EFI/Microsoft/Boot/BCD")),
                          QStringLiteral("/set"), QStringLiteral("{globalsettings}"), QStringLiteral("highestmode"),
                          QStringLiteral("on") },
                        output))
            qCDebug(lcBuilderUsbDestination) << "Failed to set 'highestmode' to 'on' in the EFI's BCD globalsettings";
    }
    if (!destination.contains(QLatin1Char(',')))
        return saveDevice(content, destination);

    const QStringList devices = destination.split(QLatin1Char(','), Qt::SkipEmptyParts);
    qCDebug(lcBuilderUsbDestination) << "Multiple USB destinations specified:" << devices.size() << "device(s)";
    // By location, so results are gathered in its order; a location given twice is written once.
    std::map<QString, std::future<ErrorStatus>> results;
    for (const QString& device : devices)
        if (results.find(device) == results.end())
            results.emplace(device, std::async(std::launch::async, [this, content, device] {
                                return saveDevice(content, device);
                            }));
    QString gathered;
    for (auto& [device, pending] : results) {
        const ErrorStatus result = pending.get();
        if (result.code == ErrorStatus::Success)
            continue;
        if (!gathered.isEmpty())
            gathered += QStringLiteral("\n\n");
        gathered += tr("USB Destination %1 encountered error: %2").arg(device, result.message(true));
    }
    if (!gathered.isEmpty())
        return ErrorStatus(ErrorStatus::UsbCreateFailed, gathered);
    return ErrorStatus();
}

ErrorStatus UsbDestination::saveDevice(const QString& contentFolder, const QString& device)
{
    qCDebug(lcBuilderUsbDestination) << "Preparing USB device at" << device;
    // The letter goes into diskpart's script: nothing but a drive root may reach it.
    static const QRegularExpression driveRoot(QStringLiteral("^[A-Za-z]:\\\\$"));
    if (!driveRoot.match(device).hasMatch())
        return refused(tr("Not the root of a drive: %1").arg(device));

    const QList<DiskInfo> disks = enumerateDisks();
    const DiskInfo* target = nullptr;
    for (const DiskInfo& disk : disks)
        for (const PartitionInfo& partition : disk.partitions)
            for (const QString& mountPoint : partition.mountPoints)
                if (mountPoint == device)
                    target = &disk;
    if (!target) {
        qCDebug(lcBuilderUsbDestination) << "USB save - target volume is not listed as available";
        return ErrorStatus(ErrorStatus::DestinationUnavailable, QString());
    }
    if (!target->removable)
        return refused(tr("Disk %1 is not removable").arg(target->index));
    const std::pair<QString, QString> kept[] = {
        { hostFolder(HostFolder::SystemDrive) + QStringLiteral("\\"), tr("the system drive") },
        { contentFolder, tr("the working folder") },
        { QDir::tempPath(), tr("the temporary folder") },
    };
    for (const auto& [path, what] : kept)
        if (holds(*target, path))
            return refused(tr("Disk %1 holds %2").arg(target->index).arg(what));
    // A stick another program of the suite has listed or works on (an eraser) is left to it.
    const std::string drivePath = "\\\\.\\PhysicalDrive" + std::to_string(target->index);
    if (std::string holder; !Common::Trust::DriveClaims::Claim(drivePath, &holder))
        return refused(QString::fromStdString(Common::Trust::DriveClaims::InUseText(drivePath, holder)));
    qCDebug(lcBuilderUsbDestination) << "USB device found: disk" << target->index << "size:" << target->size << "bytes";

    QString partitionLine = QString::fromLatin1(wholeDiskPartition);
    if (target->size > fat32DiskLimit) {
        qCDebug(lcBuilderUsbDestination) << "USB Destination - device exceeds the size allowed by Fat32 formatting. "
                                            "Size of the volume will be limited to 32GB";
        partitionLine = QString::fromLatin1(cappedPartition);
    }
    const QString letter = device.left(2);
    const QString script
        = QString::fromLatin1(diskpartTemplate).arg(QString::number(target->index), partitionLine, volumeLabel, letter);
    qCDebug(lcBuilderUsbDestination) << "Running diskpart format script for disk" << target->index;
    const ErrorStatus formatted = runDiskpart(script);
    if (formatted.code != ErrorStatus::Success) {
        qCDebug(lcBuilderUsbDestination) << "USB save - diskpart format failed.";
        return formatted;
    }
    qCDebug(lcBuilderUsbDestination) << "USB device formatted successfully";
    qCDebug(lcBuilderUsbDestination) << "Writing boot sector to" << letter;
    const ToolOutcome bootsect = runTool(
        QStringLiteral("bootsect.exe"),
        { QStringLiteral("/nt60"), letter, QStringLiteral("/force"), QStringLiteral("/mbr") }, m_pauses.toolTimeoutMs);
    if (!bootsect.finished || bootsect.exitCode != 0) {
        qCDebug(lcBuilderUsbDestination) << "USB save - bootsect.exe /nt60" << letter << "/force /mbr has failed";
        qCDebug(lcBuilderUsbDestination) << "bootsect.exe exit code:" << bootsect.exitCode;
        qCDebug(lcBuilderUsbDestination).noquote() << QString::fromUtf8(bootsect.output);
        return ErrorStatus(ErrorStatus::UsbFormatFailed, QString::fromUtf8(bootsect.output));
    }
    qCDebug(lcBuilderUsbDestination) << "Copying content to USB device:" << contentFolder << "->" << device;
    const ErrorStatus copied = directoryCopy(contentFolder, device, {});
    if (copied.code != ErrorStatus::Success)
        return ErrorStatus(ErrorStatus::UsbCopyFailed, copied.detail);
    if (const ErrorStatus flushed = flushVolume(letter); flushed.code != ErrorStatus::Success) {
        qCDebug(lcBuilderUsbDestination) << "USB save - flushing" << letter << "failed:" << flushed.detail;
        return flushed;
    }
    qCDebug(lcBuilderUsbDestination) << "USB device created successfully at" << device;
    return ErrorStatus();
}

ErrorStatus UsbDestination::runDiskpart(const QString& script)
{
    // In a working folder of its own, so that a killed run's script goes with its folder.
    const QString folder = makeWorkingFolder();
    const struct ScriptFolder {
        QString path;
        ~ScriptFolder() { RunFolders::remove(path); }
    } scriptFolder { folder };
    QTemporaryFile file(folder + QStringLiteral("/diskpart-XXXXXX.txt"));
    if (!file.open()) {
        qCDebug(lcBuilderUsbDestination) << "USB save - unable to create diskpart script";
        return ErrorStatus(ErrorStatus::UsbFormatFailed, tr("Unable to create diskpart script"));
    }
    file.write(script.toUtf8());
    file.close();
    ErrorStatus result(ErrorStatus::UsbFormatFailed, QString());
    for (int attempt = 0; attempt < diskpartAttempts; ++attempt) {
        const ToolOutcome run
            = runTool(QStringLiteral("diskpart.exe"),
                      { QStringLiteral("/s"), QDir::toNativeSeparators(file.fileName()) }, m_pauses.toolTimeoutMs);
        if (run.finished && run.exitCode == 0) {
            result = ErrorStatus();
            QThread::msleep(unsigned(m_pauses.afterDiskpartMs));
            break;
        }
        qCDebug(lcBuilderUsbDestination) << "USB save - diskpart script failed.";
        qCDebug(lcBuilderUsbDestination) << "diskpart.exe exit code:" << run.exitCode;
        qCDebug(lcBuilderUsbDestination).noquote() << QString::fromUtf8(run.output);
        result = ErrorStatus(ErrorStatus::UsbFormatFailed, QString::fromUtf8(run.output));
        // One that had to be killed left the disk in no known state: it is not tried again.
        if (run.timedOut)
            break;
        QThread::msleep(unsigned(m_pauses.afterDiskpartFailureMs));
    }
    return result;
}

QList<DiskInfo> UsbDestination::availableDevices()
{
    QList<DiskInfo> available;
    for (const DiskInfo& disk : enumerateDisks()) {
        if (!disk.removable)
            continue;
        const bool mounted
            = std::any_of(disk.partitions.begin(), disk.partitions.end(), [](const PartitionInfo& partition) {
                  return !partition.mountPoints.isEmpty();
              });
        if (mounted)
            available << disk;
    }
    return available;
}
