#pragma once

#include "Reporting/ReportingOperation.h"
#include "Workflow/ClonableItem.h"
#include "Workflow/RunState.h"

#include <memory>
#include <mutex>

namespace Workflows {

// The "Send Report" item: hands the workflow's report to the back end with the
// management portal as its one destination and waits, without a time limit, until the
// back end announces that report finished; the save's result is the step's.
class SendReport : public ClonableItem<SendReport> {
    Q_OBJECT
public:
    SendReport(const rapidjson::Value& item, MainWorkflow* owner);
    explicit SendReport(MainWorkflow* owner);

    bool Run() override;

public slots:
    // Any report may arrive here; only the awaited one (same uuid) is taken, once.
    void OnReportingOperationFinished(Reporting::ReportingOperation reportInfo);

protected:
    // The one destination of the report; false (with the item failed) when there is none.
    virtual bool AddDestination(Reporting::ReportingOperation& report);

private:
    // Guards the awaited report and whether it came.
    RunState<std::mutex> m_lock;
    RunState<Reporting::ReportingOperation> m_awaited;
    bool m_received = false;
};

} // namespace Workflows
