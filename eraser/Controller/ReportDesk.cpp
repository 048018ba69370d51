/*
 * Keeps reports in memory from their start and takes them through generation, saving and retry.
 * reportingOperations maps a uuid to the current entry, while pendingReportingOperations lists
 * reports whose operations still lack results. CompleteFinishedReports takes finished ones off
 * that list and raises StartReportingOperation, OnStartReportingOperation rebuilds files and
 * destinations, and SaveStoredReport delivers them and writes the outcome back. Slow work is done
 * on copies, and where reportRewriteLock and reportingOperationsLock are both needed, the rewrite
 * lock is taken first. Signals are raised with neither of them held.
 */
#include "eraser/Controller/ReportDesk.h"

#include "Reporting/Generators/JsonGenerator.h"
#include "Reporting/Generators/Visual/VisualGenerator.h"
#include "Reporting/Generators/XmlGenerator.h"
#include "Reporting/ReportingHelper.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Networking/WebSocketClientManager.h"
#include "common/Options/OperatingMode.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/Time.h"
#include "common/Utils/Uuid.h"
#include "datastructs/HardwareTestOperation.h"
#include "datastructs/Job.h"
#include "datastructs/Operation.h"
#include "eraser/CommunicationSessionWorker.h"
#include "eraser/Controller.h"
#include "eraser/Controller/ControllerState.h"
#include "eraser/Controller/Q.h"
#include "eraser/Controller/ReportSteps.h"
#include "eraser/UsageStatistics.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

namespace Name = Common::OptionNames;

using Common::DataStructs::ErrorCode;
using Common::DataStructs::JobAction;
using Mode = Common::OperatingMode;
using Common::DataStructs::StatusMessage;
using Reporting::DestinationType;
using ReportSteps::CompleteHardware;
using ReportSteps::Guarded;
using ReportSteps::HasFailure;
using ReportSteps::NewDestination;
using ReportSteps::NewReport;

namespace {

// GenerateReportFiles uses this to leave the fingerprint out of reports without a wipe. A null job
// is replaced by an empty list, so the inner loop runs zero times instead of dereferencing it; the
// same expression recurs in other loops over jobs.
bool HasWipe(const Common::DataStructs::Report& report)
{
    for (const auto& job : report.Jobs) {
        for (const auto& operation : job ? job->Operations : decltype(job->Operations) {}) {
            if (operation && operation->WipeOperation) {
                return true;
            }
        }
    }
    return false;
}

// Describes what the report's options ask for, not what a save achieved. SaveStoredReport adds it
// before the first destination is tried, so failed saves are covered too.
QList<StatisticMessage> ConfigurationStatistics(const Options& given)
{
    const auto flag = [](bool on) {
        return on ? QStringLiteral("true") : QStringLiteral("false");
    };
    return {
        StatisticMessage(StatisticMessage::Configuration, QStringLiteral("report_to_cmc"),
                         flag(given.IsManagementConsoleConfigured()), false),
        StatisticMessage(StatisticMessage::Configuration, QStringLiteral("report_to_network_share"),
                         flag(given.IsNetworkShareConfigured()), false),
        StatisticMessage(StatisticMessage::Configuration, QStringLiteral("report_to_removable"),
                         flag(given.ReportToRemovable()), false),
        StatisticMessage(StatisticMessage::Configuration, QString::fromLatin1(Name::ReportFileTypes),
                         Q(given.GetString(Name::ReportFileTypes)), false),
    };
}

} // namespace

ReportDesk::ReportDesk(const ControllerContext& given, Links wanted)
    : context(given)
    , links(std::move(wanted))
{
}

void ReportDesk::RegeneratePendingReports()
{
    // The uuids are collected first because RegenerateStoredReport takes reportingOperationsLock
    // itself, and one thread cannot lock a std::mutex twice.
    std::vector<std::string> pending;
    {
        std::lock_guard<std::mutex> guard(reportingOperationsLock);
        for (const auto& [uuid, reporting] : reportingOperations) {
            if (reporting.state == Common::DataStructs::ErrorCode::Pending) {
                pending.push_back(uuid);
            }
        }
    }
    // Reports not saved yet take the changed settings; saved ones keep what they were saved under.
    for (const auto& uuid : pending) {
        // Options passed here replace those stored with the report; OnStartReportingOperation
        // passes none and so keeps them.
        RegenerateStoredReport(uuid, Options(context.options));
    }
}

