/*
 * Declares the bridge that lets code written against Workflows::WorkflowHost reach the Controller
 * without knowing its type. Answers come back as return values or through non-const reference
 * parameters, which the caller reads once the call has returned. The relayed signals are not
 * declared here: they belong to the base class and are wired up in the constructor.
 */
#pragma once

#include "Workflow/WorkflowHost.h"

// A forward declaration is enough, as only a reference is held; the full definition is needed just
// where the calls are made.
class Controller;

// The Controller's services as workflows see them. The Controller keeps its own virtual
// table to QObject's, so this companion object carries the host interface and forwards
// every call to the Controller.
class ControllerWorkflowHost : public Workflows::WorkflowHost {
    Q_OBJECT

public:
    // Connects to the Controller's signals at once, so the Controller's QObject part must already
    // be constructed.
    explicit ControllerWorkflowHost(Controller& controller);

    void LockedPromptForUserFields(std::shared_ptr<Common::DataStructs::CondensedInput> input) override;
    void LockedMessageUser(const QString& icon, const QString& header, const QString& message,
                           int dismissSeconds) override;
    void LockedQuestionUser(const QString& header, const QString& question, bool& answer) override;
    // psid is read as well as written, so give it a meaningful value, or leave it empty, before
    // the call.
    void LockedPromptForPSID(const QString& serial, QString& psid) override;
    void LockedPromptCustomFieldEditor(const std::vector<std::shared_ptr<Common::DataStructs::Job>>& jobs, int columns,
                                       bool allowAdd) override;
    void PublishCustomFields(const std::vector<Common::DataStructs::UserField>& fields) override;
    Reporting::ReportingOperation StartErasure(const DeviceRequest& request, bool prompt) override;
    Reporting::ReportingOperation StartSelfTest(const DeviceRequest& request,
                                                Common::DataStructs::SelfTestType type) override;
    Reporting::ReportingOperation StartReimaging(const Options& options) override;
    void LockedPromptForImageName(std::string& answer) override;
    void NotifyReimagingStarted(const QString& imageName, bool installDpk, bool useCitLicense) override;
    void SelectDevicesForOperation(Common::DataStructs::OperationType type,
                                   const std::vector<device_key_t>& uuids) override;
    void SetActiveWorkflow(const QString& kind) override;
    void NotifyJobsComplete(const Common::DataStructs::Report& report) override;
    Reporting::ReportingOperation CreateInventoryOperation(const Options& options, bool withUserFields,
                                                           bool prompt) override;
    Reporting::ReportingOperation CreateTestingSessionOperation(const Options& options) override;
    void NotifyTestingSessionStarted(const std::string& sessionUuid, const Options& options) override;
    bool HasTestingSessionRunner() const override;
    bool IsShuttingDown() const override;
    void UpdateZkpReportingOperation(const Reporting::ReportingOperation& report) override;
    void AddReportingOperation(const Reporting::ReportingOperation& report) override;
    void SaveReportingOperation(const Reporting::ReportingOperation& report) override;
    // flags: non-zero overwrites a file of the same name.
    std::pair<bool, QString> CreateIssueReport(const Reporting::ReportingOperation& report, const QString& comment,
                                               const QString& fileName, int flags) override;
    bool IsClockVerified() const override;
    QTimeZone GetReportTimeZone() const override;

private:
    // Not owned and used without any check, so the Controller must outlive calls made on this
    // object. Being a reference, it also lets the const methods here call Controller methods that
    // are not const.
    Controller& controller_;
};
