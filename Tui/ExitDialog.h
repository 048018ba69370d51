#pragma once

#include "Tui/Dialog.h"

#include <memory>

namespace Tui {

class Label;
class VBoxLayout;

// Asks before the program ends, warning of running operations or unsaved reports.
// Ends with cmOK ("Continue") or cmCancel ("Cancel") only.
class ExitDialog : public Dialog {
    Q_OBJECT

public:
    ExitDialog(int pendingReports, int pendingOperations);
    ~ExitDialog() override;

    void handleEvent(Tk::Event& event) override;
    // The warning shown for the counts; empty when there is none.
    static QString WarningText(int pendingReports, int pendingOperations);
    // The counts now: the warning follows the operations while the dialog is open.
    void SetCounts(int pendingReports, int pendingOperations);

private:
    std::unique_ptr<VBoxLayout> layout;
    Label* warningLabel = nullptr;
};

} // namespace Tui
