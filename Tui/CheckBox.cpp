/*
 * Narrows the toolkit's check box cluster to a single item and turns a change of its state into a
 * command. The state is bit 0 of the inherited value, and handleEvent compares it before and after
 * the base class has acted, so it need not know which key or click did the toggling.
 */
#include "Tui/CheckBox.h"

#include "Tui/Commands.h"

namespace Tui {

using Tk::Canvas;
using Tk::DrawBuffer;
using Tk::Event;
using Tk::MakeAttr;
using Tk::Rect;

namespace {
// The label plus 7 columns: "Erase" has 5 characters and gives 12.
int WidthFor(const QString& text)
{
    return text.isEmpty() ? 6 : static_cast<int>(text.size()) + 7;
}
} // namespace

CheckBox::CheckBox(const QString& text)
    : Tk::CheckBoxes(Rect(0, 0, WidthFor(text), 1), { text.toStdString() })
{
}

CheckBox::CheckBox(const std::string& text)
    : CheckBox(QString::fromStdString(text))
{
}

void CheckBox::handleEvent(Event& event)
{
    // Read before the base class runs, because afterwards the old state is gone.
    const bool before = IsChecked();
    Tk::CheckBoxes::handleEvent(event);
    if (IsChecked() != before)
        putEvent(Event::Message(Tk::evCommand, cmCheckBoxToggled, this));
}

std::uint8_t CheckBox::mapColor(std::uint8_t index) const
{
    switch (index) {
    case 1:
    case 3:
        return MakeAttr(Tk::White, Tk::Black);
    case 2:
    case 4:
        // Focused: the colours of a focused button, so the keyboard's place shows.
        return MakeAttr(Tk::White, Tk::Cyan);
    case 5:
        return MakeAttr(Tk::DarkGrey, Tk::Black);
    default:
        return Tk::View::mapColor(index);
    }
}

std::string CheckBox::ItemText(int index) const
{
    if (index < 0 || index >= static_cast<int>(strings.size()))
        return {};
    return strings[static_cast<std::size_t>(index)];
}

void CheckBox::SetItemText(const QString& text, int index)
{
    if (index < 0 || index >= static_cast<int>(strings.size()))
        return;
    strings[static_cast<std::size_t>(index)] = text.toStdString();
    drawView();
}

} // namespace Tui
