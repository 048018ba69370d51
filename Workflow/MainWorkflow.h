#pragma once

#include "Device/IDevice.h"
#include "Integrations/WorkflowSnapshot.h"
#include "Reporting/ReportingOperation.h"
#include "Workflow/CustomFieldStore.h"
#include "Workflow/WorkflowItem.h"
#include "datastructs/Hardware.h"
#include "datastructs/KeyValueEntry.h"
#include "datastructs/Operation.h"
#include "datastructs/WipeProgress.h"
#include "datastructs/Workflow.h"

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CorvaneManagementConsole;
class QThread;

namespace Workflows::Utils {
class ExpressionPart;
}

namespace Workflows {

class WorkflowHost;

// A workflow: the items of one workflow file (or of the generated workflow) keyed by
// id, run from the start item along each item's success or failure link until a
// negative link ends the run. The Controller owns the root workflow on the main
// thread, builds it through the build signals from a pool thread (blocking queued)
// and runs it on another pool thread (direct). A run succeeds only when the last item
// that ran is a Finalize item that succeeded.
class MainWorkflow : public WorkflowItem {
    Q_OBJECT
public:
    // What one build of a root holds, at every depth together. Real workflows have tens of
    // items and a few sub-workflows in files of a few kilobytes; a few items naming the same
    // sub-workflow again at each level multiply, so the whole build is bounded, not each file.
    static constexpr int MaxSubWorkflowsPerBuild = 1000;
    static constexpr int MaxItemsPerBuild = 50000;
    static constexpr std::size_t MaxTextBytesPerBuild = 32 * 1024 * 1024;

    enum State : std::int32_t {
        Idle = 0,
        PendingStart = 1,
        Running = 2,
        Succeeded = 3,
        Failed = 4,
    };

    // The root workflow: its build and run signals reach its own slots.
    explicit MainWorkflow(WorkflowHost* host);
    // A workflow inside another one (a sub-workflow item).
    MainWorkflow(const rapidjson::Value& item, MainWorkflow* owner);
    // For Clone: no items, no connections; the host and the custom-field store come
    // from the owner when there is one.
    MainWorkflow(MainWorkflow* owner, WorkflowHost* host);
    ~MainWorkflow() override;

    bool Run() override;
    // A per-drive copy: the same name, version, report flag and start item, and a clone
    // of every item under the same id; not the variables, the devices or the report.
    std::shared_ptr<WorkflowItem> Clone(MainWorkflow* owner) override;
    virtual void StartPerDeviceWorkflows();
    // Makes, connects and files the copy for one drive; it is started separately.
    virtual std::shared_ptr<MainWorkflow> StartPerDeviceWorkflow(device_ptr_t device);
    virtual void ConnectChild(QObject* child);
    // Starts a copy that was made and not started yet on a thread of its own.
    void StartPerDeviceThread(const std::shared_ptr<MainWorkflow>& copy);

    // The drives the workflow's items work on: a computer-level sub-workflow asks its
    // parent, a copy has its own drive, the outermost workflow all drives not disabled.
    std::vector<device_ptr_t> GetDevices() const;
    // Whether the drive is still in the workflow's device map, disabled or not; a copy
    // whose drive went away no longer has it.
    bool HasDevice(const device_key_t& key) const;
    // The record of a copy's drive; empty for the computer level.
    Common::DataStructs::StorageDevice GetStorageDevice() const;
    // Reaches the copies of the outermost workflow.
    void RequestSetDeviceStatus(const std::vector<device_key_t>& uuids, bool enabled);
    // Whether a drive-level Enter PSID item may ask for a drive's PSID: a "Connected"
    // workflow's copies run its items, so its own graph counts as drive-level.
    bool HasDeviceLevelPsidItem() const;

    // Fills the workflow from a parsed document; the outcome is read from HasError,
    // GetErrorMessage and GetErrorItem. Expects an emptied workflow.
    void ParseJson(const rapidjson::Value& root);
    // One build from JSON text: empties the workflow, reads the text through the
    // bounded reader and parses it. name is what a syntax error names. Refused while
    // the workflow runs.
    void BuildFromText(const std::string& text, const QString& name);

