/*
 * Keeps one tick per entry in child check boxes, with selectedText and selectedCount derived from
 * those ticks. Toggle and SetSelectedText change ticks and count together, then call UpdateText
 * and redraw; a tick set directly on a box would leave both out of step. The ComboList holds the
 * scroll position and highlight: handleEvent moves them, and draw asks it which entry belongs on
 * which row.
 */
#include "Tui/MultipleSelectionComboBox.h"

#include "Tui/CheckBox.h"
#include "Tui/ComboText.h"
#include "common/Utils/String.h"

#include <algorithm>

namespace Tui {

using Tk::Attr;
using Tk::DrawBuffer;
using Tk::Event;

MultipleSelectionComboBox::MultipleSelectionComboBox(const std::vector<std::string>& items)
    : Tk::Group(Tk::Rect(0, 0, 19, 6))
{
    options |= Tk::ofSelectable | Tk::ofFirstClick;
    for (const std::string& item : items) {
        auto* box = new CheckBox(item);
        // The entries only draw: the combo box takes every event itself.
        box->options &= static_cast<std::uint16_t>(~Tk::ofSelectable);
        // Kept invisible as a group member too: draw paints the entries itself, and only while the
        // list is open.
        box->state &= static_cast<std::uint16_t>(~Tk::sfVisible);
        insert(box);
        boxes.push_back(box);
    }
    // Both calls need the filled vector: Count() is its size, and SizeHint measures the entries'
    // texts.
    list.Reset(Count());
    Resize();
}

Tk::Point MultipleSelectionComboBox::SizeHint() const
{
    int w = 0;
    if (fixedWidth >= 1) {
        w = fixedWidth;
    } else {
        int c = 18;
        for (const CheckBox* box : boxes)
            c = std::max(c, static_cast<int>(box->ItemText(0).size()));
        // The limit only narrows: with a longest text of 25, a maximum of 20 gives 20, while 30 or
        // 0 leaves 25.
        w = (maximumWidth >= 1 && maximumWidth < c) ? maximumWidth : c;
    }
    // The header row plus at most five list rows: 3 entries give 4 rows, 7 give 6.
    return { w + 3, Count() < 5 ? Count() + 1 : 6 };
}

void MultipleSelectionComboBox::Resize()
{
    const Tk::Point s = SizeHint();
    changeBounds(Tk::Rect(origin.x, origin.y, origin.x + s.x, origin.y + s.y));
}

void MultipleSelectionComboBox::SetMaximumWidth(int n)
{
    maximumWidth = n;
    fixedWidth = 0;
    Resize();
}

std::string MultipleSelectionComboBox::ItemText(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return boxes[static_cast<std::size_t>(index)]->ItemText(0);
}

bool MultipleSelectionComboBox::IsTicked(int index) const
{
    return index >= 0 && index < Count() && boxes[static_cast<std::size_t>(index)]->IsChecked();
}

void MultipleSelectionComboBox::Toggle(int index)
{
    if (index >= 0 && index < Count()) {
        CheckBox* box = boxes[static_cast<std::size_t>(index)];
        box->SetChecked(!box->IsChecked());
        selectedCount += box->IsChecked() ? 1 : -1;
    } else if (index == -1) {
        for (CheckBox* box : boxes)
            box->SetChecked(false);
        selectedCount = 0;
    }
    UpdateText();
    drawView();
}

// Replaces the whole selection. Parts that match no entry are dropped and the text is rebuilt in
// entry order: with entries A, B and C, "C;A;X" ticks two and reads back as "A;C".
void MultipleSelectionComboBox::SetSelectedText(const std::string& text)
{
    selectedCount = 0;
    const std::vector<std::string> parts = Common::Utils::String::SplitOnChar(text, ';');
    for (CheckBox* box : boxes) {
        box->SetChecked(false);
        if (std::find(parts.begin(), parts.end(), box->ItemText(0)) != parts.end()) {
            box->SetChecked(true);
            ++selectedCount;
        }
    }
    UpdateText();
    drawView();
}

void MultipleSelectionComboBox::UpdateText()
{
    std::string text;
    for (const CheckBox* box : boxes)
        if (box->IsChecked())
            text += box->ItemText(0) + ";";
    // Each ticked text brought its own separator, so the last one is cut off here.
    selectedText = Common::Utils::String::TrimRight(text, ";");
}

void MultipleSelectionComboBox::draw(Tk::Canvas& canvas)
{
    const int w = size.x;
    const Attr normal = mapColor(1);
    const Attr header = IsFocused() ? Tk::MakeAttr(Tk::White, Tk::Cyan) : mapColor(2);
    const std::string text
        = selectedCount == 0 ? ComboText::Centre(ComboText::NoSelection(), w - 2) : ComboText::Fit(selectedText, w - 2);
    DrawBuffer b(w);
    b.MoveChar(0, U' ', header, w);
    b.MoveStr(0, text + (open ? " ▲" : " ▼"), header, w);
    canvas.WriteLine(0, 0, w, 1, b);
    // The view keeps its full height when closed, so the list rows are blanked even then;
    // otherwise old entries would stay on screen.
    for (int i = 0; i < list.rows; ++i) {
        DrawBuffer row(w);
        row.MoveChar(0, U' ', normal, w);
        canvas.WriteLine(0, i + 1, w, 1, row);
        if (!open)
            continue;
        const int e = list.EntryOnRow(i);
        // A negative entry marks an arrow row. EntryOnRow counts from the first list row but
        // IsUpArrowRow from the header, hence i + 1.
        if (e < 0) {
            row.MoveStr(0, ComboText::Centre(list.IsUpArrowRow(i + 1) ? "▲" : "▼", w), normal, w);
            canvas.WriteLine(0, i + 1, w, 1, row);
        } else if (e < Count()) {
            CheckBox* box = boxes[static_cast<std::size_t>(e)];
            box->locate(Tk::Rect(0, i + 1, w, i + 2));
            if (e == list.highlight && IsFocused()) {
                const Attr lit = Tk::MakeAttr(Tk::White, Tk::Cyan);
                row.MoveChar(0, U' ', lit, w);
                // The highlighted row is written here instead of by its check box, with the same
                // colour in both bytes of the attribute pair.
                row.MoveCStr(0, std::string(box->IsChecked() ? " [X] " : " [ ] ") + box->ItemText(0),
                             static_cast<std::uint16_t>(lit | (lit << 8)));
                canvas.WriteLine(0, i + 1, w, 1, row);
            } else {
                Tk::Canvas sub = canvas.Sub(box->getBounds());
                box->draw(sub);
            }
        }
    }
}

void MultipleSelectionComboBox::handleEvent(Event& event)
{
    // View's handler is called rather than Group's, so the event is not dispatched to the check
    // boxes.
    Tk::View::handleEvent(event);
    if (event.what == Tk::evMouseDown) {
        const Tk::Point local = makeLocal(event.where);
        const int y = local.y;
        // The order matters: a click on a closed box only opens it, whichever row it hits, and
        // rows are interpreted only once the list is open.
        if (!getExtent().Contains(local))
            open = false;
        else if (!open)
            open = true;
        else if (y == 0)
            open = false;
        else if (list.IsUpArrowRow(y))
            list.ScrollUp();
        else if (list.IsDownArrowRow(y))
            list.ScrollDown();
        else
            Toggle(list.EntryAtViewRow(y));
        clearEvent(event);
        drawView();
        return;
    }
    if (event.what != Tk::evKeyDown || !IsFocused())
        return;
    if (!open) {
        if (event.key == Tk::kbSpace || event.key == Tk::kbEnter) {
            open = true;
            list.highlight = Count() == 0 ? -1 : 0;
            list.MoveHighlight(0);
            clearEvent(event);
            drawView();
        }
        return;
    }
    switch (event.key) {
    case Tk::kbUp:
        list.MoveHighlight(-1);
        break;
    case Tk::kbDown:
        list.MoveHighlight(1);
        break;
    case Tk::kbSpace:
    case Tk::kbEnter:
        // A highlight of -1 means none, but Toggle would take -1 as the order to untick
        // everything.
        if (list.highlight >= 0)
            Toggle(list.highlight);
        break;
    case Tk::kbEsc:
        open = false;
        break;
    // Tab closes the list but returns before clearEvent, so the key remains available for moving
    // the focus.
    case Tk::kbTab:
    case Tk::kbShiftTab:
        open = false;
        drawView();
        return;
    default:
        return;
    }
    clearEvent(event);
    drawView();
}

} // namespace Tui