void ReportDesk::StoreStartedReport(const Reporting::ReportingOperation& reporting)
{
    // A report without a uuid has no key in the map, and one in state Unknown is not taken on
    // either. Both are dropped without a signal.
    if (reporting.uuid.empty() || reporting.state == Common::DataStructs::ErrorCode::Unknown) {
        return;
    }
    {
        // The map entry is written before the pending one. In the other order
        // CompleteFinishedReports could pick the report up before its map entry exists. The two
        // locks are taken one after the other, not nested.
        std::lock_guard<std::mutex> guard(reportingOperationsLock);
        reportingOperations[reporting.uuid] = reporting;
    }
    QMutexLocker guard(&pendingReportsMutex);
    pendingReportingOperations.append(reporting);
}

void ReportDesk::StartHardwareTestingSession(const std::optional<Options>& given)
{
    context.startTask([this, given] {
        // Options handed in win over the controller's current ones. The same copy serves the
        // report and the TestingSessionStarted signal.
        const Options used = given ? *given : context.options;
        const Reporting::ReportingOperation reporting = CreateTestingSessionOperation(used, true);
        if (reporting.uuid.empty() || reporting.state == Common::DataStructs::ErrorCode::Unknown) {
            return;
        }
        {
            // CreateTestingSessionOperation has already put the report in the map, so just the
            // pending list is left to fill.
            QMutexLocker guard(&pendingReportsMutex);
            pendingReportingOperations.append(reporting);
        }
        // Set before the signal, so a receiver that checks sees the session running.
        // FinishTestingSession clears it at once, ahead of its own task.
        context.state.testingSessionRunning = true;
        emit context.owner.TestingSessionStarted(reporting.uuid, used);
    });
}
// Writes the test outcome into the operations of the stored report and passes a copy on through
// TestingSessionFinished. The pending list is left alone here; CompleteFinishedReports takes the
// report off it.
void ReportDesk::FinishTestingSession(const std::string& sessionUuid,
                                      const std::vector<Common::DataStructs::TestResultInfo>& results)
{
    context.state.testingSessionRunning = false;
    context.startTask([this, sessionUuid, results] {
        const bool allSkipped = std::all_of(results.begin(), results.end(), [](const auto& result) {
            return result.Result == 2;
        });
        const bool failures = std::any_of(results.begin(), results.end(), [](const auto& result) {
            return result.Result == 1;
        });
        const auto statistics = UsageStatistics::Diagnostics(results);
        if (!statistics.isEmpty()) {
            context.sessionWorker.AddStatisticMessages(statistics);
        }
        // Taken once outside the loop, so the operations of a session share one end time.
        const std::string now = Common::Utils::Time::ToIsoDateTime(QDateTime::currentSecsSinceEpoch());
        Reporting::ReportingOperation reporting;
        {
            std::lock_guard<std::mutex> guard(reportingOperationsLock);
            Reporting::ReportingOperation& stored = reportingOperations[sessionUuid];
            for (const auto& job : stored.report.Jobs) {
                for (const auto& operation : job ? job->Operations : decltype(job->Operations) {}) {
                    if (!operation) {
                        continue;
                    }
                    // The session gets one verdict: 3 if its tests were all skipped, 5 if one
                    // failed, otherwise 2. Test results 0, 1, 2 give 5; 0 and 2 give 2; 2 and 2
                    // give 3. An empty result list also gives 3, because all_of is true for an
                    // empty range.
                    operation->Result = allSkipped ? 3 : failures ? 5 : 2;
                    if (failures) {
                        operation->FailureReason
                            = tr("Hardware Diagnostics have failed due to one or more failed tests").toStdString();
                    }
                    operation->EndTime = now;
                    if (!operation->HardwareTestOperation) {
                        operation->HardwareTestOperation
                            = std::make_shared<Common::DataStructs::HardwareTestOperation>();
                    }
                    // New results go behind those already kept, so a second call for the same
                    // session extends the list and does not replace it.
                    auto& kept = operation->HardwareTestOperation->Results;
                    kept.insert(kept.end(), results.begin(), results.end());
                }
            }
            // Copied under the lock so that the signal can be raised after the lock is released.
            reporting = stored;
        }
        emit context.owner.TestingSessionFinished(reporting);
    });
}

