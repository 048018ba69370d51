#pragma once

#include "Device/DeviceManager.h"
#include "Device/DeviceOperationManager.h"
#include "Device/Raid/RaidControllers.h"
#include "Reporting/ReportingCredentials.h"
#include "Reporting/ReportingOperation.h"
#include "common/Options.h"
#include "datastructs/CondensedInput.h"
#include "datastructs/Enumerations.h"
#include "datastructs/Job.h"
#include "datastructs/Operation.h"
#include "datastructs/StatusMessage.h"
#include "datastructs/StorageDevice.h"
#include "datastructs/TestResultInfo.h"
#include "datastructs/UserField.h"
#include "datastructs/WipeProgress.h"
#include "eraser/Controller/ConsoleLink.h"
#include "eraser/Controller/ControllerState.h"
#include "eraser/Controller/ExitPlan.h"
#include "eraser/Controller/MaintenanceCommands.h"
#include "eraser/Controller/PromptBroker.h"
#include "eraser/ControllerServices.h"
#include "reimaging/Imaging.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QThreadPool>
#include <QTimeZone>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcController)

class ControllerWorkflowHost;
class DeviceRoster;
class ErasureDesk;
class QThread;
class ReportDelivery;
class ReportDesk;
namespace Workflows {
class MainWorkflow;
class WorkflowHost;
} // namespace Workflows

// The eraser's one back-end object: the front ends, the workflow items and the console
// session drive nothing else. It lives on the main thread; long work runs on its pool
// and reaches the front ends through queued signals.
class Controller : public QObject {
    Q_OBJECT

public:
    // The process-wide Controller over ControllerServices::Global(), made on first use.
    static Controller* Instance();

    explicit Controller(const ControllerServices& services, QObject* parent = nullptr);
    ~Controller() override;

    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Called once on the main thread by the front end, after it connected its slots.
    void Initialize();
    // Stops the timers, ends the session, quits and waits for both threads, then for the
    // pool. Harmless to repeat.
    void Shutdown();

    void NotifyReimagingStarted(QString imageName, bool installDpk, bool useCitLicense);
    void NotifySelectDevicesForOperation(Common::DataStructs::OperationType type, std::vector<device_key_t> uuids);
    void NotifyTestingSessionStarted(std::string sessionUuid, Options options);
    // Only a front end with a diagnostics screen runs testing sessions; without one a
    // session started by a workflow would never finish.
    void SetTestingSessionRunnerPresent(bool present) { state.testingSessionRunner = present; }
    bool HasTestingSessionRunner() const { return state.testingSessionRunner; }

    // The `disk` rule of operating mode "volume": "all", "-1" or empty select every
    // drive, else a comma-separated list of exact device paths.
    bool IsDiskSelected(const std::string& devicePath) const;
    // Whether the user may cancel the running operation of a drive of this command set in
    // this progress state (FrontEndRules::MayCancel).
    bool MayCancelOperation(Common::DataStructs::CommandSet commandSet, std::int32_t progressState) const;
    // What the user's confirmed exit does: the pending reports and operations now, whether
    // to cancel and wait, and the exit code of this front end.
    ExitPlan PlanUserExit(ExitPlan::FrontEnd frontEnd);
    // The code an exit ends with once it has waited for the operations it cancelled
    // (ExitPlan::ForEndedExit); cancelledByExit: those that ran when it was confirmed.
    int EndedExitCode(int cancelledByExit) const;
    // A termination signal (the terminal closed, a kill): the operations are cancelled as on
    // the user's exit, their reports completed, and then ExitRequested with the exit's code.
    void EndOnTermination(const QString& why);
    bool IsClockVerified() const { return state.clockVerified; }
    // The zone of option `report-utc-offset` ("-08:00" when unset).
    QTimeZone GetReportTimeZone() const;

