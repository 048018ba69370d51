#pragma once

#include "Workflow/WorkflowHost.h"

#include <QStringList>
#include <QThread>

#include <atomic>
#include <thread>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

// A back end for workflow tests. Every call is recorded as one line; prompts are
// answered from a script on the host's own thread (the main thread), reached over a
// blocking queued call as the front ends are, so the workflow thread waits.
class ScriptedWorkflowHost : public Workflows::WorkflowHost {
    Q_OBJECT
public:
    ScriptedWorkflowHost() = default;
    // Waits for the operation ends it is still to announce.
    ~ScriptedWorkflowHost() override;

    void LockedPromptForUserFields(std::shared_ptr<Common::DataStructs::CondensedInput> input) override;
    void LockedMessageUser(const QString& icon, const QString& header, const QString& message,
                           int dismissSeconds) override;
    void LockedQuestionUser(const QString& header, const QString& question, bool& answer) override;
    void LockedPromptForPSID(const QString& serial, QString& psid) override;
    void PublishCustomFields(const std::vector<Common::DataStructs::UserField>& fields) override;
    // Writes the scripted user-field values into the jobs' fields.
    void LockedPromptCustomFieldEditor(const std::vector<std::shared_ptr<Common::DataStructs::Job>>& jobs, int columns,
                                       bool allowAdd) override;
    void UpdateZkpReportingOperation(const Reporting::ReportingOperation& report) override;
    void AddReportingOperation(const Reporting::ReportingOperation& report) override;
    // Operations: each started drive gets an operation in the returned report; unless
    // held, every one ends shortly after with its scripted result (2 by default),
    // announced from a thread of its own as the back end's operation threads do.
    Reporting::ReportingOperation StartErasure(const DeviceRequest& request, bool prompt) override;
    Reporting::ReportingOperation StartSelfTest(const DeviceRequest& request,
                                                Common::DataStructs::SelfTestType type) override;
    // One re-imaging operation of type 6 in the report, ended like the others (held or
    // shortly after) with the scripted result and failure text.
    Reporting::ReportingOperation StartReimaging(const Options& options) override;
    // The next scripted answer, empty when none is left.
    void LockedPromptForImageName(std::string& answer) override;
    void NotifyReimagingStarted(const QString& imageName, bool installDpk, bool useCitLicense) override;
    void SelectDevicesForOperation(Common::DataStructs::OperationType type,
                                   const std::vector<device_key_t>& uuids) override;
    void SetActiveWorkflow(const QString& kind) override;
    void NotifyJobsComplete(const Common::DataStructs::Report& report) override;
    // Announces a finished report with the scripted state (Success by default), the
    // destinations' results filled; a scripted foreign report comes first.
    void SaveReportingOperation(const Reporting::ReportingOperation& report) override;
    std::pair<bool, QString> CreateIssueReport(const Reporting::ReportingOperation& report, const QString& comment,
                                               const QString& fileName, int flags) override;
    Reporting::ReportingOperation CreateInventoryOperation(const Options& options, bool withUserFields,
                                                           bool prompt) override;
    // A session report of one hardware-test operation, kept to be finished.
    Reporting::ReportingOperation CreateTestingSessionOperation(const Options& options) override;
    // With scripted results left the session ends shortly after with the next of them,
    // from a thread of its own as the front end's does; without, it stays open until
    // FinishTestingSession.
    void NotifyTestingSessionStarted(const std::string& sessionUuid, const Options& options) override;
    bool HasTestingSessionRunner() const override { return m_sessionRunner; }
    bool IsShuttingDown() const override { return m_shuttingDown; }
    bool IsClockVerified() const override { return m_clockVerified; }
    QTimeZone GetReportTimeZone() const override { return m_timeZone; }