void ReportDesk::CompleteFinishedReports()
{
    // Reports whose operations all have results go on to report generation.
    QList<Reporting::ReportingOperation> completed;
    {
        QMutexLocker guard(&pendingReportsMutex);
        // Walking from the back keeps the remaining indexes valid while entries are removed, and
        // prepend restores the order: from A, B, C with A and C complete, C is taken first and A
        // goes in front of it, giving A, C.
        for (int i = pendingReportingOperations.size() - 1; i >= 0; --i) {
            if (pendingReportingOperations[i].IsComplete()) {
                completed.prepend(pendingReportingOperations[i]);
                pendingReportingOperations.removeAt(i);
            }
        }
    }
    for (auto& reporting : completed) {
        // The local copy's drives are refreshed before the locks are taken; the merge below then
        // decides what survives of the stored drives.
        CompleteHardware(reporting.report.Hardware, context.inventory);
        for (auto& disk : reporting.report.Hardware.StorageDevices) {
            context.inventory.FindStorageDevice(disk.UUID, disk);
        }
        {
            // RegenerateStoredReport copies an entry, builds files for a while and then writes the
            // whole entry back. Without the rewrite lock, hardware merged in during that time
            // would be overwritten by the older copy.
            std::lock_guard<std::mutex> rewrite(reportRewriteLock);
            std::lock_guard<std::mutex> guard(reportingOperationsLock);
            CompleteHardware(reportingOperations[reporting.uuid].report.Hardware, context.inventory);
            auto& stored = reportingOperations[reporting.uuid].report.Hardware.StorageDevices;
            // The inventory's fresh entries lack what a workflow added to its drives
            // meanwhile; the report keeps it.
            for (auto& disk : reporting.report.Hardware.StorageDevices) {
                // Drives are matched by UUID. One that is new to the stored report is taken as it
                // is, and a Workflow or EntityInformation the refreshed drive already has wins
                // over the stored value.
                const auto kept = std::find_if(stored.begin(), stored.end(), [&disk](const auto& entry) {
                    return entry.UUID == disk.UUID;
                });
                if (kept == stored.end()) {
                    continue;
                }
                if (!disk.Workflow) {
                    disk.Workflow = kept->Workflow;
                }
                if (disk.EntityInformation.empty()) {
                    disk.EntityInformation = kept->EntityInformation;
                }
            }
            // The list is replaced as a whole, so a stored drive that the completed report does
            // not have drops out.
            stored = reporting.report.Hardware.StorageDevices;
        }
        context.webSocketClientManager.SendJobsComplete(reporting.report);
        emit context.owner.StartReportingOperation(reporting.uuid);
    }
}

void ReportDesk::CreateInventory()
{
    context.startTask([this] {
        // The last argument asks for the user prompt, which SendInventoryReport turns off. No
        // files exist yet at this point; generation begins with the signal.
        const Reporting::ReportingOperation reporting = CreateInventoryOperation(context.options, true, true);
        if (!reporting.uuid.empty() && reporting.state != Common::DataStructs::ErrorCode::Unknown) {
            emit context.owner.StartReportingOperation(reporting.uuid);
        }
    });
}

void ReportDesk::SaveReport(const std::string& reportUuid)
{
    // Just the uuid goes into the task. The entry is looked up when the task runs, so changes
    // stored in the meantime are saved too.
    context.startTask([this, reportUuid] {
        SaveStoredReport(reportUuid);
    });
}
void ReportDesk::RetrySaveReport(const std::string& reportUuid, const QString& destinationUuid)
{
    context.startTask([this, reportUuid, destinationUuid] {
        RetryStoredReport(reportUuid, destinationUuid);
    });
}

// Adds to the counter and the flag the caller passes in and does not reset them, so they have to
// be initialised first. A report counts until its state is Success, provided its options configure
// an output; one that ended in ReportingError therefore still counts.
void ReportDesk::CountPending(int& pendingReports, bool& anyFailed) const
{
    {
        std::lock_guard<std::mutex> guard(reportingOperationsLock);
        for (const auto& [uuid, reporting] : reportingOperations) {
            if (reporting.state != Common::DataStructs::ErrorCode::Success
                && reporting.options.IsAnyReportOutputConfigured()) {
                ++pendingReports;
            }
            for (const auto& job : reporting.report.Jobs) {
                for (const auto& operation : job ? job->Operations : decltype(job->Operations) {}) {
                    // A Result other than 2 sets the flag. That includes the 3
                    // FinishTestingSession writes for a skipped session, not just its 5.
                    if (!anyFailed && operation && operation->Result != 2) {
                        anyFailed = true;
                    }
                }
            }
        }
    }
}

bool ReportDesk::AnyNotSucceeded() const
{
    using Common::DataStructs::OperationResult;
    // Looks at operation results alone, not at whether a report was saved. Null jobs and
    // operations are passed over, and with nothing stored the answer is false.
    std::lock_guard<std::mutex> guard(reportingOperationsLock);
    for (const auto& [uuid, reporting] : reportingOperations)
        for (const auto& job : reporting.report.Jobs)
            for (const auto& operation : job ? job->Operations : decltype(job->Operations) {})
                if (operation && static_cast<OperationResult>(operation->Result) != OperationResult::Success)
                    return true;
    return false;
}