    // One prompt, question or message at a time, each answered by the front end before
    // the call returns. On the main thread the blocking answer could never come: a warning
    // and nothing is asked.
    void LockedPromptForUserFields(std::shared_ptr<Common::DataStructs::CondensedInput> fields)
    {
        prompts->LockedPromptForUserFields(std::move(fields));
    }
    void LockedPromptCustomFieldEditor(std::vector<std::shared_ptr<Common::DataStructs::Job>> jobs, int columns,
                                       bool allowAdd)
    {
        prompts->LockedPromptCustomFieldEditor(std::move(jobs), columns, allowAdd);
    }
    void LockedPromptForPSID(std::string serial, std::string& response)
    {
        prompts->LockedPromptForPSID(std::move(serial), response);
    }
    void LockedMessageUser(QString type, QString header, QString message, int dismissSeconds)
    {
        prompts->LockedMessageUser(type, header, message, dismissSeconds);
    }
    void LockedQuestionUser(QString header, QString prompt, bool& response)
    {
        prompts->LockedQuestionUser(header, prompt, response);
    }
    // Lists the images of the configured source and lets the user choose one; an empty
    // answer chooses none.
    void LockedPromptForImageName(std::string& response) { prompts->LockedPromptForImageName(response); }
    // Hands the fields to the session worker, per entity.
    void PublishCustomFields(const std::vector<Common::DataStructs::UserField>& fields)
    {
        prompts->PublishCustomFields(fields);
    }

    Workflows::WorkflowHost* GetWorkflowHost() const;
    // Announces a workflow step's finished jobs on the WebSocket progress link.
    void NotifyJobsComplete(const Common::DataStructs::Report& report);
    // Starts the built main workflow on the pool (nothing when it is not valid); its end
    // reaches OnWorkflowFinished.
    void RunWorkflow();
    Workflows::MainWorkflow* GetMainWorkflow() const { return mainWorkflow; }
    bool IsReady() const { return state.ready; }
    bool IsInitialized() const { return state.initialized; }
    bool IsShuttingDown() const { return state.shuttingDown; }
    // The option text of the mode Initialize read ("manual" before).
    std::string GetOperatingMode() const;
    // The kind of the workflow that now runs ("erasure" at start); a volume-mode start
    // erases only while it is "erasure".
    void SetActiveWorkflow(std::string kind);
    bool IsAutomaticMode() const { return state.automaticMode; }
    std::uint32_t GetWebSocketUpdateSeconds() const;

    // The one-shot maintenance commands, run on the main thread before any front end;
    // each writes its outcome to standard output. The result is the program's exit code:
    // 1 when a failure text was written, else 0.
    int ProbeDriveInfo(const std::string& path) { return maintenance->ProbeDriveInfo(path); }
    // Where the maintenance commands tell why they failed (the caller's standard error).
    void SetMaintenanceTeller(std::function<void(const QString&)> tell) { maintenance->SetTellCaller(std::move(tell)); }
    int ShrinkDco(const std::string& path, std::uint64_t sectors) { return maintenance->ShrinkDco(path, sectors); }
    int ShrinkHpa(const std::string& path, std::uint64_t sectors) { return maintenance->ShrinkHpa(path, sectors); }
    int ShrinkAmax(const std::string& path, std::uint64_t sectors) { return maintenance->ShrinkAmax(path, sectors); }
    int ClaimTpm() { return maintenance->ClaimTpm(); }
    int DepopulateElement(const std::string& path) { return maintenance->DepopulateElement(path); }

