/*
 * Draws a column of check boxes and turns mouse and key input into flipped bits of value. A click,
 * Space and a hot letter all end in press(), which flips the bit and redraws. sel is the row that
 * holds the cursor and, with focus, the highlight. Input that was acted on is cleared so that
 * other views do not act on it too.
 */
#include "Tui/Toolkit/CheckBoxes.h"

#include "Tui/Toolkit/Group.h"

namespace Tui::Tk {

CheckBoxes::CheckBoxes(const Rect& bounds, std::vector<std::string> items)
    : View(bounds)
    , strings(std::move(items))
{
    options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
    state |= sfCursorVis;
}

const Palette& CheckBoxes::getPalette() const
{
    static const Palette p { 16, 17, 18, 18, 31 };
    return p;
}

void CheckBoxes::draw(Canvas& canvas)
{
    // Each result is a pair: the low byte colours plain text, the high byte the letter between ~
    // markers.
    const std::uint16_t normal = getColor(0x0301);
    const std::uint16_t selected = getColor(0x0402);
    const std::uint16_t disabled = getColor(0x0505);
    for (int row = 0; row < size.y; ++row) {
        DrawBuffer b(size.x);
        b.MoveChar(0, U' ', static_cast<Attr>(normal & 0xFF), size.x);
        if (row < static_cast<int>(strings.size())) {
            std::uint16_t pair = normal;
            if (getState(sfDisabled))
                pair = disabled;
            else if (row == sel && IsFocused())
                pair = selected;
            b.MoveChar(0, U' ', static_cast<Attr>(pair & 0xFF), size.x);
            b.MoveCStr(0, " [ ] ", pair);
            if (mark(row))
                b.PutChar(2, U'X');
            b.MoveCStr(5, strings[static_cast<std::size_t>(row)], pair);
        }
        canvas.WriteLine(0, row, size.x, 1, b);
    }
    setCursor(2, sel);
}

void CheckBoxes::press(int item)
{
    // With value 5 (items 0 and 2 marked), pressing item 1 gives 7 and pressing it again gives 5.
    // The item must be 0 to 31 to fit value's bits.
    value ^= 1u << item;
    drawView();
}

void CheckBoxes::handleEvent(Event& event)
{
    View::handleEvent(event);
    if (getState(sfDisabled))
        return;
    const int count = static_cast<int>(strings.size());
    if (event.what == evMouseDown) {
        const int item = makeLocal(event.where).y;
        if (item < 0 || item >= count) {
            clearEvent(event);
            return;
        }
        sel = item;
        drawView();
        Event e = event;
        // Follows the mouse on a copy of the event; letting go over another row leaves the marks
        // unchanged.
        while (mouseEvent(e, evMouseMove)) {}
        if (e.what == evMouseUp && mouseInView(e.where) && makeLocal(e.where).y == item)
            press(item);
        clearEvent(event);
        return;
    }
    if (event.what != evKeyDown)
        return;
    const bool focused = IsFocused();
    if (focused && event.key == kbSpace && count) {
        press(sel);
        clearEvent(event);
        return;
    }
    if (focused && (event.key == kbUp || event.key == kbDown) && count > 1) {
        // Wraps at both ends: with 4 items, Up from 0 gives (0 + 3) % 4 = 3 and Down from 3 gives
        // 0.
        sel = (sel + (event.key == kbUp ? count - 1 : 1)) % count;
        drawView();
        clearEvent(event);
        return;
    }
    char32_t key = event.key < kbSpecial ? static_cast<char32_t>(event.key) : 0;
    if (key >= U'a' && key <= U'z')
        key = key - U'a' + U'A';
    for (int i = 0; i < count; ++i) {
        const char32_t hot = HotLetter(strings[static_cast<std::size_t>(i)]);
        if (!hot)
            continue;
        const bool altHot = hot < 0x80 && event.key == AltKey(static_cast<char>(hot));
        // A plain letter counts only in the last pass, after the focused view had its chance to
        // use it as typed text.
        const bool plainHot = owner && owner->phase == Group::phPostProcess && key == hot;
        if (altHot || plainHot) {
            select();
            sel = i;
            press(i);
            clearEvent(event);
            return;
        }
    }
}

} // namespace Tui::Tk