void ReportDesk::SendReportsToConsole()
{
    context.startTask([this] {
        // Works from a copy of the map, so the lock is free while the reports are being sent.
        const auto stored = GetReportingOperations();
        if (stored.empty()) {
            SendInventoryReport();
            return;
        }
        for (const auto& [uuid, entry] : stored) {
            // The console gets each report once more; the stored entries stay as they are.
            Reporting::DestinationInfo portal;
            portal.uuid = Common::Utils::Uuid::CreateUpper();
            portal.type = Reporting::DestinationType::ManagementConsole;
            portal.target = Q(entry.options.GetString(Name::CorvaneUrl));
            context.sessionWorker.AddStatisticMessages({
                StatisticMessage(StatisticMessage::Configuration, QStringLiteral("report_to_cmc"),
                                 QStringLiteral("true"), false),
                StatisticMessage(StatisticMessage::Configuration, QString::fromLatin1(Name::ReportFileTypes),
                                 QStringLiteral("x"), false),
            });
            // The file list is empty because the portal builds its own XML. The options are the
            // report's own, so two reports may go to different portals.
            links.saveToDestination(portal, entry.report, {}, entry.options);
            const bool failed = std::any_of(portal.results.begin(), portal.results.end(), [](const auto& result) {
                return !result.Success;
            });
            context.sessionWorker.AddStatisticMessage(
                StatisticMessage(StatisticMessage::Operation, QStringLiteral("reporting_success"),
                                 failed ? QStringLiteral("false") : QStringLiteral("true"), false));
        }
    });
}

void ReportDesk::OnStartReportingOperation(const std::string& reportUuid)
{
    links.startAutoExitTimer();
    // Without replacement options the report is rebuilt with those it was stored with. An unknown
    // uuid ends here, so nothing is announced or saved for it.
    if (!RegenerateStoredReport(reportUuid, std::nullopt)) {
        return;
    }
    // Saving has to follow regeneration, because SaveStoredReport uses the files and destinations
    // that were just stored. In Zkp mode the auto-save is done by UpdateZkpReportingOperation.
    if (context.state.operatingMode != Mode::Zkp && context.options.GetBool(Name::AutoSaveReports)) {
        SaveReport(reportUuid);
    }
}

Reporting::ReportingOperation ReportDesk::CreateInventoryOperation(const Options& given, bool withUserFields,
                                                                   bool prompt)
{
    Reporting::ReportingOperation reporting = NewReport(context.inventory, given, true, JobAction::Inventory, true);
    // NewReport must have supplied a job, since front needs an element. The job is taken by
    // reference, so the edits below land in reporting.
    auto& job = reporting.report.Jobs.front();
    job->TpmAction = 1;
    // Drawn from a counter in the shared state, so inventory, test and Zkp jobs are numbered in
    // one sequence.
    job->Number = context.state.nextJobNumber++;
    if (withUserFields) {
        job->UserFields = given.GetGlobalUserFields();
        if (prompt) {
            for (auto& field : job->UserFields) {
                field.EntityId = reporting.report.Hardware.Computer.EntityId;
            }
            links.promptJobUserFields(job->UserFields, job->Name, job->Number);
        }
    }
    {
        // Stored after the prompt, so readers of the map do not meet a report whose user fields
        // are still being filled in, and the lock is not held while the user answers.
        std::lock_guard<std::mutex> guard(reportingOperationsLock);
        reportingOperations[reporting.uuid] = reporting;
    }
    emit context.owner.InventoryCompleted();
    return reporting;
}

Reporting::ReportingOperation ReportDesk::CreateTestingSessionOperation(const Options& given, bool withUserFields)
{
    // Counted when the session's report is made, before test results exist, so it records that
    // diagnostics were started, not how they ended.
    context.sessionWorker.AddStatisticMessage(StatisticMessage(
        StatisticMessage::FeatureUsage, QStringLiteral("hardware_diagnostics"), QStringLiteral("true"), true));
    Reporting::ReportingOperation reporting = NewReport(context.inventory, given, true, JobAction::HardwareTest, true);
    auto& job = reporting.report.Jobs.front();
    job->TpmAction = 1;
    job->Number = context.state.nextJobNumber++;
    if (withUserFields) {
        job->UserFields = given.GetGlobalUserFields();
        const auto computerEntity = context.inventory.GetComputer().EntityId;
        for (auto& field : job->UserFields) {
            field.EntityId = computerEntity;
        }
        links.promptJobUserFields(job->UserFields, job->UUID, job->Number);
    }
    {
        std::lock_guard<std::mutex> guard(reportingOperationsLock);
        reportingOperations[reporting.uuid] = reporting;
    }
    return reporting;
}

// Hands out a copy so that callers can walk the reports without the lock; reports stored later are
// not in it.
std::map<std::string, Reporting::ReportingOperation> ReportDesk::GetReportingOperations() const
{
    std::lock_guard<std::mutex> guard(reportingOperationsLock);
    return reportingOperations;
}