    // The erasure of the requested devices: prepared drives, jobs, one erase operation per
    // drive. An empty result (no uuid) when the computer is busy. Never on the main thread.
    Reporting::ReportingOperation
    StartErasure(std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>> request,
                 bool prompt);
    bool IsComputerBusy() const;
    // A drive self-test of the requested devices, one job for all; never on the main thread.
    Reporting::ReportingOperation
    StartSelfTest(std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>> request,
                  Common::DataStructs::SelfTestType type);
    // The re-imaging of the computer, registered under the computer's uuid. An empty result
    // while any device operation runs.
    Reporting::ReportingOperation StartReimaging(Options given, bool prompt);
    // The images a re-imaging can use; empty when none can be listed. Uses no Controller state.
    std::list<tov::imaging::ImageInfo> GetListOfAvailableImages(const std::string& path, const std::string& user,
                                                                const std::string& password) const
    {
        return prompts->GetListOfAvailableImages(path, user, password);
    }
    void PromptJobUserFields(std::vector<Common::DataStructs::UserField>& fields, const std::string& name, int number)
    {
        prompts->PromptJobUserFields(fields, name, number);
    }
    Reporting::ReportingOperation CreateInventoryOperation(const Options& given, bool withUserFields, bool prompt);
    // The stored report of a hardware-testing session: one hardware-test job and operation.
    Reporting::ReportingOperation CreateTestingSessionOperation(const Options& given, bool withUserFields);
    // Rebuilds a stored report's files from its own options, and its destinations when
    // asked or when it has none; state 22 afterwards. Never throws: a generator that fails
    // leaves its file out.
    void GenerateReportFiles(Reporting::ReportingOperation& reporting, bool resetDestinations);
    // The reporting calls of the workflow items; each stores the report under its uuid.
    void AddReportingOperation(const Reporting::ReportingOperation& reporting);
    void SaveReportingOperation(const Reporting::ReportingOperation& reporting);
    void UpdateZkpReportingOperation(const Reporting::ReportingOperation& reporting);
    // Saves one report to one destination and fills the entry's results (and a removable
    // drive's target). Pool threads only: a removable choice may ask the user.
    void SaveReportToDestination(Reporting::DestinationInfo& destination, const Common::DataStructs::Report& report,
                                 const QList<Reporting::FileInfo>& files, const Options& given);
    // Builds the support bundle into the report's files and delivers it to each of its
    // destinations; the first failure is the answer. Pool threads only.
    Common::DataStructs::StatusMessage CreateIssueReport(Reporting::ReportingOperation& reporting, QString description,
                                                         QString fileName, bool overwrite);
    // Copies of the stored reports and of those still waiting for their operations.
    std::map<std::string, Reporting::ReportingOperation> GetReportingOperations() const;
    int PendingReportCount() const;
    std::int32_t GetNextJobNumber() const { return state.nextJobNumber; }

