#pragma once

#include "Device/IDevice.h"
#include "Reporting/ReportingOperation.h"
#include "common/Options.h"
#include "datastructs/CondensedInput.h"
#include "datastructs/Enumerations.h"
#include "datastructs/Job.h"
#include "datastructs/StorageDevice.h"
#include "datastructs/Operation.h"
#include "datastructs/UserField.h"
#include "datastructs/WipeProgress.h"

#include <QObject>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Workflows {

// What workflows and their items need of the eraser's back end. The Controller
// implements it; the engine reaches it only through its workflows, so it never
// includes a Controller header. Prompts block the calling workflow thread until the
// operator has answered; several workflows' prompts are served one at a time.
class WorkflowHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WorkflowHost() override = default;

    // The front end writes the operator's answers back into input's fields.
    virtual void LockedPromptForUserFields(std::shared_ptr<Common::DataStructs::CondensedInput> input) = 0;
    // Returns once the front end has closed the message.
    virtual void LockedMessageUser(const QString& icon, const QString& header, const QString& message,
                                   int dismissSeconds)
        = 0;
    // answer becomes true when the operator answers yes.
    virtual void LockedQuestionUser(const QString& header, const QString& question, bool& answer) = 0;
    // psid is left empty when the operator declines.
    virtual void LockedPromptForPSID(const QString& serial, QString& psid) = 0;

    // The editor of the jobs' user fields; returns once it is closed, the edits written
    // into the jobs. Without a front end that has one nothing is edited.
    virtual void LockedPromptCustomFieldEditor(const std::vector<std::shared_ptr<Common::DataStructs::Job>>& jobs,
                                               int columns, bool allowAdd);

    // Hands a run's user fields to the console link; an empty list changes nothing.
    virtual void PublishCustomFields(const std::vector<Common::DataStructs::UserField>& fields) = 0;

    // A workflow's completed report, handed over at the end of its run so the back end
    // keeps the newest form of it. The back end keeps nothing unless it overrides this.
    virtual void UpdateZkpReportingOperation(const Reporting::ReportingOperation& report);
    // A report a workflow made for its report steps: the back end stores and announces it.
    virtual void AddReportingOperation(const Reporting::ReportingOperation& report);

    using DeviceRequest = std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>>;

    // The erasure or self-test of the listed drives, one operation each; the result is
    // the operation's report. An empty result (no uuid) means the back end refused the
    // start; a drive missing from its jobs was never started. A back end without
    // operations refuses every start.
    virtual Reporting::ReportingOperation StartErasure(const DeviceRequest& request, bool prompt);
    virtual Reporting::ReportingOperation StartSelfTest(const DeviceRequest& request,
                                                        Common::DataStructs::SelfTestType type);
    // The re-imaging of the computer with the options' image, without prompting for user
    // fields; the result is its report. An empty result (no uuid) means the back end
    // refused the start, which a back end without operations always does.
    virtual Reporting::ReportingOperation StartReimaging(const Options& options);
    // Lets the operator pick one of the configured images; answer becomes the chosen
    // image's file, empty when none was chosen or no front end asks.
    virtual void LockedPromptForImageName(std::string& answer);
    // Tells the front ends that a workflow's re-imaging has started.
    virtual void NotifyReimagingStarted(const QString& imageName, bool installDpk, bool useCitLicense);
    // Why a re-imaging does not start while another operation runs.
    static QString ReimagingNeedsIdleDevicesText();
    // Marks the drives of an operation in the front ends.
    virtual void SelectDevicesForOperation(Common::DataStructs::OperationType type,
                                           const std::vector<device_key_t>& uuids);
    // The kind of workflow now running ("erasure", "inventory").
    virtual void SetActiveWorkflow(const QString& kind);
    virtual void NotifyJobsComplete(const Common::DataStructs::Report& report);
    // Saves the report to its destinations and then raises ReportingOperationFinished
    // with it on every path. A back end that cannot save answers at once with
    // ReportingError and a failed status message in each destination.
    virtual void SaveReportingOperation(const Reporting::ReportingOperation& report);
    // Builds an issue report with the comment and delivers it to the report's
    // destinations: (success, the first failure's text).
    virtual std::pair<bool, QString> CreateIssueReport(const Reporting::ReportingOperation& report,
                                                       const QString& comment, const QString& fileName, int flags);
    // A new report holding the hardware inventory in one job, kept by the back end.
    virtual Reporting::ReportingOperation CreateInventoryOperation(const Options& options, bool withUserFields,
                                                                   bool prompt);
    // A new report for one hardware-testing session, kept by the back end under its uuid.
    virtual Reporting::ReportingOperation CreateTestingSessionOperation(const Options& options);
    // Hands a session to the front end that runs it; TestingSessionFinished follows.
    virtual void NotifyTestingSessionStarted(const std::string& sessionUuid, const Options& options);
    // Whether a front end that runs testing sessions is there. Without one nothing
    // would ever finish a session.
    virtual bool HasTestingSessionRunner() const;
    // True once the back end shuts down: waits for its operations end then.
    virtual bool IsShuttingDown() const;

    // What the report generator is built with.
    virtual bool IsClockVerified() const = 0;
    virtual QTimeZone GetReportTimeZone() const = 0;

signals:
    // Raised by the back end; a running workflow passes them on to its items.
    void DeviceOperationFinished(Common::DataStructs::Operation operation);
    void ReportingOperationGenerated(Reporting::ReportingOperation reportInfo);
    void ReportingOperationFinished(Reporting::ReportingOperation reportInfo);
    void TestingSessionFinished(Reporting::ReportingOperation reportInfo);
    void UpdateProgress(std::vector<Common::DataStructs::WipeProgress> packets);
    void DeviceUpdated(device_ptr_t device);
    void DeviceRemoved(device_key_t device);

    // Fed by workflows for the front ends and the console.
    void UpdateEntityInfo(QString name, QString value);
    void UpdateEntityInfoForDevice(device_key_t uuid, QString name, QString value);
    void UpdateWorkflowInfoForDevice(device_key_t uuid, QString workflowName, QString status, QString errorItem,
                                     QString errorMessage);
    void WorkflowStarted();
};

} // namespace Workflows