// Counts reports still waiting for operation results. CountPending answers a different question:
// how many stored reports have yet to be saved successfully.
int ReportDesk::PendingReportCount() const
{
    QMutexLocker guard(&pendingReportsMutex);
    return static_cast<int>(pendingReportingOperations.size());
}

// Works on the operation passed in and not on the map, so the caller has to store the result. With
// resetDestinations false an existing list of destinations is kept, which
// UpdateZkpReportingOperation needs for the list it is given; an empty list is filled from the
// options either way.
void ReportDesk::GenerateReportFiles(Reporting::ReportingOperation& reporting, bool resetDestinations)
{
    const Options& given = reporting.options;
    reporting.files.clear();
    if (resetDestinations) {
        reporting.destinations.clear();
    }
    reporting.state = ErrorCode::Pending;
    const QString pattern = Q(given.GetString(Name::ReportFilenamePattern));
    // A generator that fails adds no file and does not stop the other formats, so a report may go
    // out with fewer files than were asked for.
    const auto append = [&](const char* what, Reporting::IGenerator& generator) {
        std::string failure;
        Reporting::FileInfo file;
        if (Guarded(
                what,
                [&] {
                    file = generator.Create(reporting.report);
                },
                failure)) {
            reporting.files.append(file);
        }
    };
    // XML is made in two places: on request, and further down as the fallback when no file exists.
    const auto appendXml = [&] {
        Reporting::Generators::XmlGenerator xml(context.state.clockVerified, links.reportTimeZone());
        xml.pattern = pattern;
        append("The XML report", xml);
    };

    if (given.WantsVisualReport()) {
        Reporting::Generators::Visual::VisualReportOptions visual;
        visual.language = given.GetInt(Name::LanguageId);
        visual.format = Reporting::Generators::Visual::Pdf;
        visual.includeHardware = visual.includeExtendedHardware = !given.WantsReportTypeO();
        visual.signatureLine = given.IsSet(Name::ReportSignatureLine);
        // The value -1 keeps an unset option apart from a configured zero.
        visual.remappedSectorThreshold
            = given.IsSet(Name::ReportReallocatedSectors) ? given.GetInt(Name::ReportReallocatedSectors) : -1;
        visual.dcoLockWarningLevel = given.GetString(Name::DcoLockWarningLevel);
        Reporting::Generators::VisualGenerator generator(visual);
        generator.pattern = pattern;
        append("The printable report", generator);
    }
    if (given.WantsJsonReport()) {
        Reporting::Generators::JsonGenerator generator;
        generator.pattern = pattern;
        append("The JSON report", generator);
    }
    if (given.WantsXmlReport()) {
        appendXml();
    }

    if (resetDestinations || reporting.destinations.isEmpty()) {
        auto& list = reporting.destinations;
        if (given.IsNetworkShareConfigured()) {
            list.append(NewDestination(DestinationType::NetworkShare, Q(given.GetString(Name::SambaServer))));
        }
        if (given.IsSet(Name::ReportDirectory)) {
            list.append(NewDestination(DestinationType::Directory, Q(given.GetString(Name::ReportDirectory))));
        }
        if (given.IsBootableReportEnabled()) {
            list.append(NewDestination(DestinationType::BootablePartition));
        }
        if (given.IsFingerprintDeviceEnabled() && HasWipe(reporting.report)) {
            list.append(NewDestination(DestinationType::FingerprintSector));
        }
        const QString remembered = links.rememberedRemovableTarget();
        // A removable drive is added when one is remembered, when the options ask for it, or as a
        // last resort when there are files and no destination so far. The portal is not in the
        // list yet: a printable report with just the portal configured gets a removable and a
        // portal destination, while the same setup without files gets the portal alone.
        if (!remembered.isEmpty() || given.ReportToRemovable() || (list.isEmpty() && !reporting.files.isEmpty())) {
            list.append(NewDestination(DestinationType::RemovableDevice, {}, remembered));
        }
        if (given.IsManagementConsoleConfigured()) {
            list.append(NewDestination(DestinationType::ManagementConsole, Q(given.GetString(Name::CorvaneUrl))));
        }
    }

    // The portal builds its own XML; every other destination needs a file.
    const bool needsFile = std::any_of(reporting.destinations.begin(), reporting.destinations.end(),
                                       [](const Reporting::DestinationInfo& destination) {
                                           return destination.type != DestinationType::ManagementConsole;
                                       });
    // Reached when no format was chosen or none of the chosen ones could be made. With a report
    // folder set and no file type, the folder would otherwise receive nothing; this gives it one
    // XML file.
    if (reporting.files.isEmpty() && needsFile) {
        appendXml();
    }

    // Comes after the fallback so that the fallback XML is encrypted as well.
    if (given.IsSet(Name::EncryptReports)) {
        const std::string password = given.GetString(Name::EncryptReports);
        for (auto& file : reporting.files) {
            // A failed encryption empties the record, so no destination sends it in clear.
            if (!Reporting::ReportingHelper::EncryptFileInfo(password, file)) {
                qCWarning(lcController).noquote() << "Report file" << file.fileName << "could not be encrypted";
            }
        }
    }
    // Comes last so that the recorded paths are those the files have after encryption.
    KeepTemporaryFiles(reporting.files);
}