    // The option set and the console session the Controller runs with: the front ends read
    // and change these, never the process-wide ones.
    Options& GetOptions() const { return options; }
    CommunicationSessionWorker& GetSessionWorker() const { return sessionWorker; }
    DeviceManager& GetDeviceManager() { return *deviceManager; }
    DeviceOperationManager& GetDeviceOperationManager() { return deviceOperationManager; }
    // A copy of the known devices by uuid.
    std::map<std::string, device_ptr_t> GetDevices() const;
    // The removable devices a report may go to: none with an operation, and with
    // `removable-device-tag-name` set only the tagged ones.
    std::vector<device_ptr_t> GetRemovableDevices();

signals:
    void StartOperation(std::string uuid);
    void PromptSleep(bool& accepted);
    void UpdateWorkflow(std::string item);
    void StartSession();
    void TestingSessionStarted(std::string sessionUuid, Options options);
    void ReimagingStarted(QString imageName, bool installDpk, bool useCitLicense);
    void UpdateProgress(std::vector<Common::DataStructs::WipeProgress> packets);
    void DeviceOperationFinished(Common::DataStructs::Operation operation);
    void InventoryCompleted();
    void IssueReportSaved(bool result, QString message);
    void WorkflowStarted();
    void WorkflowFinished();
    void WorkflowResult(QString result, QString message);
    void StartReportingOperation(std::string reportUuid);
    void TimeUpdated(std::string time);
    void ChangeTimeError();
    void ChangeTimeZoneError();
    void BadCustomOverwritePattern();
    void MessageUser(QString type, QString header, QString message, int dismissSeconds);
    void QuestionUser(QString header, QString prompt, bool& response);
    void ReadDataRequestFinshed(QByteArray sectorData);
    void PromptForRaidControllerConfiguration(QString message, bool& response);
    void PromptForRaidConfiguration(QString message, bool& response);
    void ReportRaidConfigurationError(QString message);
    void ReportProblematicRaidDevice(QString message);
    void MisconfigurationError(QString error);
    void ConfigurationTokensDiscarded(QString tokens);
    void HardwareInfoAvailable();
    void WebSocketConnectionError();
    void UpdateWorkflowInfo(QString workflowName, QString status, QString errorItem, QString errorMessage);
    void UpdateEntityInfo(QString name, QString value);
    void UpdateEntityInfoForDevice(device_key_t uuid, QString name, QString value);
    void UpdateWorkflowInfoForDevice(device_key_t uuid, QString workflowName, QString status, QString errorItem,
                                     QString errorMessage);
    void DeviceAdded(device_ptr_t device);
    void DeviceUpdated(device_ptr_t device);
    void DeviceRemoved(device_key_t device);
    void RemovablesUpdated();
    void IpAddressUpdated(QString address);
    void ByteDistributionStats(std::string deviceUuid, std::array<std::uint64_t, 256> byteStats);
    void PromptForPSID(std::string serial, std::string& response);
    void PromptForUserFields(std::shared_ptr<Common::DataStructs::CondensedInput> fields);
    void PromptCustomFieldEditor(std::vector<std::shared_ptr<Common::DataStructs::Job>> jobs, int columns,
                                 bool allowAdd);
    void UpdateCustomFields(Options options);
    void SelectDevicesForOperation(Common::DataStructs::OperationType type, std::vector<device_key_t> uuids);
    void EnableWipeableDevices(bool enabled, std::vector<device_key_t> uuids);
    void EnableVerifiableDevices(bool enabled, std::vector<device_key_t> uuids);
    void DeviceScanningStarted();
    void DeviceScanningFinished();
    void NoDevicesFound();
    void PendingDeviceOperations(QString message);
    void ReportingOperationGenerated(Reporting::ReportingOperation reportInfo);
    void ReportingOperationFinished(Reporting::ReportingOperation reportInfo);
    void PromptSelectRemovable(QString& target, bool& remember);
    void TestingSessionFinished(Reporting::ReportingOperation reportInfo);
    void ReportingDestinationTestFinished(Common::DataStructs::StatusMessageList results);
    void CmcCommunicationTestFinished(Common::DataStructs::StatusMessage result);
    void PromptForImageName(std::list<tov::imaging::ImageInfo> images, std::string& response);
    // The automatic exit asks the program to end with this code; start-up's loop ends
    // with it and then shuts the Controller down.
    void ExitRequested(int code);

public slots:
    void OnChangeTimeRequest(QString time);
    void OnChangeTimeZoneRequest(QString zone);
    void OnSettingsUpdated();
    void OnStartErasure(std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>> uuids);
    void OnStartReimaging(Options options);
    void OnStartHardwareTestingSession(std::optional<Options> options);
    void OnTestingSessionFinished(std::string sessionUuid, std::vector<Common::DataStructs::TestResultInfo> results);
    void OnCancelDeviceOperation(device_key_t uuid);
    void OnCancelAllDeviceOperations(std::vector<device_key_t> uuids);
    void OnPollForDeviceOperationProgress();
    void OnWorkflowFinished(QString result);
    void OnTestCmcCommunication(QString url, QString user, QString password, bool validate)
    {
        console->TestCommunication(url, user, password, validate);
    }
    void ReadDataRequest(QString uuid, std::uint64_t sector);
    void OnCreateInventory();
    void OnSendIssueReport(QString description);
    void OnSaveIssueReport(QString targetUuid, QString filename, QString description, bool overwrite);
    void OnSaveReport(std::string reportUuid);
    void OnRetrySaveReport(std::string reportUuid, QString destinationUuid);
    void OnTestReportingDestination(Reporting::ReportingCredentials credentials);
    void OnUpdateReportingOptions(std::string uuid, Options options);
    void OnUpdateReport(std::string uuid);
    void OnCheckPendingReportsAndOperations(int& pendingReports, int& pendingOperations, bool& anyFailed);
    void OnWebSocketConnectionStatus(bool status);
    void OnReestablishCmcConnection() { console->ReestablishConnection(); }
    void OnUnsupportedErasuresSelected();
    void OnCustomFieldsConfigurationChanged() { console->CustomFieldsConfigurationChanged(); }
    void onEndSession() { console->EndSession(); }
    void onStatusUpdateRequest() { console->StatusUpdateRequest(); }
    void onShutdownRequested(bool force, bool restart) { console->ShutdownRequested(force, restart); }
    void onErasureRequested(QMap<std::uint64_t, Options> entityIds) { console->ErasureRequested(entityIds); }
    void onOperationActionRequested(QString action, QMap<std::uint64_t, bool> entityIds)
    {
        console->OperationActionRequested(action, entityIds);
    }
    void onWorkflowRequested(std::uint32_t id) { console->WorkflowRequested(id); }
    void onReportsRequested();
    void onIssueReportRequested(QString comment);
    void onCustomFieldsUpdateRequested(std::vector<Common::DataStructs::UserField> newFields)
    {
        console->CustomFieldsUpdateRequested(newFields);
    }

private slots:
    void OnStartReportingOperation(std::string reportUuid);
    void OnCheckForAutoExit();
    void OnCheckForReady();
    void OnStartOperation(std::string uuid);
    void OnCheckNetworkStatus() { console->CheckNetworkStatus(); }
    void OnStartSession() { console->StartSession(); }

private:
    // Builds the collaborators and hands each the few calls of the others it needs.
    void MakeCollaborators();
    void StartAutoExitTimer();
    // Emits the signal with the text a second after start, once a front end listens.
    void TellAfterStart(void (Controller::*signal)(QString), const QString& text);
    void RunReadyCheck();
    void UpdateClockText();
    QDateTime LocalNow() const;

