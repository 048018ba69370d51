/*
 * Carries a finished report, or an issue report built here, to a destination and leaves the
 * outcome in that destination's results. SaveReportToDestination picks the kind and runs the save
 * under a mutex for that kind, except for the portal; removable drives take a longer path that
 * first settles which drive is meant. The issue-report and test entries wrap their work in a task
 * and answer through signals of the controller, while CreateIssueReport does the building and ends
 * in the same SaveReportToDestination. Steps that can fail run inside Guarded, so a failure
 * becomes a message in the results. The remembered removable drive is kept between saves under its
 * own lock.
 */
#include "eraser/Controller/ReportDelivery.h"

#include "Reporting/Destinations/BootableImageDestination.h"
#include "Reporting/Destinations/FileDestination.h"
#include "Reporting/Destinations/FingerprintDestination.h"
#include "Reporting/Destinations/ManagementConsoleDestination.h"
#include "Reporting/Destinations/SambaDestination.h"
#include "Reporting/Destinations/UsbDestination.h"
#include "Reporting/Generators/XmlGenerator.h"
#include "Reporting/ReportingHelper.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/Uuid.h"
#include "eraser/CommunicationSessionWorker.h"
#include "eraser/Controller.h"
#include "eraser/Controller/ControllerState.h"
#include "eraser/Controller/Q.h"
#include "eraser/Controller/ReportSteps.h"
#include "eraser/ControllerServices.h"
#include "Integrations/CorvaneManagementConsole.h"

#include <algorithm>
#include <filesystem>

namespace Name = Common::OptionNames;
using ReportSteps::NewReport;

using Common::DataStructs::JobAction;
using Common::DataStructs::StatusMessage;
using Common::DataStructs::StatusMessageList;
using Reporting::DestinationType;
using ReportSteps::Guarded;
using ReportSteps::HasFailure;
using ReportSteps::NewDestination;
using ReportSteps::StoredValue;

namespace {

// The bootable report's partition and the gap before it: the first 501 MiB, counted in
// the smallest sectors so that no drive's partition can be reached.
constexpr std::uint64_t kBootableReportSectors = 501ULL * 1024 * 1024 / 512;

// Reads the share settings from the options handed in, not from the controller's current ones, so
// a report can be saved with the settings it was stored under.
Reporting::ReportingCredentials ShareCredentials(const Options& given)
{
    Reporting::ReportingCredentials credentials;
    credentials.type = static_cast<int>(DestinationType::NetworkShare);
    credentials.server = Q(given.GetString(Name::SambaServer));
    credentials.user = Q(given.GetString(Name::SambaUser));
    credentials.password = Q(given.GetString(Name::SambaPassword));
    credentials.directory = Q(given.GetString(Name::SambaDirectory));
    credentials.domain = Q(given.GetString(Name::SambaDomain));
    credentials.options = Q(given.GetString(Name::SambaOptions));
    credentials.security = static_cast<int>(StoredValue<Common::DataStructs::SambaSecurity>(
        given, Name::SambaSecurity, Common::DataStructs::SambaSecurity::None));
    return credentials;
}

} // namespace

// Links holds references to the drive map and its lock, so both must outlive this object.
ReportDelivery::ReportDelivery(const ControllerContext& given, Links wanted)
    : context(given)
    , links(std::move(wanted))
{
}

// Returns a copy made under the lock, so the caller can keep it after a save on another thread has
// changed or cleared the remembered drive.
QString ReportDelivery::RememberedRemovableTarget() const
{
    std::lock_guard<std::mutex> guard(rememberedLock);
    return rememberedRemovableTarget;
}