// Paths gather across generations, so files of an earlier generation of the same report are
// removed later too. A repeated path is kept once.
void ReportDesk::KeepTemporaryFiles(const QList<Reporting::FileInfo>& files)
{
    std::lock_guard<std::mutex> guard(temporaryFilesLock);
    for (const auto& file : files) {
        if (!file.filePath.isEmpty()) {
            temporaryFiles.insert(file.filePath);
        }
    }
}

void ReportDesk::RemoveTemporaryFiles()
{
    std::set<QString> files;
    {
        std::lock_guard<std::mutex> guard(temporaryFilesLock);
        // The swap empties the set, and the files are then deleted without the lock, so a slow
        // disk does not hold up generation. A path that cannot be deleted is not tried again.
        files.swap(temporaryFiles);
    }
    for (const auto& path : files) {
        QFile::remove(path);
    }
}

// On a miss the output is left untouched and false is returned, on which the callers stop.
bool ReportDesk::CopyStoredReport(const std::string& uuid, Reporting::ReportingOperation& copy) const
{
    std::lock_guard<std::mutex> guard(reportingOperationsLock);
    const auto found = reportingOperations.find(uuid);
    if (found == reportingOperations.end()) {
        qCWarning(lcController).noquote() << "No stored report" << Q(uuid);
        return false;
    }
    copy = found->second;
    return true;
}

// Writes back just what a save changes. The report and its options are left alone because saving
// runs without the lock, and CompleteFinishedReports or RegeneratePendingReports may have replaced
// them meanwhile. An entry that is no longer there is not created again.
void ReportDesk::WriteBackSavedReport(const Reporting::ReportingOperation& saved)
{
    std::lock_guard<std::mutex> guard(reportingOperationsLock);
    const auto found = reportingOperations.find(saved.uuid);
    if (found == reportingOperations.end()) {
        return;
    }
    found->second.state = saved.state;
    found->second.files = saved.files;
    found->second.destinations = saved.destinations;
}

// Call it without holding reportingOperationsLock: a directly connected receiver runs inside the
// emit, and if it reads the reports it takes that lock itself.
void ReportDesk::Announce(const Reporting::ReportingOperation& reporting)
{
    emit context.owner.ReportingOperationGenerated(reporting);
}

bool ReportDesk::RegenerateStoredReport(const std::string& uuid, const std::optional<Options>& replacedOptions)
{
    Reporting::ReportingOperation entry;
    {
        // Copying, generating and storing form one step under the rewrite lock, while
        // reportingOperationsLock is taken just for the copy and the store, so readers are not
        // held up while files are built.
        std::lock_guard<std::mutex> rewrite(reportRewriteLock);
        if (!CopyStoredReport(uuid, entry)) {
            return false;
        }
        if (replacedOptions) {
            entry.options = *replacedOptions;
        }
        // The destinations are rebuilt too, so the results of earlier saves are dropped and the
        // state returns to Pending.
        GenerateReportFiles(entry, true);
        std::lock_guard<std::mutex> guard(reportingOperationsLock);
        reportingOperations[uuid] = entry;
    }
    Announce(entry);
    return true;
}

void ReportDesk::AddReportingOperation(const Reporting::ReportingOperation& reporting)
{
    if (reporting.uuid.empty()) {
        qCWarning(lcController) << "A report without uuid was not stored";
        return;
    }
    Reporting::ReportingOperation entry = reporting;
    GenerateReportFiles(entry, true);
    const Mode mode = context.state.operatingMode;
    // Generation has just filled the destinations from the options. In Zkp mode they are dropped
    // again; UpdateZkpReportingOperation stores the list that counts.
    if (mode == Mode::Zkp) {
        entry.destinations.clear();
        for (const auto& job : entry.report.Jobs) {
            // Jobs without a positive number take the next one: with jobs numbered 4 and 0 and the
            // counter at 7, the second becomes 7 and the counter moves to 8.
            if (job && job->Number <= 0) {
                job->Number = context.state.nextJobNumber++;
            }
        }
    }
    {
        std::lock_guard<std::mutex> guard(reportingOperationsLock);
        reportingOperations[entry.uuid] = entry;
    }
    Announce(entry);
    // Auto-save applies here in Auto mode alone, which is narrower than in
    // OnStartReportingOperation, where just Zkp is excluded. The entry is stored first because the
    // save looks it up by uuid.
    if (mode == Mode::Auto && context.options.GetBool(Name::AutoSaveReports)) {
        SaveReport(entry.uuid);
    }
}