    // Starts a task on the pool unless shutdown has begun.
    void StartTask(std::function<void()> task);

    ControllerServices services;
    Options& options;
    CommunicationSessionWorker& sessionWorker;
    WebSocketClientManager& webSocketClientManager;
    std::unique_ptr<ControllerWorkflowHost> workflowHost;
    // The main workflow's start and end signals while a run is under way.
    QMetaObject::Connection workflowStartedConnection;
    QMetaObject::Connection workflowFinishedConnection;
    std::unique_ptr<Workflows::MainWorkflow> ownedWorkflow;
    Workflows::MainWorkflow* mainWorkflow = nullptr;
    Common::Hardware::HardwareInfo& inventory;
    ControllerState state;

    QThreadPool threadPool;
    // Destroyed first of all (in the destructor's body): its probe threads call back into
    // the members below.
    std::unique_ptr<DeviceManager> deviceManager;
    QThread* webSocketThread = nullptr;
    QThread* sessionThread = nullptr;
    QTimer* readyCheckTimer = nullptr;
    QTimer* sessionPollTimer = nullptr;
    QTimer* networkCheckTimer = nullptr;
    QTimer* progressPollTimer = nullptr;
    QTimer* clockTimer = nullptr;
    DeviceOperationManager deviceOperationManager;
    std::unique_ptr<PromptBroker> prompts;
    std::unique_ptr<MaintenanceCommands> maintenance;
    std::unique_ptr<DeviceRoster> roster;
    std::unique_ptr<ReportDelivery> delivery;
    std::unique_ptr<ReportDesk> reports;
    std::unique_ptr<ErasureDesk> erasure;
    std::unique_ptr<ConsoleLink> console;

    std::string lastClockText;
};

// The image lists that screens and prompts receive through queued signals.
Q_DECLARE_METATYPE(std::list<tov::imaging::ImageInfo>)
