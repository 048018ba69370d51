#pragma once

#include "Reporting/ReportingOperation.h"
#include "Workflow/ClonableItem.h"

#include <QString>

#include <memory>

namespace Workflows {

// The "Send Issue Report" item: has the back end build an issue report (the program's
// logs and system data with a comment) and deliver it to the management portal.
class SendIssueReport : public ClonableItem<SendIssueReport> {
    Q_OBJECT
public:
    SendIssueReport(const rapidjson::Value& item, MainWorkflow* owner);
    explicit SendIssueReport(MainWorkflow* owner);

    bool Run() override;

protected:
    // The one destination of the issue report; false (with the item failed) when there
    // is none.
    virtual bool AddDestination(Reporting::ReportingOperation& report);

private:
    bool m_customizedComment = false;
    QString m_problemDescription;
};

} // namespace Workflows