    std::int32_t GetState() const { return m_state; }
    void SetState(std::int32_t state) { m_state = state; }
    bool IsRunning() const { return m_state == Running; }
    // Built without error, with items and a start item: only then is it started.
    bool IsValid() const;
    QString GetErrorItem() const;
    bool IsNotFound() const { return m_notFound; }
    bool IsBuilding() const { return m_building; }
    bool IsParsed() const { return m_parsed; }
    bool IsFailed() const { return m_failed; }
    QString GetName() const { return m_name; }
    QString GetVersion() const { return m_version; }
    std::uint32_t GetId() const { return m_workflowId; }
    bool IsPerDevice() const { return m_perDevice; }
    bool GetReportToXml() const { return m_reportToXml; }
    device_key_t GetDeviceKey() const { return m_deviceKey; }
    QString GetStartItemText() const { return m_startItemText; }
    std::int32_t GetStartItemId() const { return m_startItemId; }
    void ClearErrors();

    WorkflowHost* GetHost() const { return m_host; }
    // The workflow's report record; the blobs of the items in the order they ran.
    std::shared_ptr<Common::DataStructs::Workflow> GetWorkflowRecord() const;
    std::size_t GetItemCount() const;
    std::shared_ptr<WorkflowItem> GetItem(std::int32_t id) const;
    Common::DataStructs::Hardware GetHardwareData() const;
    // The workflow's own report in the making (a copy); a workflow without one reads
    // its parent's at the same level. With createIfMissing a new one is made, kept and
    // handed to the back end; otherwise a report that is not kept is built.
    Reporting::ReportingOperation GetReportingOperation(bool createIfMissing = false);
    void SetReportingOperation(const Reporting::ReportingOperation& operation);

    // The workflow that owns this one as an item (or that a copy of a sub-workflow
    // hangs under); none for the outermost workflow and its copies.
    MainWorkflow* GetParent() const { return m_owner; }
    // Binds a copy to its drive; the copy then runs for that drive alone.
    void SetPerDevice(const device_key_t& key, device_ptr_t device = nullptr);
    // The drive of a device-level workflow; null when it is not in its device map.
    device_ptr_t GetDevice() const;

    // How references read secret values: a request resolves them, a text shown to the
    // operator or written into an issue report shows them as empty text.
    enum class ReferenceMode { Request, Display };

    // Workflow values, each kept in its home: a device-level copy keeps its own except
    // names beginning with "G_", which live in its computer-level parent. A secret value
    // never reaches a display text nor a log line.
    void SetVariable(const QString& name, const QString& value, bool secret = false);
    QString GetVariable(const QString& name) const;
    bool IsSecretVariable(const QString& name) const;
    // Whether a secret value was resolved on this thread since the last call; clears it.
    static bool TakeResolvedSecret();
    // The form of a value in a log line: "<REDACTED>" for a secret one.
    QString LogForm(const QString& name, const QString& value) const;
    QString GetEntityInfo(const QString& name) const;
    // A changed value moves to the end; the front ends and the reports are told.
    void SetEntityInfo(const QString& name, const QString& value);
    // This workflow's own entity infos, the last set first.
    std::vector<Common::DataStructs::KeyValueEntry> GetEntityInfoRecords() const;
    std::string ResolveVariable(const std::string& kind, const std::string& name,
                                ReferenceMode mode = ReferenceMode::Request);
    std::string ReplaceVariables(const std::string& text, bool percentEncode,
                                 ReferenceMode mode = ReferenceMode::Request);
    void ReplaceVariablesInExpression(const std::vector<std::shared_ptr<Utils::ExpressionPart>>& parts);
    // The value at a report path of the workflow's current report, through the report XML.
    std::string EvaluateReportPath(const std::string& path);

    // The workflow's report: item reports merge into it and it completes them.
    Reporting::ReportingOperation UpdateReport(const Reporting::ReportingOperation& report);
    void CompleteReport(Reporting::ReportingOperation& report);
    Reporting::ReportingOperation CompleteOwnReport(bool publish);
    void PublishReports(bool publish);
    void RefreshRootReports();
    std::shared_ptr<Common::DataStructs::Job> GetJobFromReport();
    void SetMdmEnrollmentStatus(int status, const std::string& timestamp);
    std::map<int, std::vector<std::shared_ptr<Common::DataStructs::WorkflowBlob>>> GetItemsByEntity() const;
    // What the console session messages tell of this workflow.
    WorkflowSnapshot GetSnapshot() const;

