/*
 * Sizes and draws a one-row button; presses and keys are left to the base class. Drawing picks a
 * colour pair from the button's state, places the title, and adds markers if they are switched on.
 */
#include "Tui/SlimButton.h"

#include <algorithm>

namespace Tui {

using Tk::Canvas;
using Tk::DrawBuffer;
using Tk::Event;
using Tk::MakeAttr;
using Tk::Rect;

// Eight characters give 15. Shorter titles get 12 or 13: "Skip" (4) gets 13, "Apply" (5) gets 12.
int SlimButton::WidthFor(const QString& title)
{
    const int l = static_cast<int>(title.size());
    if (l + 7 >= 13)
        return l + 7;
    return (l % 2) ? 12 : 13;
}

SlimButton::SlimButton(const QString& t, std::uint16_t c, std::uint16_t f)
    : Button(Rect(0, 0, WidthFor(t), 1), t, c, f)
{
}

SlimButton::SlimButton(const Rect& bounds, const QString& t, std::uint16_t c, std::uint16_t f)
    : Button(bounds, t, c, f)
{
}

void SlimButton::drawState(Canvas& canvas, bool down)
{
    std::uint16_t pair = 0x0501;
    // Disabled outranks focus, and focus outranks default; in an inactive window the normal pair
    // stays.
    if (getState(Tk::sfDisabled)) {
        pair = 0x0404;
    } else if (InActiveWindow()) {
        if (IsFocused())
            pair = 0x0703;
        else if (amDefault)
            pair = 0x0602;
    }
    // Index 9 is the pressed text's colour; with the default text colour a held button
    // would look like a released one.
    if (down)
        pair = 0x0909;
    const std::uint16_t colours = getColor(pair);
    const int s = size.x - 1;
    DrawBuffer b(size.x);
    b.MoveChar(0, U' ', static_cast<Tk::Attr>(colours & 0xFF), size.x);
    // At width 13 a two-letter title gives (12 - 2 - 1) / 2 = 4 and starts at column 5. The
    // minimum of 1 keeps a long title clear of the left marker and bracket.
    const int l = (flags & Tk::bfLeftJust) ? 1 : std::max(1, (s - Tk::CStrLen(title) - 1) / 2);
    b.MoveCStr(l + 1, title, colours);
    if (showMarkers && !down) {
        const bool selected = IsFocused();
        const char32_t open = selected ? U'»' : (amDefault ? U'→' : U' ');
        const char32_t close = selected ? U'«' : (amDefault ? U'←' : U' ');
        b.PutChar(0, open);
        b.PutChar(s, close);
        b.PutChar(1, U'[');
        b.PutChar(s - 1, U']');
    }
    canvas.WriteLine(0, 0, s, 1, b);
}

} // namespace Tui
