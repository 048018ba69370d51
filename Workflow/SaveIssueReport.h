#pragma once

#include "Workflow/ClonableItem.h"
#include "Workflow/SendIssueReport.h"

namespace Workflows {

// The "Save Issue Report" item: as Send Issue Report, onto every removable drive the
// back end may use for reports.
class SaveIssueReport : public ClonableItem<SaveIssueReport, SendIssueReport> {
    Q_OBJECT
public:
    SaveIssueReport(const rapidjson::Value& item, MainWorkflow* owner);
    explicit SaveIssueReport(MainWorkflow* owner);

protected:
    bool AddDestination(Reporting::ReportingOperation& report) override;

private:
    QString m_destination;
};

} // namespace Workflows