void ReportDelivery::SendIssueReport(const QString& description)
{
    // The description is captured by value because the caller's string may be gone when the task
    // runs; this object has to outlive the task.
    context.startTask([this, description] {
        // An unconfigured portal is answered with a failed IssueReportSaved, not a silent return,
        // so a waiting front end gets its reply.
        if (!context.options.IsManagementConsoleConfigured()) {
            emit context.owner.IssueReportSaved(
                false,
                tr("A connection to the Corvane Management Portal hasn't been configured, "
                   "therefore an issue report cannot be sent!"));
            return;
        }
        Reporting::ReportingOperation reporting
            = NewReport(context.inventory, context.options, false, JobAction::None, false);
        // The portal save reads its address from the options, not from target, which merely names
        // the destination.
        Reporting::DestinationInfo portal;
        portal.uuid = Common::Utils::Uuid::CreateUpper();
        portal.type = Reporting::DestinationType::ManagementConsole;
        portal.target = Q(context.options.GetString(Name::CorvaneUrl));
        reporting.destinations.append(portal);
        const auto result = CreateIssueReport(reporting, description, {}, false);
        emit context.owner.IssueReportSaved(result.Success, Q(result.Message));
    });
}
void ReportDelivery::SaveIssueReport(const QString& targetUuid, const QString& filename, const QString& description,
                                     bool overwrite)
{
    context.startTask([this, targetUuid, filename, description, overwrite] {
        // The drive must be listed when the task runs. Without this check SaveToRemovable would
        // treat an unknown uuid like no choice at all and could fall back to another drive or ask
        // the user.
        const auto candidates = links.removableDevices();
        const bool known = std::any_of(candidates.begin(), candidates.end(), [&](const device_ptr_t& device) {
            return device && Q(device->GetUuid()) == targetUuid;
        });
        if (!known) {
            emit context.owner.IssueReportSaved(false, tr("Unable to find the target removable device."));
            return;
        }
        Reporting::ReportingOperation reporting
            = NewReport(context.inventory, context.options, false, JobAction::None, false);
        Reporting::DestinationInfo removable;
        removable.uuid = Common::Utils::Uuid::CreateUpper();
        removable.type = Reporting::DestinationType::RemovableDevice;
        removable.removableTarget = targetUuid;
        reporting.destinations.append(removable);
        const auto result = CreateIssueReport(reporting, description, filename, overwrite);
        emit context.owner.IssueReportSaved(result.Success, Q(result.Message));
    });
}
void ReportDelivery::TestReportingDestination(const Reporting::ReportingCredentials& credentials)
{
    context.startTask([this, credentials] {
        Common::DataStructs::StatusMessageList results;
        // Only a network share has a test; every other kind answers an empty list.
        if (credentials.type == static_cast<int>(Reporting::DestinationType::NetworkShare)) {
            std::string failure;
            Common::DataStructs::StatusMessage result;
            // A test that could not be run is reported as a failed test with the guard's message,
            // so a share gives exactly one entry either way.
            if (!Guarded(
                    "Testing the network share",
                    [&] {
                        Reporting::Destinations::SambaDestination share(credentials);
                        result = share.Test();
                    },
                    failure)) {
                result = { false, failure };
            }
            results.push_back(result);
        }
        emit context.owner.ReportingDestinationTestFinished(results);
    });
}
QTimeZone ReportDelivery::GetReportTimeZone() const
{
    // The offset is read by position: a sign, two hour digits, one separator, two minute digits.
    // "+05:30" gives 5 * 3600 + 30 * 60 = 19800 seconds, and the default "-08:00" gives -28800. A
    // first character other than a minus counts as plus, but it has to be there because the hours
    // start at index 1; text that is not a number becomes 0.
    const QString offset
        = Q(context.options.IsSet(Name::ReportUtcOffset) ? context.options.GetString(Name::ReportUtcOffset) : "-08:00");
    const int sign = offset.startsWith(QLatin1Char('-')) ? -1 : 1;
    const int hours = offset.mid(1, 2).toInt();
    const int minutes = offset.mid(4, 2).toInt();
    return QTimeZone(sign * (hours * 3600 + minutes * 60));
}