void ReportDesk::SaveReportingOperation(const Reporting::ReportingOperation& reporting)
{
    if (reporting.uuid.empty()) {
        // A report step waits for the answer: it is a failed save.
        qCWarning(lcController) << "A report without uuid was not saved";
        Reporting::ReportingOperation answer = reporting;
        answer.state = ErrorCode::ReportingError;
        emit context.owner.ReportingOperationFinished(answer);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(reportingOperationsLock);
        // The caller's version replaces the stored entry as a whole, files and destinations
        // included, and is what the save below picks up.
        reportingOperations[reporting.uuid] = reporting;
    }
    SaveReport(reporting.uuid);
}

void ReportDesk::UpdateZkpReportingOperation(const Reporting::ReportingOperation& reporting)
{
    if (context.state.operatingMode != Mode::Zkp || reporting.uuid.empty()) {
        return;
    }
    // The state before this update decides below whether to save again. Pending is the starting
    // value, so a report that was not stored yet counts as not saved.
    ErrorCode before = ErrorCode::Pending;
    Reporting::ReportingOperation entry = reporting;
    {
        std::lock_guard<std::mutex> rewrite(reportRewriteLock);
        {
            // Held in a scope of its own: the lock has to be free while files are built and is
            // taken a second time for the store. The rewrite lock covers the gap.
            std::lock_guard<std::mutex> guard(reportingOperationsLock);
            const auto found = reportingOperations.find(reporting.uuid);
            if (found != reportingOperations.end()) {
                before = found->second.state;
            }
        }
        // Without a destination other than the portal, no files are built and the state handed in
        // is kept; otherwise generation sets it to Pending.
        const bool needsFiles = std::any_of(entry.destinations.begin(), entry.destinations.end(),
                                            [](const Reporting::DestinationInfo& destination) {
                                                return destination.type != DestinationType::ManagementConsole;
                                            });
        if (needsFiles) {
            GenerateReportFiles(entry, false);
        }
        std::lock_guard<std::mutex> guard(reportingOperationsLock);
        reportingOperations[entry.uuid] = entry;
    }
    Announce(entry);
    // Without auto-save, an update goes out only if the report had been through a save: one in
    // Success or ReportingError is sent again, one still Pending waits.
    if (context.options.GetBool(Name::AutoSaveReports) || before != ErrorCode::Pending) {
        SaveReport(entry.uuid);
    }
}

void ReportDesk::SaveStoredReport(const std::string& uuid)
{
    // The save runs on a copy and without the map's lock, because a destination can take long or
    // ask the user.
    Reporting::ReportingOperation entry;
    if (!CopyStoredReport(uuid, entry)) {
        return;
    }
    // The start and end of each save: two saves of one report must never interleave.
    qCDebug(lcController).noquote() << "Saving report" << Q(uuid);
    // Clears the outcome of an earlier attempt. Success is set below only if the state is not
    // ReportingError, so an old failure would otherwise survive a run without one.
    entry.state = ErrorCode::Pending;
    const bool needsFiles = std::any_of(entry.destinations.begin(), entry.destinations.end(),
                                        [](const Reporting::DestinationInfo& destination) {
                                            return destination.type != DestinationType::ManagementConsole;
                                        });
    // A Zkp entry can be stored without files, so they are made now if a destination needs them.
    // Passing false keeps the destinations it was given.
    if (context.state.operatingMode == Mode::Zkp && entry.files.isEmpty() && needsFiles) {
        GenerateReportFiles(entry, false);
    }
    // A report without destinations goes to the portal if one is configured, otherwise to a
    // removable drive. An empty remembered uuid leaves the choice of drive to the save.
    if (entry.destinations.isEmpty()) {
        if (entry.options.IsManagementConsoleConfigured()) {
            entry.destinations.append(
                NewDestination(DestinationType::ManagementConsole, Q(entry.options.GetString(Name::CorvaneUrl))));
        } else {
            const QString remembered = links.rememberedRemovableTarget();
            entry.destinations.append(NewDestination(DestinationType::RemovableDevice, {}, remembered));
        }
    }
    context.sessionWorker.AddStatisticMessages(ConfigurationStatistics(entry.options));
    // A failure does not end the loop, so the remaining destinations still get the report. One
    // failure among three destinations makes the whole report ReportingError.
    for (auto& destination : entry.destinations) {
        links.saveToDestination(destination, entry.report, entry.files, entry.options);
        if (HasFailure(destination.results)) {
            entry.state = ErrorCode::ReportingError;
        }
    }
    if (entry.state != ErrorCode::ReportingError) {
        entry.state = ErrorCode::Success;
    }
    context.sessionWorker.AddStatisticMessage(
        StatisticMessage(StatisticMessage::Operation, QStringLiteral("reporting_success"),
                         entry.state == ErrorCode::Success ? QStringLiteral("true") : QStringLiteral("false"), false));
    // Comes before the signal, so a receiver that looks the report up finds the new state and
    // results.
    WriteBackSavedReport(entry);
    qCDebug(lcController).noquote() << "Saved report" << Q(uuid) << "with state" << Q(ErrorCodeToString(entry.state));
    emit context.owner.ReportingOperationFinished(entry);
}

