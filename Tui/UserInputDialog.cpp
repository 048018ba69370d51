/*
 * Stacks a prompt, an entry line and an OK button in a dialog, and filters keystrokes before the
 * dialog passes them on.
 */
#include "Tui/UserInputDialog.h"

#include "Tui/Label.h"
#include "Tui/LineEdit.h"
#include "Tui/SlimButton.h"
#include "Tui/VBoxLayout.h"

namespace Tui {

namespace {
// Compares plain ASCII ranges, so an accented letter such as 0xE9 is refused.
bool LetterOrDigit(std::uint32_t key)
{
    return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
}
} // namespace

UserInputDialog::UserInputDialog(const QString& prompt, int maxLength)
    : Dialog(Tk::Rect(0, 0, 65, 6), tr("User Input Request"))
    , layout(std::make_unique<VBoxLayout>())
{
    entry = new LineEdit(Tk::Rect(0, 0, 39, 1), maxLength);
    layout->SetMargins(1, 1, 1, 1)->SetSpacing(1);
    layout->AddView(new Label(prompt));
    layout->AddView(entry);
    layout->AddView(new SlimButton(tr("OK"), Tk::cmOK, Tk::bfDefault));
    layout->SetGeometry(this, { 0, 0 });
}

// Defined here because the unique_ptr needs the complete VBoxLayout type to delete it.
UserInputDialog::~UserInputDialog() = default;

std::string UserInputDialog::Text() const
{
    return entry->Text();
}

void UserInputDialog::handleEvent(Tk::Event& event)
{
    // Printable keys other than letters and digits never reach the line.
    if (lettersAndDigitsOnly && event.what == Tk::evKeyDown && event.key >= 32 && event.key < Tk::kbSpecial
        && !LetterOrDigit(event.key)) {
        // A space (32) is dropped here, while codes below 32 and from kbSpecial up still go to the
        // dialog.
        clearEvent(event);
        return;
    }
    Dialog::handleEvent(event);
    EndOn(event, { Tk::cmOK });
}

} // namespace Tui