    // The run's user fields, shared with every copy and sub-workflow.
    std::shared_ptr<CustomFieldStore> GetCustomFieldStore() const { return m_customFields; }
    void AddCustomField(const Common::DataStructs::UserField& field);
    QString GetDeviceCustomField(const QString& name) const;
    void SetDeviceCustomField(const QString& name, const std::string& value);
    // Ignored by a workflow with a parent and while running.
    void UpdateCustomFields(const Options& options);
    QList<int> GetUsedCustomFieldIndices() const;
    void ApplyEditedCustomFields(const std::vector<Common::DataStructs::UserField>& fields);

    QString GetLastItemType() const { return m_lastItemType; }
    QString GetCurrentItemType() const { return m_currentItemType; }
    QString GetStartItem() const { return m_startItemText; }
    QDateTime GetStartTime() const { return m_startTime; }

    // Asks the operator for the user fields of one level (per drive when true) at the
    // start of a run.
    void PromptForCustomFields(bool deviceLevel);

signals:
    void Build();
    void BuildById(std::uint32_t id);
    void BuildStatic(std::vector<std::string> steps);
    void RunWorkflow();
    void RunPerDeviceWorkflow();
    void WorkflowStarted();
    void WorkflowFinished(QString result);
    void PerDeviceWorkflowFinished(device_key_t uuid);
    void DeviceUpdated(device_ptr_t device);
    void DeviceRemoved(device_key_t device);
    void DeviceOperationFinished(Common::DataStructs::Operation operation);
    void ReportingOperationGenerated(Reporting::ReportingOperation reportInfo);
    void ReportingOperationFinished(Reporting::ReportingOperation reportInfo);
    void HardwareTestingFinished(Reporting::ReportingOperation reportInfo);
    void SetDeviceStatus(std::vector<device_key_t> uuids, bool enabled);
    void UpdateProgress(std::vector<Common::DataStructs::WipeProgress> packets);
    void UpdateEntityInfo(QString name, QString value);
    void UpdateEntityInfoForDevice(device_key_t uuid, QString name, QString value);
    void UpdateWorkflowInfoForDevice(device_key_t uuid, QString workflowName, QString status, QString errorItem,
                                     QString errorMessage);

public slots:
    void OnDeviceUpdated(device_ptr_t device);
    void OnDeviceRemoved(device_key_t device);
    // A report of the back end that is this workflow's own (same uuid) hands over its
    // files and state; every report is passed on to the items.
    void OnReportingOperationGenerated(Reporting::ReportingOperation reportInfo);
    void OnReportingOperationFinished(Reporting::ReportingOperation reportInfo);
    void OnSetDeviceStatus(std::vector<device_key_t> uuids, bool enabled);
    void OnPerDeviceWorkflowFinished(device_key_t uuid);

private slots:
    void OnBuildStaticWorkflow(std::vector<std::string> steps);
    void OnBuildWorkflowById(std::uint32_t id);
    void OnBuildWorkflow();
    void OnRunWorkflow();

protected:
    virtual bool IsSubWorkflow() const { return false; }
    // The drives a per-drive master makes copies for, and the parent of those copies.
    virtual std::vector<device_ptr_t> DevicesForCopies() const;
    virtual MainWorkflow* ParentForCopies() const { return nullptr; }
    // One run of a per-drive copy on its thread.
    virtual bool RunCopy() { return Run(); }
    // Fills a copy: the workflow's own members and a clone of every item.
    void CloneInto(MainWorkflow& copy) const;
    void MarkParsed() { m_parsed = true; }
    // Loads a workflow by file or name and parses it.
    void FindAndParseWorkflow(const QString& name);
    // Count one more sub-workflow, item or piece of workflow text for this workflow's
    // root in its current build; false once that build holds as much as any build may.
    bool AdmitSubWorkflow();
    bool AdmitItem();
    bool AdmitText(std::size_t bytes);

private:
    // A portal client set up from the options.
    static CorvaneManagementConsole PortalClient();
    // Wires every background sub-workflow item to the Collect items of its name.
    void WireCollects();
    // Empties what a build fills, so a second build never merges two graphs.
    void ResetForBuild();
    // The failure exit of the parser: the flag set and every item built so far released.
    void FailParse(const QString& message, const QString& errorItem);
    void ConnectRunSignals();
    // The steps that hear of finished operations, progress or finished reports are
    // wired to this workflow's signals, directly, as they are made or cloned.
    void ConnectItem(const std::shared_ptr<WorkflowItem>& item);
    void DisconnectRunSignals();
    // The start-of-run values the items read.
    void SetRunStartVariables();
    // Whether a build must be refused, with the warning why: a run of this workflow has
    // been claimed and has not ended, the workflow runs as an item of another one, or a
    // build of it is under way on this thread (a portal request inside it serves events).
    // Called with m_buildLock.
    bool RefuseBuild(const QString& name) const;
    // A copy's run has ended: its thread entry goes and its result counts.
    void OnCopyFinished(MainWorkflow* copy);
    bool AnyCopyRunning() const;
    // The workflows that keep this one's variables and entity infos.
    MainWorkflow* VariableHome(const QString& name);
    MainWorkflow* EntityInfoHome();
    // A parent that answers for this workflow: a device-level parent, or any parent of
    // a system-level workflow.
    bool DefersToParent() const;
    MainWorkflow* Root();
    std::string DriveAttribute(const std::string& name) const;
    // An empty report, a job with the user fields and this level's entity infos; not kept.
    Reporting::ReportingOperation BuildUnkeptReport() const;
    static QString StateText(std::int32_t state);

