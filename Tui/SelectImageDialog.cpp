#include "Tui/SelectImageDialog.h"

#include "Tui/ComboBox.h"
#include "Tui/HBoxLayout.h"
#include "Tui/Label.h"
#include "Tui/SlimButton.h"
#include "Tui/Toolkit/Utf8.h"
#include "Tui/VBoxLayout.h"

#include <algorithm>

namespace Tui {

namespace {

constexpr int kMaximumBoxWidth = 65;

Tk::Rect Bounds(const std::vector<std::string>& names)
{
    int longest = 0;
    for (const std::string& name : names)
        longest = std::max(longest, Tk::Utf8::Width(name));
    const int width = std::clamp(longest, 30, 100) + 7;
    const int count = static_cast<int>(names.size());
    return Tk::Rect(0, 0, width, count < 5 ? count + 8 : 13);
}

} // namespace

SelectImageDialog::SelectImageDialog(std::vector<std::string> given, std::string* answerOut)
    : Dialog(Bounds(given), tr("Select Image"))
    , names(std::move(given))
    , answer(answerOut)
    , layout(std::make_unique<VBoxLayout>())
{
    box = new ComboBox(names);
    box->SetMaximumWidth(kMaximumBoxWidth);
    layout->SetMargins(2, 2, 2, 2);
    layout->AddView(new Label(tr("Select the source image to be used for reimaging")));
    layout->AddSpacing(1);
    layout->AddView(new Label(tr("Image:")));
    layout->AddView(box);
    layout->AddSpacing(1);
    auto* buttons = new HBoxLayout();
    buttons->SetSpacing(2);
    buttons->AddView(new SlimButton(tr("Cancel"), Tk::cmCancel, Tk::bfDefault));
    buttons->AddView(new SlimButton(tr("Select"), Tk::cmOK, Tk::bfDefault));
    layout->AddLayout(buttons);
    layout->SetGeometry(this, { 0, 0 });
}

SelectImageDialog::~SelectImageDialog() = default;

void SelectImageDialog::handleEvent(Tk::Event& event)
{
    Dialog::handleEvent(event);
    if (event.what != Tk::evCommand)
        return;
    if (event.command == Tk::cmOK) {
        const int index = box->CurrentIndex();
        if (index >= 0 && index < static_cast<int>(names.size())) {
            if (answer)
                *answer = names[index];
            endModal(Tk::cmOK);
        }
        clearEvent(event);
    } else if (event.command == Tk::cmCancel) {
        endModal(Tk::cmCancel);
        clearEvent(event);
    }
}

} // namespace Tui
