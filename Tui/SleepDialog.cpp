/*
 * Builds a prompt with the sleep time and two buttons, and ends on the command of either. The
 * seconds come from the options once, at construction, so a later change does not alter the text.
 */
#include "Tui/SleepDialog.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "Tui/HBoxLayout.h"
#include "Tui/Label.h"
#include "Tui/SlimButton.h"
#include "Tui/VBoxLayout.h"

namespace Tui {

// The line breaks are fixed to suit the label of 45 columns and three rows; 30 seconds reads "for
// 30s."
QString SleepDialog::Text(int seconds)
{
    return tr("To remove possible locks and bounds on the\ntarget device(s)this machine will now be\nput into sleep "
              "mode for %1s.")
        .arg(seconds);
}

SleepDialog::SleepDialog(const Options& options)
    : Dialog(Tk::Rect(0, 0, 50, 12), tr("Sleep Prompt"))
    , layout(std::make_unique<VBoxLayout>())
{
    // Without the option the text says 0s.
    const int seconds
        = options.IsSet(Common::OptionNames::SleepSeconds) ? options.GetInt(Common::OptionNames::SleepSeconds) : 0;
    layout->SetMargins(2, 2, 2, 2)->SetSpacing(1);
    layout->AddView(new Label(Tk::Rect(0, 0, 45, 3), Text(seconds)));
    layout->AddView(new Label(Tk::Rect(0, 0, 45, 2), tr("To continue without sleeping this machine,\npress 'Skip'.")));
    auto* buttons = new HBoxLayout();
    buttons->SetSpacing(2);
    buttons->AddView(new SlimButton(tr("Skip"), Tk::cmCancel, Tk::bfDefault));
    buttons->AddView(new SlimButton(tr("OK"), Tk::cmOK, Tk::bfDefault));
    layout->AddLayout(buttons);
    layout->SetGeometry(this, { 0, 0 });
}

// Defined here because the header only declares VBoxLayout, and the unique_ptr needs the complete
// type to delete it.
SleepDialog::~SleepDialog() = default;

void SleepDialog::handleEvent(Tk::Event& event)
{
    Dialog::handleEvent(event);
    EndOn(event, { Tk::cmOK, Tk::cmCancel });
}

} // namespace Tui
