/*
 * Asks for confirmation before exit and shows at most one warning, chosen from two counts by
 * WarningText. The constructor stacks the warning, the question and a row of two buttons, and
 * SetCounts later changes only the warning's text, so the layout is built once.
 */
#include "Tui/ExitDialog.h"

#include "Tui/HBoxLayout.h"
#include "Tui/Label.h"
#include "Tui/SlimButton.h"
#include "Tui/VBoxLayout.h"

namespace Tui {

// Running operations outrank reports: WarningText(2, 3) speaks of 3 operations, and WarningText(2,
// 0) of 2 reports.
QString ExitDialog::WarningText(int pendingReports, int pendingOperations)
{
    if (pendingOperations > 0)
        return tr("There are currently %1 unfinished operations.\n\nInterrupting an erasure can damage storage "
                  "devices!\nPlease wait for devices to finish before exiting.")
            .arg(pendingOperations);
    if (pendingReports > 0)
        return tr("There are currently %1 pending and/or failed reports!\n\nReturn to the reporting screen to "
                  "address all unsaved\nreports or they will be lost.")
            .arg(pendingReports);
    return {};
}

ExitDialog::ExitDialog(int pendingReports, int pendingOperations)
    : Dialog(Tk::Rect(0, 0, 60, 12), tr("Are you sure?"))
    , layout(std::make_unique<VBoxLayout>())
{
    layout->SetMargins(2, 2, 2, 2)->SetSpacing(1);
    const QString warning = WarningText(pendingReports, pendingOperations);
    if (!warning.isEmpty()) {
        // Either warning is four lines long, so SetCounts can swap one for the other in the same
        // label.
        warningLabel = new Label(Tk::Rect(0, 0, 55, 4), warning);
        layout->AddView(warningLabel);
    }
    layout->AddView(new Label(tr("Do you still want to exit?")));
    auto* buttons = new HBoxLayout();
    buttons->SetSpacing(2);
    buttons->AddView(new SlimButton(tr("Cancel"), Tk::cmCancel, Tk::bfDefault));
    buttons->AddView(new SlimButton(tr("Continue"), Tk::cmOK, Tk::bfDefault));
    layout->AddLayout(buttons);
    layout->SetGeometry(this, { 0, 0 });
}

// Defined here because the header only declares VBoxLayout, and the unique_ptr needs the whole
// type to delete it.
ExitDialog::~ExitDialog() = default;

void ExitDialog::SetCounts(int pendingReports, int pendingOperations)
{
    // The label exists only if a count was above zero at the start. When both reach zero it stays,
    // with empty text.
    if (warningLabel)
        warningLabel->SetText(WarningText(pendingReports, pendingOperations));
}

void ExitDialog::handleEvent(Tk::Event& event)
{
    Dialog::handleEvent(event);
    EndOn(event, { Tk::cmOK, Tk::cmCancel });
}

} // namespace Tui