// Builds the sealed issue file, adds it to the operation and saves it to the operation's
// destinations in order. The first failed result is returned at once, so later destinations are
// then not tried. Failures while building share one general message; a destination's failure comes
// back with its own text.
Common::DataStructs::StatusMessage ReportDelivery::CreateIssueReport(Reporting::ReportingOperation& reporting,
                                                                     QString description, QString fileName,
                                                                     bool overwrite)
{
    const StatusMessage failure {
        false, tr("An error has been encountered while attempting to create an issue report!").toStdString()
    };
    std::string archive;
    std::string error;
    if (!Guarded(
            "Building the issue report",
            [&] {
                archive = context.services.createIssueArchive();
            },
            error)) {
        return failure;
    }
    const std::filesystem::path archivePath(archive);
    // The archive is needed just until it is sealed, so the exits after its creation run this. An
    // error while deleting is swallowed and does not change the answer.
    const auto removeArchive = [&] {
        std::error_code ignored;
        if (!archive.empty()) {
            std::filesystem::remove(archivePath, ignored);
        }
    };
    {
        // Any file-system error while checking it is this step's failure too.
        std::error_code code;
        // The order of the tests matters: an empty path is not looked up, and a failed lookup
        // leaves a code that rules the file out. file_size reports through the same code, which is
        // why it is checked again before the size counts.
        const bool exists = !archive.empty() && std::filesystem::is_regular_file(archivePath, code) && !code;
        const auto size = exists ? std::filesystem::file_size(archivePath, code) : 0;
        if (!exists || code || size == 0) {
            removeArchive();
            return failure;
        }
    }
    Reporting::FileInfo file;
    const bool built = Guarded(
        "Sealing the issue report",
        [&] {
            Reporting::Generators::XmlGenerator xml(context.state.clockVerified, GetReportTimeZone());
            file = xml.ToIssueReportXml(reporting.report, archive, description);
        },
        error);
    // The bundle now lives sealed inside the document.
    removeArchive();
    // Checked after the archive is deleted, so a failed sealing leaves no bundle behind.
    if (!built) {
        return failure;
    }
    // An empty name keeps the one the generator gave. A given name is sanitized first because it
    // becomes a file name.
    if (!fileName.isEmpty()) {
        file.fileName = Reporting::ReportingHelper::SanitizeFileName(fileName);
    }
    // Set before the append: the list keeps a copy, so a later change to file would not reach the
    // destinations.
    file.overwrite = overwrite;
    reporting.files.append(file);

    for (auto& destination : reporting.destinations) {
        // The word "all" is expanded here into one save per listed drive, because SaveToRemovable
        // cannot resolve it to a device. Each drive gets a temporary destination of its own and
        // the results are gathered in the original: two drives with one result each leave two
        // results, and a failed one decides the answer below.
        if (destination.type == DestinationType::RemovableDevice
            && destination.removableTarget == QLatin1String("all")) {
            destination.results.clear();
            for (const auto& device : links.removableDevices()) {
                if (!device) {
                    continue;
                }
                Reporting::DestinationInfo one
                    = NewDestination(DestinationType::RemovableDevice, {}, Q(device->GetUuid()));
                SaveReportToDestination(one, reporting.report, reporting.files, reporting.options);
                destination.results.insert(destination.results.end(), one.results.begin(), one.results.end());
            }
        } else {
            SaveReportToDestination(destination, reporting.report, reporting.files, reporting.options);
        }
        for (const auto& result : destination.results) {
            if (!result.Success) {
                return result;
            }
        }
    }
    return { true, {} };
}

