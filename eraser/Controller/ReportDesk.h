#pragma once

#include "Reporting/ReportingOperation.h"
#include "common/Options.h"
#include "datastructs/Report.h"
#include "datastructs/TestResultInfo.h"
#include "datastructs/UserField.h"
#include "eraser/Controller/ControllerContext.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The stored reports: started reports waiting for their operations, generation of their
// files and destinations, saves and retries, inventory and testing-session reports, the
// reports the workflows hand in, and the reports the console asks for.
class ReportDesk {
    Q_DECLARE_TR_FUNCTIONS(Controller)

public:
    // What the desk asks of the delivery, the prompts and the automatic exit.
    struct Links {
        std::function<void(Reporting::DestinationInfo& destination, const Common::DataStructs::Report& report,
                           const QList<Reporting::FileInfo>& files, const Options& given)>
            saveToDestination;
        std::function<QString()> rememberedRemovableTarget;
        std::function<QTimeZone()> reportTimeZone;
        std::function<void(std::vector<Common::DataStructs::UserField>& fields, const std::string& name, int number)>
            promptJobUserFields;
        std::function<void()> startAutoExitTimer;
    };

    ReportDesk(const ControllerContext& context, Links links);

    void GenerateReportFiles(Reporting::ReportingOperation& reporting, bool resetDestinations);
    void AddReportingOperation(const Reporting::ReportingOperation& reporting);
    void SaveReportingOperation(const Reporting::ReportingOperation& reporting);
    void UpdateZkpReportingOperation(const Reporting::ReportingOperation& reporting);
    Reporting::ReportingOperation CreateInventoryOperation(const Options& given, bool withUserFields, bool prompt);
    Reporting::ReportingOperation CreateTestingSessionOperation(const Options& given, bool withUserFields);
    std::map<std::string, Reporting::ReportingOperation> GetReportingOperations() const;
    int PendingReportCount() const;

    // Keeps a started report (non-empty uuid, state not 1) and queues it for completion.
    void StoreStartedReport(const Reporting::ReportingOperation& reporting);
    // Reports whose operations all have results go on to report generation.
    void CompleteFinishedReports();
    // Reports not yet saved where an output is configured, and whether any operation failed.
    void CountPending(int& pendingReports, bool& anyFailed) const;
    // Whether any operation of a report did not succeed (failed or cancelled).
    bool AnyNotSucceeded() const;
    // Unsaved reports take the changed settings.
    void RegeneratePendingReports();
    // Generates, stores and announces a report (the entry must exist); false when it does not.
    bool RegenerateStoredReport(const std::string& uuid, const std::optional<Options>& replacedOptions);
    void OnStartReportingOperation(const std::string& reportUuid);
    // The save and retry tasks.
    void SaveReport(const std::string& reportUuid);
    void RetrySaveReport(const std::string& reportUuid, const QString& destinationUuid);
    void StartHardwareTestingSession(const std::optional<Options>& given);
    void FinishTestingSession(const std::string& sessionUuid,
                              const std::vector<Common::DataStructs::TestResultInfo>& results);
    void CreateInventory();
    // The console asked for the reports: each stored one once more to the portal, or an
    // inventory report when none is stored.
    void SendReportsToConsole();
    // Deletes the written report files; no save or retry can come any more.
    void RemoveTemporaryFiles();

private:
    // Stored reports: a copy out, and the saved parts written back under the lock. An
    // unknown uuid is no report (false / nothing written).
    bool CopyStoredReport(const std::string& uuid, Reporting::ReportingOperation& copy) const;
    void WriteBackSavedReport(const Reporting::ReportingOperation& saved);
    void Announce(const Reporting::ReportingOperation& reporting);
    void SaveStoredReport(const std::string& uuid);
    void RetryStoredReport(const std::string& uuid, const QString& destinationUuid);
    // The console asked for reports while none is stored: an inventory report, saved once.
    void SendInventoryReport();
    void KeepTemporaryFiles(const QList<Reporting::FileInfo>& files);

    ControllerContext context;
    Links links;
    // Written report files on disk (the printable ones); a retry needs them until shutdown.
    std::mutex temporaryFilesLock;
    std::set<QString> temporaryFiles;
    mutable QMutex pendingReportsMutex;
    // Guards reportingOperations; never held while emitting.
    mutable std::mutex reportingOperationsLock;
    // Held across a stored report's copy, regeneration and write-back (taken before
    // reportingOperationsLock), so a workflow's newer update is never overwritten by files
    // generated from the older copy.
    std::mutex reportRewriteLock;
    std::map<std::string, Reporting::ReportingOperation> reportingOperations;
    QList<Reporting::ReportingOperation> pendingReportingOperations;
};
