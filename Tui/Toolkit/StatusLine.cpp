/*
 * Paints a row of labelled items and turns a click or a bound key into the item's command. Keys
 * are rewritten in place for the caller of getEvent, while clicks queue a new command.
 */
#include "Tui/Toolkit/StatusLine.h"

#include "Tui/Toolkit/Program.h"

namespace Tui::Tk {

StatusLine::StatusLine(const Rect& bounds, std::vector<StatusItem> i)
    : View(bounds)
    , items(std::move(i))
{
    options |= ofPreProcess;
    eventMask |= evBroadcast;
}

const Palette& StatusLine::getPalette() const
{
    static const Palette p { 2, 3, 4, 5, 6, 7 };
    return p;
}

void StatusLine::draw(Canvas& canvas)
{
    // The low byte holds the attribute for index 1, which also fills the row; the high byte holds
    // the one for index 3.
    const std::uint16_t normal = getColor(0x0301);
    DrawBuffer b(size.x);
    b.MoveChar(0, U' ', static_cast<Attr>(normal & 0xFF), size.x);
    int x = 1;
    for (const StatusItem& item : items) {
        if (item.text.empty())
            continue;
        const std::string text = " " + item.text + " ";
        b.MoveCStr(x, text, normal);
        x += CStrLen(text) + 1;
    }
    canvas.WriteLine(0, 0, size.x, 1, b);
}

const StatusItem* StatusLine::itemAt(int mx) const
{
    // Must step exactly as draw does: start at column 1, add a blank on each side and one column
    // between items. Labels 4 and 6 wide cover columns 1-6 and 8-15, and column 7 belongs to
    // neither.
    int x = 1;
    for (const StatusItem& item : items) {
        if (item.text.empty())
            continue;
        const int w = CStrLen(item.text) + 2;
        if (mx >= x && mx < x + w)
            return &item;
        x += w + 1;
    }
    return nullptr;
}

void StatusLine::handleEvent(Event& event)
{
    if (event.what == evMouseDown) {
        const StatusItem* down = itemAt(makeLocal(event.where).x);
        Event e = event;
        // Follows the mouse until release or a key. The command goes out only if the button is
        // released over the item where it was pressed; a key leaves evNothing and so cancels.
        while (mouseEvent(e, evMouseMove)) {}
        if (down && e.what == evMouseUp && mouseInView(e.where) && itemAt(makeLocal(e.where).x) == down
            && Program::application && Program::application->commandEnabled(down->command))
            putEvent(Event::Message(evCommand, down->command));
        clearEvent(event);
        return;
    }
    if (event.what == evKeyDown) {
        for (const StatusItem& item : items) {
            // A disabled item is passed over, so its key stays a key unless a later item takes it.
            if (item.key == event.key
                && (!Program::application || Program::application->commandEnabled(item.command))) {
                event = Event::Message(evCommand, item.command);
                return;
            }
        }
    }
}

} // namespace Tui::Tk
