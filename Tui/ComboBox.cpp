/*
 * Shows one chosen text in a header row and lets mouse or keyboard pick another from the rows
 * below. ComboList holds the scrolling and the highlight; this view draws its rows and turns
 * events into moves of that list. A pick ends in SetCurrentIndex, which keeps currentIndex and
 * currentText in step, with -1 going with an empty text. Replacing the items goes through Reset,
 * because the choice, the scroll position and the view's size depend on them.
 */
#include "Tui/ComboBox.h"

#include "Tui/ComboText.h"

#include <algorithm>
#include <cctype>

namespace Tui {

using Tk::Attr;
using Tk::DrawBuffer;
using Tk::Event;

ComboBox::ComboBox(std::vector<std::string> i)
    : Tk::View(Tk::Rect(0, 0, 19, 6))
    , items(std::move(i))
{
    options |= Tk::ofSelectable | Tk::ofFirstClick;
    Reset();
}

void ComboBox::Reset()
{
    currentIndex = -1;
    currentText.clear();
    open = false;
    list.Reset(Count());
    drawView();
    Resize();
}

void ComboBox::SetItems(std::vector<std::string> i)
{
    items = std::move(i);
    Reset();
}

// The width is the fixed one if set, else the longest entry in bytes but at least 18, cut to the
// maximum if set; 3 columns are added to either. With a longest entry of 25 and a maximum of 34
// the view is 28 wide, with one of 50 it is 37. The height is the header plus up to five rows: 3
// entries give 4, 8 give 6.
void ComboBox::Resize()
{
    int w = 0;
    if (fixedWidth >= 1) {
        w = fixedWidth;
    } else {
        int c = 18;
        for (const std::string& item : items)
            c = std::max(c, static_cast<int>(item.size()));
        w = (maximumWidth >= 1 && maximumWidth < c) ? maximumWidth : c;
    }
    const int h = Count() < 5 ? Count() + 1 : 6;
    changeBounds(Tk::Rect(origin.x, origin.y, origin.x + w + 3, origin.y + h));
}

std::string ComboBox::ItemText(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return items[static_cast<std::size_t>(index)];
}

// Only -1 clears the choice; any other index outside the list leaves it as it was.
void ComboBox::SetCurrentIndex(int index)
{
    if (index >= 0 && index < Count()) {
        currentIndex = index;
        currentText = items[static_cast<std::size_t>(index)];
    } else if (index == -1) {
        currentIndex = -1;
        currentText.clear();
    }
    drawView();
}

// Picks the first entry equal to the text when case is ignored; with no match the choice is
// cleared, not kept.
void ComboBox::SetCurrentText(const std::string& text)
{
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
            return static_cast<char>(std::tolower(c));
        });
        return s;
    };
    const std::string wanted = lower(text);
    for (int i = 0; i < Count(); ++i)
        if (lower(items[static_cast<std::size_t>(i)]) == wanted) {
            currentIndex = i;
            currentText = items[static_cast<std::size_t>(i)];
            return;
        }
    currentIndex = -1;
    currentText.clear();
}

// A fixed and a maximum width exclude each other, so setting one zeroes the other. Zero or less
// returns the view to its natural width.
void ComboBox::SetFixedWidth(int n)
{
    fixedWidth = std::min(n, 100);
    maximumWidth = 0;
    Resize();
}

void ComboBox::SetMaximumWidth(int n)
{
    maximumWidth = std::min(n, 100);
    fixedWidth = 0;
    Resize();
}

void ComboBox::draw(Tk::Canvas& canvas)
{
    const int w = size.x;
    const Attr normal = mapColor(1);
    const Attr header = IsFocused() ? Tk::MakeAttr(Tk::White, Tk::Cyan) : mapColor(2);
    const std::string text
        = currentIndex < 0 ? ComboText::Centre(ComboText::NoSelection(), w - 2) : ComboText::Fit(currentText, w - 2);
    DrawBuffer b(w);
    b.MoveChar(0, U' ', header, w);
    b.MoveStr(0, text + (open ? " ▲" : " ▼"), header, w);
    canvas.WriteLine(0, 0, w, 1, b);
    for (int i = 0; i < list.rows; ++i) {
        DrawBuffer row(w);
        row.MoveChar(0, U' ', normal, w);
        if (open) {
            const int e = list.EntryOnRow(i);
            if (e < 0) {
                // List rows count from 0 and view rows from 1 below the header, hence i + 1.
                const bool up = list.IsUpArrowRow(i + 1);
                row.MoveStr(0, ComboText::Centre(up ? "▲" : "▼", w), normal, w);
            } else if (e < Count()) {
                const Attr attr = (e == list.highlight && IsFocused()) ? Tk::MakeAttr(Tk::White, Tk::Cyan) : normal;
                row.MoveChar(0, U' ', attr, w);
                row.MoveStr(0, "  " + ComboText::Fit(items[static_cast<std::size_t>(e)], w - 2), attr, w);
            }
        }
        canvas.WriteLine(0, i + 1, w, 1, row);
    }
}

void ComboBox::handleEvent(Event& event)
{
    Tk::View::handleEvent(event);
    if (event.what == Tk::evMouseDown) {
        const Tk::Point local = makeLocal(event.where);
        const int y = local.y;
        if (!getExtent().Contains(local)) {
            open = false;
        } else if (!open) {
            open = true;
        } else if (y == 0) {
            open = false;
        } else if (list.IsUpArrowRow(y)) {
            list.ScrollUp();
        } else if (list.IsDownArrowRow(y)) {
            list.ScrollDown();
        } else {
            const int entry = list.EntryAtViewRow(y);
            open = false;
            SetCurrentIndex(entry);
        }
        clearEvent(event);
        drawView();
        return;
    }
    if (event.what != Tk::evKeyDown || !IsFocused())
        return;
    if (!open) {
        if (event.key == Tk::kbSpace || event.key == Tk::kbEnter) {
            open = true;
            // Opening by key starts on the current choice, or on the first entry if there is none;
            // an empty list keeps -1, which a pick then passes on as no choice. MoveHighlight(0)
            // scrolls the start into view without moving it.
            list.highlight = Count() == 0 ? -1 : std::max(0, currentIndex);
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
        open = false;
        SetCurrentIndex(list.highlight);
        break;
    case Tk::kbEsc:
        open = false;
        break;
    case Tk::kbTab:
    case Tk::kbShiftTab:
        // Closes and lets the window move the focus on.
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