// Replaces the destination's earlier results with those of this run, so a retry does not carry old
// failures along. A save that breaks off becomes one failed result with the guard's message. A
// kind that ends in the default branch keeps the results it had.
void ReportDelivery::SaveReportToDestination(Reporting::DestinationInfo& destination,
                                             const Common::DataStructs::Report& report,
                                             const QList<Reporting::FileInfo>& files, const Options& given)
{
    const auto save = [&](const char* what, Reporting::IDestination& target) {
        std::string failure;
        StatusMessageList results;
        if (!Guarded(
                what,
                [&] {
                    results = target.Save(report, files);
                },
                failure)) {
            results.push_back({ false, failure });
        }
        destination.results = results;
    };
    switch (destination.type) {
    case DestinationType::Directory: {
        // The lock covers building the destination as well as saving. The destination is declared
        // after the guard, so it is also destroyed before the lock is released; the other locked
        // cases keep the same order.
        QMutexLocker guard(&directoryReportMutex);
        Reporting::Destinations::FileDestination folder(Q(given.GetString(Name::ReportDirectory)));
        save("Saving to the report folder", folder);
        break;
    }
    case DestinationType::NetworkShare: {
        QMutexLocker guard(&shareReportMutex);
        Reporting::Destinations::SambaDestination share(ShareCredentials(given));
        save("Saving to the network share", share);
        break;
    }
    case DestinationType::BootablePartition: {
        // Every bootable save works through the drive letter B:, so two must not overlap.
        QMutexLocker guard(&bootableReportMutex);
        Reporting::Destinations::BootableImageDestination bootable(given.GetBool(Name::SaveReportsToPartition));
        if (given.IsSet(Name::BootableReportQrcode)) {
            bootable.SetQrCodeTemplate(Q(given.GetString(Name::BootableReportQrcode)));
        }
        save("Saving the bootable report", bootable);
        break;
    }
    case DestinationType::RemovableDevice:
        SaveToRemovable(destination, report, files, given);
        break;
    case DestinationType::ManagementConsole: {
        // Portal saves take no mutex, so two may run side by side; the credentials and the
        // destination object are local to the call.
        Reporting::ReportingCredentials credentials;
        credentials.type = static_cast<int>(DestinationType::ManagementConsole);
        credentials.url = Q(given.GetString(Name::CorvaneUrl));
        credentials.user = Q(given.GetString(Name::CorvaneUsername));
        credentials.password = Q(given.GetString(Name::CorvanePassword));
        credentials.validateCertificate = CorvaneManagementConsole::ValidatesRemoteCertificate(given);
        Reporting::Destinations::ManagementConsoleDestination portal(credentials, context.sessionWorker.GetSessionId(),
                                                                     GetReportTimeZone(), context.state.clockVerified);
        save("Saving to the management portal", portal);
        break;
    }
    case DestinationType::FingerprintSector: {
        QMutexLocker guard(&fingerprintReportMutex);
        // A bootable report written by the same save owns the drive's first sectors.
        const bool bootable = given.IsBootableReportEnabled();
        // With a bootable report enabled, 501 MiB in 512-byte sectors is passed, that is 501 *
        // 2048 = 1,026,048; otherwise zero. The drive map goes in together with the lock that
        // guards it.
        Reporting::Destinations::FingerprintDestination fingerprint(
            links.devices, links.devicesLock, StoredValue<std::uint64_t>(given, Name::FingerprintSector, 0),
            GetReportTimeZone(), bootable ? kBootableReportSectors : 0);
        save("Saving the fingerprint", fingerprint);
        break;
    }
    default:
        // Kinds that are never created; a stored list may still hold them.
        break;
    }
}