// Saves one destination again with the files already stored, then judges the report by the results
// of its whole list.
void ReportDesk::RetryStoredReport(const std::string& uuid, const QString& destinationUuid)
{
    Reporting::ReportingOperation entry;
    if (!CopyStoredReport(uuid, entry)) {
        return;
    }
    qCDebug(lcController).noquote() << "Saving report" << Q(uuid) << "to destination" << destinationUuid;
    const ErrorCode before = entry.state;
    bool named = false;
    bool failed = false;
    for (auto& destination : entry.destinations) {
        if (destination.uuid == destinationUuid) {
            named = true;
            links.saveToDestination(destination, entry.report, entry.files, entry.options);
        }
        // Destinations that are not retried still count with their old results. If share and
        // folder both failed and the share now succeeds, the report stays ReportingError until the
        // folder is retried too.
        failed = failed || HasFailure(destination.results);
    }
    // A retry that names no destination saved nothing: the report keeps its state.
    if (named) {
        entry.state = failed ? ErrorCode::ReportingError : ErrorCode::Success;
    } else {
        qCWarning(lcController).noquote() << "Report" << Q(uuid) << "has no destination" << destinationUuid;
        entry.state = before;
    }
    WriteBackSavedReport(entry);
    qCDebug(lcController).noquote() << "Saved report" << Q(uuid) << "with state" << Q(ErrorCodeToString(entry.state));
    // Raised even when no destination matched, so whoever asked for the retry gets an answer.
    emit context.owner.ReportingOperationFinished(entry);
}

// Makes an inventory report, has it generated through StartReportingOperation and sees that it is
// saved. It can block for up to a minute and belongs in a task, as in SendReportsToConsole: if
// generation were queued to the calling thread, the wait would keep it from starting.
void ReportDesk::SendInventoryReport()
{
    const Reporting::ReportingOperation reporting = CreateInventoryOperation(context.options, true, false);
    if (reporting.uuid.empty() || reporting.state == ErrorCode::Unknown) {
        return;
    }
    // When auto-save will save the generated report, a second save here would race it.
    const bool autoSaves = context.state.operatingMode != Mode::Zkp && context.options.GetBool(Name::AutoSaveReports);
    // The condition has to match the one in OnStartReportingOperation. If the two drift apart, the
    // report is saved twice or not at all.
    if (autoSaves) {
        emit context.owner.StartReportingOperation(reporting.uuid);
        return;
    }
    // Shared with the lambda so that the flag lives as long as either side uses it, and atomic
    // because the signal can come from another thread.
    auto generated = std::make_shared<std::atomic<bool>>(false);
    // Connected before the signal below, or a quick generation could be missed. The direct
    // connection sets the flag inside Announce itself, without waiting for an event loop.
    const auto connection = QObject::connect(
        &context.owner, &Controller::ReportingOperationGenerated, &context.owner,
        [generated, uuid = reporting.uuid](Reporting::ReportingOperation reportInfo) {
            if (reportInfo.uuid == uuid) {
                *generated = true;
            }
        },
        Qt::DirectConnection);
    emit context.owner.StartReportingOperation(reporting.uuid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The wait ends on generation, on shutdown or after 60 seconds, checked about every 20 ms. The
    // steady clock keeps a change of the system time from shortening or stretching it.
    while (!*generated && !context.state.shuttingDown && std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(20);
    }
    QObject::disconnect(connection);
    if (!*generated) {
        qCWarning(lcController).noquote() << "The inventory report" << Q(reporting.uuid) << "was not generated in time";
        return;
    }
    // Called directly and not through SaveReport, so the save is finished when this method
    // returns.
    SaveStoredReport(reporting.uuid);
}
