/*
 * Draws a bordered group with its title and adds Tab traversal to the group's own event handling.
 * Drawing paints frame and blank interior first, then the children over them. Focus picks both the
 * line style and the palette entry.
 */
#include "Tui/Toolkit/Window.h"

#include "Tui/Toolkit/Utf8.h"

namespace Tui::Tk {

Window::Window(const Rect& bounds, std::string t)
    : Group(bounds)
    , title(std::move(t))
{
    options |= ofSelectable | ofTopSelect;
}

const Palette& Window::getPalette() const
{
    static const Palette blue { 8, 9, 10, 11, 12, 13, 14, 15 };
    static const Palette cyan { 16, 17, 18, 19, 20, 21, 22, 23 };
    static const Palette gray { 24, 25, 26, 27, 28, 29, 30, 31 };
    switch (palette) {
    case wpCyanWindow:
        return cyan;
    case wpGrayWindow:
        return gray;
    default:
        return blue;
    }
}

void Window::drawFrame(Canvas& canvas)
{
    const bool active = IsFocused();
    const Attr attr = mapColor(active ? 2 : 1);
    const char32_t* chars = active ? U"╔═╗║╚╝" : U"┌─┐│└┘";
    const int w = size.x;
    DrawBuffer b(w);
    b.MoveChar(0, chars[1], attr, w);
    b.PutChar(0, chars[0]);
    b.PutChar(w - 1, chars[2]);
    // The title is cut to w - 4 cells, so it starts at column 2 or later and leaves the corners
    // alone: with w = 20, "Log" padded to 5 cells starts at column 7.
    if (!title.empty() && w > 4) {
        const std::string t = " " + title + " ";
        const int tw = std::min(Utf8::Width(t), w - 4);
        b.MoveStr((w - tw) / 2, t, attr, tw);
    }
    canvas.WriteLine(0, 0, w, 1, b);
    DrawBuffer mid(w);
    mid.MoveChar(0, U' ', attr, w);
    mid.PutChar(0, chars[3]);
    mid.PutChar(w - 1, chars[3]);
    canvas.WriteLine(0, 1, w, size.y - 2, mid);
    DrawBuffer bottom(w);
    bottom.MoveChar(0, chars[1], attr, w);
    bottom.PutChar(0, chars[4]);
    bottom.PutChar(w - 1, chars[5]);
    // In a one-row window the bottom line would overwrite the title line.
    if (size.y > 1)
        canvas.WriteLine(0, size.y - 1, w, 1, bottom);
}

void Window::draw(Canvas& canvas)
{
    drawFrame(canvas);
    drawChildren(canvas);
}

void Window::handleEvent(Event& event)
{
    // The views inside see the key first; Tab moves the focus only if the event is still a
    // key-down afterwards.
    Group::handleEvent(event);
    if (event.what == evKeyDown && (event.key == kbTab || event.key == kbShiftTab)) {
        focusNext(event.key == kbShiftTab);
        clearEvent(event);
    }
}

} // namespace Tui::Tk
