/*
 * Rebuilds the drives named by a report's operations as bootable disks that show the result. Save
 * walks the jobs, draws a picture for each accepted operation and calls PrepareBootDrive, which
 * repartitions the drive through diskpart, copies the boot loader and the picture onto it and
 * gives the drive letter back. Drives are handled one after another, since they share the letter
 * B: and the two work files whose paths Save sets first. Failures become entries in the returned
 * list, so one bad drive does not stop the next.
 */
#include "Reporting/Destinations/BootableImageDestination.h"

#include "Reporting/Destinations/Splashscreen.h"
#include "Reporting/ReportingHelper.h"
#include "common/Utils/File.h"
#include "common/Utils/FileSystem.h"
#include "common/Utils/System.h"
#include "winapi/machine/PathMap.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <exception>

Q_LOGGING_CATEGORY(lcBootableDestination, "reporting.destination.bootable")

namespace FileSystem = Common::Utils::FileSystem;
using Common::DataStructs::StatusMessageList;

namespace Reporting::Destinations {

namespace {

constexpr int kWaitMs = 10000;

// The commands after the first act on the selected disk: clean drops its old partitioning, and the
// new 500 MB partition ends up as B:. PrepareBootDrive fills in %1 with the disk number. The
// letter must match partitionRoot, which the waiting and copying use.
const char* const partitionScript = "select disk %1\n"
                                    "clean\n"
                                    "convert mbr\n"
                                    "create partition primary size=500\n"
                                    "format quick fs=fat32 label=\"Quillmere\"\n"
                                    "automount enable\n"
                                    "assign letter=B\n";

// Only the letter is removed; the partition and its files stay, and B: is free for the next drive.
const char* const cleanUpScript = "select volume=B\n"
                                  "remove letter=B\n";

// The picture is the screen background, and gfxmode matches the 1024 by 768 pixels it is drawn at.
// Without the font the whole graphics block is skipped, so no picture shows. A timeout of -1 waits
// for a key, and the one entry powers the machine off.
const char* const grubConfiguration = "if loadfont /boot/grub/font.pf2 ; then\n"
                                      "\tset gfxmode=1024x768\n"
                                      "\tinsmod efi_gop\n"
                                      "\tinsmod efi_uga\n"
                                      "\tinsmod vbe\n"
                                      "\tinsmod gfxterm\n"
                                      "\tinsmod gfxterm_background\n"
                                      "\tterminal_output gfxterm\n"
                                      "\tinsmod png\n"
                                      "\tbackground_image /boot/grub/report.png\n"
                                      "fi\n"
                                      "\n"
                                      "insmod halt\n"
                                      "\n"
                                      "set menu_color_normal=white/black\n"
                                      "set menu_color_highlight=black/light-gray\n"
                                      "set default=\"Power-off\"\n"
                                      "set timeout=-1\n"
                                      "set theme=/boot/grub/theme.txt\n"
                                      "menuentry \"Power-off\" {\n"
                                      "halt}\n";

const char* const grubTheme = "title-text: \"\"\n"
                              "desktop-image: \"/boot/grub/report.png\"\n"
                              "+ boot_menu {\n"
                              "\tvisible=false\n"
                              "}\n";

const QString partitionRoot = QStringLiteral("B:");

// Waits until B: is there (or gone); the partition appears a moment after diskpart ends.
bool WaitForRoot(bool present)
{
    const QDeadlineTimer deadline(kWaitMs);
    // Checked about every 50 ms for up to 10 seconds. The backslash matters: B: alone means the
    // current folder of that drive, not its root.
    while (FileSystem::Exists((partitionRoot + QLatin1Char('\\')).toStdString()) != present) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

bool CopyMatching(const QString& from, const QString& filter, const QString& to)
{
    const QDir folder(winapi::PathMap::NativePath(from));
    // Subfolders are left out. The first failed copy ends the loop, and a filter that matches
    // nothing counts as success.
    for (const QString& name : folder.entryList({ filter }, QDir::Files)) {
        const QString target = to + QLatin1Char('\\') + name;
        if (!FileSystem::Copy(folder.filePath(name).toStdString(), target.toStdString()))
            return false;
    }
    return true;
}

} // namespace

// The folder given to the base is provisional: PrepareBootDrive points it at the new partition
// before any file is saved.
BootableImageDestination::BootableImageDestination(bool saveReportsToPartition, const QString& bootLoaderFolder)
    : FileDestination(QStringLiteral("/logs"))
    , saveReportsToPartition(saveReportsToPartition)
    , bootLoaderFolder(bootLoaderFolder)
{
}

void BootableImageDestination::SetQrCodeTemplate(const QString& text)
{
    qrCodeTemplate = text;
    // Kept apart from the text, so an empty template still selects the splash screen.
    hasQrCode = true;
}

QString BootableImageDestination::BootLoaderFolder() const
{
    if (!bootLoaderFolder.isEmpty())
        return bootLoaderFolder;
    // The drive the program runs from, as this machine names it; never the host's root.
    const QString program = winapi::PathMap::WindowsPath(QString::fromStdString(FileSystem::GetApplicationDirectory()));
    if (!winapi::PathMap::IsDrivePath(program))
        return {};
    // A program in C:\Tools gives C: and thus C:\boot-loaders\grub.
    return program.left(2) + QStringLiteral("\\boot-loaders\\grub");
}

StatusMessageList BootableImageDestination::Save(const Common::DataStructs::Report& report,
                                                 const QList<FileInfo>& files)
{
    StatusMessageList result;
    // The script and the picture of this save live in a folder of its own.
    QTemporaryDir work;
    // Both files vanish with the folder when Save returns, so RenderReportImage and RunScript
    // depend on these paths being set first. Each operation overwrites the files of the one
    // before.
    imagePath = work.filePath(QStringLiteral("report_log.png"));
    scriptPath = work.filePath(QStringLiteral("formatscript.txt"));
    int prepared = 0;
    for (const auto& job : report.Jobs) {
        if (!job || job->Operations.empty())
            continue;
        int successful = 0;
        int other = 0;
        // Counted over the whole job before any drawing, because each result card is given the
        // job's totals. Results 2, 2 and 3 make successful 2 and other 1.
        for (const auto& operation : job->Operations)
            (operation && operation->Result == 2 ? successful : other) += 1;
        for (const auto& operation : job->Operations) {
            if (!operation)
                continue;
            if (operation->Type == 3) {
                const std::string text
                    = tr("Cannot save bootable report for Hardware Inventory operation").toStdString();
                qCInfo(lcBootableDestination).noquote() << QString::fromStdString(text);
                // A refusal is a failed entry, so one inventory operation makes the closing log
                // line report failure even when other drives were written.
                result.push_back({ false, text });
                continue;
            }
            // Only an erasure or a verification names a drive that may be repartitioned.
            if (operation->Type != 1 && operation->Type != 2) {
                const std::string text = tr("Cannot save bootable report for this operation").toStdString();
                qCInfo(lcBootableDestination).noquote() << QString::fromStdString(text) << operation->Type;
                result.push_back({ false, text });
                continue;
            }
            const Common::DataStructs::StorageDevice device
                = report.Hardware.FindStorageDevice(operation->GetDeviceIdentifier());
            // Drawn before the drive is touched, so a picture that fails leaves the old contents
            // in place.
            if (!RenderReportImage(*job, *operation, successful, other, report)) {
                const std::string text = tr("Unable to create bootable report image for operation").toStdString();
                qCInfo(lcBootableDestination).noquote() << QString::fromStdString(text);
                result.push_back({ false, text });
                continue;
            }
            PrepareBootDrive(QString::fromStdString(device.DevicePath), QString::fromStdString(device.Serial),
                             imagePath, result, files);
            ++prepared;
        }
    }
    // Reached with nothing prepared and nothing refused, as when there are no jobs or only empty
    // ones.
    if (prepared == 0 && result.empty()) {
        const std::string text = tr("Error creating bootable report: Report Data was empty!").toStdString();
        qCInfo(lcBootableDestination).noquote() << QString::fromStdString(text);
        result.push_back({ false, text });
    }
    const bool all = std::all_of(result.begin(), result.end(), [](const auto& entry) {
        return entry.Success;
    });
    qCInfo(lcBootableDestination).noquote()
        << "Report:" << QString::fromStdString(report.Uuid) << "-" << (all ? "succesfully saved" : "failed to save")
        << " to bootable image destination ";
    return result;
}

bool BootableImageDestination::RenderReportImage(const Common::DataStructs::Job& job,
                                                 const Common::DataStructs::Operation& operation, int successfulCount,
                                                 int otherCount, const Common::DataStructs::Report& report)
{
    QImage picture;
    try {
        if (hasQrCode) {
            const QString text = ReportingHelper::ResolveFileName(report, qrCodeTemplate);
            picture = Splashscreen::DrawSplashScreen(QStringLiteral(":Images/splashscreen-header.png"),
                                                     QStringLiteral(":Images/splashscreen-footer.png"), report, job,
                                                     operation, 1024, 768, text);
        } else {
            picture = Splashscreen::DrawResultCard(QStringLiteral(":Images/report-header.png"), report, job, operation,
                                                   1024, 768, successfulCount, otherCount);
        }
    } catch (const std::exception& error) {
        qCWarning(lcBootableDestination) << "The report picture cannot be drawn:" << error.what();
        return false;
    }
    if (picture.isNull()) {
        qCWarning(lcBootableDestination) << "The report picture cannot be drawn without a graphical application";
        return false;
    }
    return picture.save(imagePath);
}

bool BootableImageDestination::RunScript(const QString& text)
{
    if (!Common::Utils::File::TryWriteFile(scriptPath.toStdString(), text.toStdString()))
        return false;
    // Stays -1 when the command reports no exit code, which then counts as failure.
    int exitCode = -1;
    // The replacement works on a copy, so scriptPath itself keeps its slashes.
    Common::Utils::System::ExecuteCommand("diskpart", { "/s", QString(scriptPath).replace('/', '\\').toStdString() },
                                          true, &exitCode, 120000);
    return exitCode == 0;
}

void BootableImageDestination::PrepareBootDrive(const QString& devicePath, const QString& serial,
                                                const QString& picturePath, StatusMessageList& result,
                                                const QList<FileInfo>& files)
{
    const QString loaders = BootLoaderFolder();
    // Checked before the partitioning, so a missing boot loader set costs no drive its contents.
    if (loaders.isEmpty() || !FileSystem::Exists((loaders + QStringLiteral("\\BOOTx64.efi")).toStdString())) {
        result.push_back({ false, tr("Unable to find the bootloaders.").toStdString() });
        return;
    }
    // Only \\.\PhysicalDriveN reaches a script: no empty or default disk number.
    const QRegularExpressionMatch disk
        = QRegularExpression(QStringLiteral("^\\\\\\\\\\.\\\\PhysicalDrive([0-9]+)$")).match(devicePath);
    const std::string failed = tr("Unable to partition and format device %1").arg(serial).toStdString();
    // \\.\PhysicalDrive2 captures 2 for the script, while a path with no digits, or with text
    // after them, is refused before diskpart runs.
    if (!disk.hasMatch()) {
        qCWarning(lcBootableDestination) << "Not a physical drive:" << devicePath;
        result.push_back({ false, failed });
        return;
    }
    if (!RunScript(QString::fromLatin1(partitionScript).arg(disk.captured(1))) || !WaitForRoot(true)) {
        result.push_back({ false, failed });
        return;
    }

    if (saveReportsToPartition) {
        // The base class writes into this directory, creating it if needed. It reads only the uuid
        // from the report, so an empty one serves. A file that fails adds its entry but does not
        // stop the boot setup.
        directory = partitionRoot + QStringLiteral("\\logs");
        const StatusMessageList saved = FileDestination::Save({}, files);
        result.insert(result.end(), saved.begin(), saved.end());
    }
    const QString grub = partitionRoot + QStringLiteral("\\boot\\grub");
    const QString efi = partitionRoot + QStringLiteral("\\EFI\\BOOT");
    // CopyMatching creates no folders itself, so they are made first; making i386-pc also makes
    // the grub folder above it.
    FileSystem::CreateDirectories((grub + QStringLiteral("\\i386-pc")).toStdString());
    FileSystem::CreateDirectories(efi.toStdString());
    // The chain ends at the first failed copy. The .efi files go to EFI\BOOT, where UEFI firmware
    // looks on removable media, and the fonts and picture go where the GRUB configuration loads
    // them.
    const bool copied = CopyMatching(loaders + QStringLiteral("\\i386-pc"), QStringLiteral("*.mod"),
                                     grub + QStringLiteral("\\i386-pc"))
        && CopyMatching(loaders, QStringLiteral("*.efi"), efi) && CopyMatching(loaders, QStringLiteral("*.pf2"), grub)
        && FileSystem::Copy(picturePath.toStdString(), (grub + QStringLiteral("\\report.png")).toStdString());
    Common::Utils::File::TryWriteFile((grub + QStringLiteral("\\grub.cfg")).toStdString(), grubConfiguration);
    Common::Utils::File::TryWriteFile((grub + QStringLiteral("\\theme.txt")).toStdString(), grubTheme);

    // Runs even after a failed copy, since a B: left assigned would get in the way of the next
    // drive. A failure here is only logged and does not change the drive's result.
    if (!RunScript(QString::fromLatin1(cleanUpScript)))
        qCWarning(lcBootableDestination).noquote()
            << "Couldn't clean up for device" << serial
            << ". This could cause issues formatting and partitioning devices going forward.";
    // Otherwise the next drive's wait for B: could be satisfied by this partition.
    WaitForRoot(false);
    if (!copied) {
        result.push_back({ false, tr("Unable to copy boot loader files to device %1").arg(serial).toStdString() });
        return;
    }
    result.push_back({ true, tr("Bootable report written to device %1").arg(serial).toStdString() });
}

} // namespace Reporting::Destinations
