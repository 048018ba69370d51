/*
 * Lays out the subclass's rows above two closing buttons and turns the buttons' commands into the
 * end of the modal run. The constructor only prepares the column, so the subclass must add its
 * rows and then call Finish, which computes the geometry.
 */
#include "Tui/ChoiceDialog.h"

#include "Tui/HBoxLayout.h"
#include "Tui/SlimButton.h"
#include "Tui/VBoxLayout.h"

namespace Tui {

ChoiceDialog::ChoiceDialog(const Tk::Rect& bounds, const QString& title)
    : Dialog(bounds, title)
    , layout(std::make_unique<VBoxLayout>())
{
    layout->SetMargins(2, 2, 2, 2)->SetSpacing(0);
}

ChoiceDialog::~ChoiceDialog() = default;

void ChoiceDialog::Finish(const QString& cancelText, const QString& acceptText)
{
    auto* buttons = new HBoxLayout();
    buttons->SetSpacing(2);
    buttons->AddView(new SlimButton(cancelText, Tk::cmCancel, Tk::bfDefault));
    buttons->AddView(new SlimButton(acceptText, Tk::cmOK, Tk::bfDefault));
    layout->AddLayout(buttons);
    layout->SetGeometry(this, { 0, 0 });
}

void ChoiceDialog::handleEvent(Tk::Event& event)
{
    Dialog::handleEvent(event);
    if (event.what != Tk::evCommand)
        return;
    if (event.command == Tk::cmOK) {
        if (Accept())
            endModal(Tk::cmOK);
        // Cleared even when Accept refuses, so the command stops here and the dialog stays open.
        clearEvent(event);
    } else if (event.command == Tk::cmCancel) {
        endModal(Tk::cmCancel);
        clearEvent(event);
    }
}

} // namespace Tui
