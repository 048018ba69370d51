#pragma once

#include "Reporting/ReportingOperation.h"
#include "Tui/TextListDialog.h"

namespace Tui {

// What one report states, as text lines: per job its erasure operations, then its
// verification operations, each with its drive, result, classification and counters.
// Built for one look; later changes of the report do not show.
class ReportPreviewDialog : public TextListDialog {
    Q_OBJECT

public:
    ReportPreviewDialog(const Reporting::ReportingOperation& report, int reportNumber);

    static QStringList Lines(const Reporting::ReportingOperation& report);
};

} // namespace Tui