// Settles the drive in this order: the destination's own target if that drive is listed, then a
// sole candidate, then the user's answer. The mutex stays held across the prompt, so a second
// removable save waits until the first has been answered and written.
void ReportDelivery::SaveToRemovable(Reporting::DestinationInfo& destination, const Common::DataStructs::Report& report,
                                     const QList<Reporting::FileInfo>& files, const Options& given)
{
    // One removable choice, and one removable save, at a time.
    QMutexLocker guard(&usbReportMutex);
    // One snapshot serves the whole choice, so the user's answer is looked up in the same list
    // that led to the question.
    const auto candidates = links.removableDevices();
    const auto candidate = [&](const QString& uuid) -> device_ptr_t {
        const auto found = std::find_if(candidates.begin(), candidates.end(), [&](const device_ptr_t& device) {
            return device && Q(device->GetUuid()) == uuid;
        });
        return found == candidates.end() ? nullptr : *found;
    };
    const auto fail = [&](const QString& text) {
        destination.results.push_back({ false, text.toStdString() });
    };
    const auto logFailure = [&] {
        qCInfo(lcController).noquote() << "Report:" << Q(report.Uuid) << "failed to save to USB Destination."
                                       << Q(destination.results.empty() ? std::string()
                                                                        : destination.results.back().Message);
    };
    device_ptr_t device;
    if (!destination.removableTarget.isEmpty()) {
        device = candidate(destination.removableTarget);
    }
    // Has to come before the first failure is added, because fail and SaveToRemovableDrive append
    // to what is there.
    destination.results.clear();
    // No drive was named or the named one is not listed, so the remembered choice is dropped
    // before a new one is sought. A target of "all" skips this block and ends in the failure
    // below; CreateIssueReport expands that word before it gets here.
    if (!device && destination.removableTarget != QLatin1String("all")) {
        {
            std::lock_guard<std::mutex> remembered(rememberedLock);
            rememberedRemovableTarget.clear();
        }
        const bool tagged = !context.options.GetString(Name::RemovableDeviceTagName).empty();
        if (candidates.empty()) {
            fail(tagged ? tr("No removable found with tag file") : tr("No removable destination detected"));
            return;
        }
        // A sole candidate is taken without asking, even when the destination named a drive that
        // is no longer listed.
        if (candidates.size() == 1) {
            device = candidates.front();
        } else if (tagged) {
            fail(tr("Multiple tagged removable devices found"));
            return;
        } else {
            QString answer;
            bool remember = false;
            // Without a front end to answer, nothing is chosen (never a wait that cannot end).
            if (links.removableChoiceAnswered()) {
                // The receiver fills answer and remember through references, and they are read
                // right after, so it has to finish before emit returns.
                emit context.owner.PromptSelectRemovable(answer, remember);
            }
            if (answer.isEmpty()) {
                fail(tr("No removable destination selected"));
                return;
            }
            device = candidate(answer);
            // Later reports are generated with the remembered uuid as their target, which then
            // matches at the top of this method without a prompt.
            if (remember) {
                std::lock_guard<std::mutex> remembered(rememberedLock);
                rememberedRemovableTarget = answer;
            }
        }
    }
    if (!device) {
        fail(tr("No removable destination is available for use"));
        logFailure();
        return;
    }
    SaveToRemovableDrive(destination, device, report, files, given);
    // A drive that failed is forgotten, so a later report does not go straight back to it. The
    // uuid is compared first so that a failure on a different drive leaves the remembered one
    // alone.
    if (HasFailure(destination.results)) {
        std::lock_guard<std::mutex> remembered(rememberedLock);
        if (rememberedRemovableTarget == Q(device->GetUuid())) {
            rememberedRemovableTarget.clear();
        }
    }
}

void ReportDelivery::SaveToRemovableDrive(Reporting::DestinationInfo& destination, const device_ptr_t& device,
                                          const Common::DataStructs::Report& report,
                                          const QList<Reporting::FileInfo>& files, const Options&)
{
    std::string failure;
    bool usable = false;
    StatusMessageList results;
    // Three outcomes have to stay apart: the step broke off, the drive could not be used, or the
    // save ran and its own results stand, which may still contain failures.
    const bool ran = Guarded(
        "Saving to a removable drive",
        [&] {
            Reporting::Destinations::UsbDestination usb(device, {});
            usable = usb.IsUsable();
            if (usable) {
                results = usb.Save(report, files);
            }
        },
        failure);
    if (!ran) {
        destination.results = { { false, failure } };
        return;
    }
    if (usable) {
        destination.results = results;
        // target becomes the readable name; removableTarget is left as it was, since that is what
        // a retry matches against.
        destination.target = Q(device->GetManufacturer() + " " + device->GetModel());
        return;
    }
    // Nothing was written on this path. The first partition's mount points merely decide the
    // wording, and the list is tested for being empty first because front needs an element.
    const auto& partitions = device->GetStorageDevice().Partitions;
    const bool mounted = !partitions.empty() && !partitions.front().MountPoints.empty();
    destination.results.push_back(
        { false,
          (mounted ? tr("Unable to mount target removable")
                   : tr("No Partition on the target removable. Cannot mount or save reports to this device."))
              .toStdString() });
    qCInfo(lcController).noquote() << "Report:" << Q(report.Uuid) << "failed to save to USB Destination."
                                   << Q(destination.results.back().Message);
}