    WorkflowHost* m_host = nullptr;
    std::uint32_t m_workflowId = 0;
    QString m_name;
    QString m_version;
    QString m_lastItemType;
    QString m_currentItemType;
    QString m_errorItem;
    QDateTime m_startTime;
    std::atomic<std::int32_t> m_state { Idle };
    std::atomic<bool> m_building { false };
    std::atomic<bool> m_deviceRemoved { false };
    bool m_perDevice = false;
    device_key_t m_deviceKey;
    bool m_reportToXml = false;
    std::atomic<bool> m_notFound { false };
    std::atomic<bool> m_failed { false };
    std::atomic<bool> m_running { false };
    // Held by a build and by a run's claim of the Running state, so that a build never
    // overlaps a run: it finishes before the run starts or it is refused.
    std::recursive_mutex m_buildLock;
    bool m_inBuild = false;
    // Of a root: the sub-workflows and items its current build has made, and the workflow
    // text it has read.
    std::atomic<int> m_subWorkflowsBuilt { 0 };
    std::atomic<int> m_itemsBuilt { 0 };
    std::atomic<std::size_t> m_textBytesBuilt { 0 };
    std::int32_t m_startItemId = -1;
    QString m_startItemText;
    // Of a root read from a file: that file's folder, where its sub-workflows' files lie.
    QString m_sourceFolder;

    // Guards the variables and the entity infos.
    mutable std::recursive_mutex m_variableLock;
    // Guards the report data: the workflow record's blob list among them.
    mutable std::recursive_mutex m_reportLock;
    // Guards the device map, the disabled devices and the running per-drive copies.
    mutable std::mutex m_deviceLock;

    std::map<device_key_t, device_ptr_t> m_devices;
    std::vector<device_key_t> m_disabledDevices;
    Common::DataStructs::Hardware m_hardware;
    std::map<std::int32_t, std::shared_ptr<WorkflowItem>> m_items;
    std::map<QString, QString> m_variables;
    std::set<QString> m_secretVariables;
    std::vector<std::pair<QString, QString>> m_entityInfos;
    std::shared_ptr<CustomFieldStore> m_customFields;
    std::shared_ptr<Common::DataStructs::Workflow> m_record;
    Reporting::ReportingOperation m_reportingOperation;
    bool m_perDeviceMaster = false;
    std::map<device_key_t, std::shared_ptr<MainWorkflow>> m_perDeviceWorkflows;
    // One entry per copy started, so a drive removed and added again has two: each
    // copy's own end and result count.
    struct CopyRun {
        std::shared_ptr<MainWorkflow> copy;
        std::unique_ptr<QThread> thread;
        bool ended = false;
    };
    std::vector<std::shared_ptr<CopyRun>> m_copyRuns;
    // Copies made and not started yet.
    std::vector<std::shared_ptr<MainWorkflow>> m_pendingCopies;
    // Wakes the master when a copy ends.
    std::condition_variable m_copyEnded;
    bool m_parsed = false;
    std::vector<QMetaObject::Connection> m_runConnections;
};

} // namespace Workflows