    // The script: answers are taken in order; a missing answer is "no" or empty text.
    void ScriptQuestionAnswers(std::deque<bool> answers);
    void ScriptPsids(std::deque<QString> psids);
    // The value the operator types into every prompted field of that name.
    void ScriptUserField(const QString& name, const QString& value);
    void SetClockVerified(bool verified) { m_clockVerified = verified; }
    void ScriptOperationResult(const std::string& uuid, std::int32_t result);
    void ScriptReimagingEnd(std::int32_t result, const std::string& failureReason);
    void ScriptImageNameAnswers(std::deque<std::string> answers);
    // The option sets the re-imagings were started with, in order.
    std::vector<Options> ReimagingOptions() const;
    // Started operations never end by themselves; EndHeldOperations ends them.
    void HoldOperations(bool hold) { m_holdOperations = hold; }
    // Ends the held operations, but for the drive named by except.
    void EndHeldOperations(const std::string& except = {});
    // Skips a drive at the start: it gets no operation.
    void ScriptUnstarted(const std::string& uuid);
    void RefuseStarts(bool refuse) { m_refuseStarts = refuse; }
    void SetShuttingDown(bool shuttingDown) { m_shuttingDown = shuttingDown; }
    void SetTestingSessionRunner(bool present) { m_sessionRunner = present; }
    // The results of the next sessions, one list each.
    void ScriptSessionResults(std::deque<std::vector<Common::DataStructs::TestResultInfo>> results);
    // Ends a session as the back end does: the results go into its operation, whose
    // result follows them (all skipped 3, any failure 5, else 2), its end time later
    // than the last session's, and TestingSessionFinished carries the report.
    void FinishTestingSession(const std::string& sessionUuid,
                              const std::vector<Common::DataStructs::TestResultInfo>& results);
    // The option sets the sessions were started with, in order.
    std::vector<Options> TestingSessionOptions() const;
    void ScriptSaveState(Common::DataStructs::ErrorCode state) { m_saveState = state; }
    void ScriptForeignReportFirst(bool foreign) { m_foreignReportFirst = foreign; }
    void ScriptIssueReportAnswer(bool success, const QString& message);
    // What the starts were asked for, in order.
    std::vector<DeviceRequest> ErasureRequests() const;
    std::vector<DeviceRequest> SelfTestRequests() const;
    std::vector<Common::DataStructs::SelfTestType> SelfTestTypes() const;
    std::vector<Reporting::ReportingOperation> SavedReports() const;
    std::vector<Reporting::ReportingOperation> IssueReports() const;
    QStringList IssueComments() const;
    void SetReportTimeZone(const QTimeZone& zone) { m_timeZone = zone; }

    QStringList Calls() const;
    std::vector<std::vector<Common::DataStructs::UserField>> Published() const;
    // The reports handed over, in order.
    std::vector<Reporting::ReportingOperation> UpdatedReports() const;
    std::vector<Reporting::ReportingOperation> AddedReports() const;
    // The threads the prompts were answered on.
    std::vector<QThread*> PromptThreads() const;

private:
    void Record(const QString& call);
    Reporting::ReportingOperation StartOperations(const DeviceRequest& request,
                                                  Common::DataStructs::OperationType type);
    void EndOperations(std::vector<std::shared_ptr<Common::DataStructs::Operation>> operations);
    void OnOwnThread(const std::function<void()>& answer);

    mutable std::mutex m_lock;
    QStringList m_calls;
    std::deque<bool> m_questionAnswers;
    std::deque<QString> m_psids;
    std::map<QString, QString> m_userFields;
    std::vector<std::vector<Common::DataStructs::UserField>> m_published;
    std::vector<QThread*> m_promptThreads;
    std::vector<Reporting::ReportingOperation> m_updated;
    std::vector<Reporting::ReportingOperation> m_added;
    bool m_clockVerified = true;
    std::map<std::string, std::int32_t> m_operationResults;
    std::vector<std::string> m_unstarted;
    std::vector<std::shared_ptr<Common::DataStructs::Operation>> m_held;
    std::vector<DeviceRequest> m_erasureRequests;
    std::vector<DeviceRequest> m_selfTestRequests;
    std::vector<Common::DataStructs::SelfTestType> m_selfTestTypes;
    std::vector<Reporting::ReportingOperation> m_saved;
    std::vector<Reporting::ReportingOperation> m_issueReports;
    QStringList m_issueComments;
    std::pair<bool, QString> m_issueAnswer { true, QString() };
    Common::DataStructs::ErrorCode m_saveState = Common::DataStructs::ErrorCode::Success;
    std::atomic<bool> m_holdOperations { false };
    std::atomic<bool> m_refuseStarts { false };
    std::atomic<bool> m_shuttingDown { false };
    std::atomic<bool> m_foreignReportFirst { false };
    std::vector<std::thread> m_enders;
    std::vector<Options> m_reimagingOptions;
    std::deque<std::string> m_imageNameAnswers;
    std::int32_t m_reimagingResult = 2;
    std::string m_reimagingFailure;
    std::map<std::string, Reporting::ReportingOperation> m_sessions;
    std::vector<Options> m_sessionOptions;
    std::deque<std::vector<Common::DataStructs::TestResultInfo>> m_sessionResults;
    int m_sessionsEnded = 0;
    std::atomic<bool> m_sessionRunner { false };
    QTimeZone m_timeZone = QTimeZone::utc();
};
