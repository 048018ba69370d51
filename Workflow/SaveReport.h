#pragma once

#include "Workflow/ClonableItem.h"
#include "Workflow/SendReport.h"

#include <QString>

namespace Workflows {

// The "Save Report" item: as Send Report, with a removable drive the back end chooses
// as the one destination.
class SaveReport : public ClonableItem<SaveReport, SendReport> {
    Q_OBJECT
public:
    SaveReport(const rapidjson::Value& item, MainWorkflow* owner);
    explicit SaveReport(MainWorkflow* owner);

protected:
    bool AddDestination(Reporting::ReportingOperation& report) override;

private:
    QString m_destination;
};

} // namespace Workflows
