/*
 * Turns mouse, key and broadcast events into one press, which sends the button's command. Enabled
 * state follows the application's command set, read at construction and again when a broadcast
 * says it changed. Whether the button is held and whether it is currently the default are kept as
 * state, and drawing reads both.
 */
#include "Tui/Toolkit/Button.h"

#include "Tui/Toolkit/Group.h"
#include "Tui/Toolkit/Program.h"

#include <algorithm>

namespace Tui::Tk {

bool Button::showMarkers = false;

Button::Button(const Rect& bounds, std::string t, std::uint16_t c, std::uint16_t f)
    : View(bounds)
    , title(std::move(t))
    , command(c)
    , flags(f)
    , amDefault((f & bfDefault) != 0)
{
    options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
    // Broadcasts carry the default key, the default hand-over and changes of the command set, so
    // the button must receive them.
    eventMask |= evBroadcast;
    // Without an application the button starts enabled.
    if (Program::application && !Program::application->commandEnabled(c))
        state |= sfDisabled;
}

const Palette& Button::getPalette() const
{
    static const Palette p { 10, 11, 12, 13, 14, 14, 14, 15 };
    return p;
}

void Button::draw(Canvas& canvas)
{
    drawState(canvas, down);
}

void Button::drawState(Canvas& canvas, bool isDown)
{
    std::uint16_t pair = 0x0501;
    if (getState(sfDisabled))
        pair = 0x0404;
    else if (InActiveWindow()) {
        if (IsFocused())
            pair = 0x0703;
        else if (amDefault)
            pair = 0x0602;
    }
    const std::uint16_t colours = getColor(pair);
    const int s = size.x - 1;
    DrawBuffer b(size.x);
    b.MoveChar(0, U' ', static_cast<Attr>(colours & 0xFF), s);
    const int titleWidth = CStrLen(title);
    // At width 12 "OK" gives (11 - 2 - 1) / 2 = 4, so the title starts at column 4, or at 5 while
    // held.
    const int l = (flags & bfLeftJust) ? 1 : std::max(1, (s - titleWidth - 1) / 2);
    b.MoveCStr(l + (isDown ? 1 : 0), title, colours);
    canvas.WriteLine(0, 0, s, 1, b);
    DrawBuffer shadow(1);
    shadow.MoveChar(0, isDown ? U' ' : U'▄', mapColor(8), 1);
    // The last column is left out of the line above and holds the shadow, which goes blank while
    // the button is held.
    canvas.WriteLine(s, 0, 1, 1, shadow);
}

void Button::press()
{
    if (flags & bfBroadcast)
        message(owner, evBroadcast, command, this);
    else
        putEvent(Event::Message(evCommand, command, this));
}

void Button::handleEvent(Event& event)
{
    if (event.what == evMouseDown) {
        if (!mouseInView(event.where)) {
            clearEvent(event);
            return;
        }
        // The base class sees a click only with bfGrabFocus. The switch below reads the event
        // afresh, so a click cleared there is not tracked.
        if (flags & bfGrabFocus)
            View::handleEvent(event);
    }
    const char32_t hot = HotLetter(title);
    switch (event.what) {
    case evMouseDown:
        if (!getState(sfDisabled)) {
            Rect clickRect = getExtent();
            // While the mouse is held, one column past the right edge still counts as inside.
            ++clickRect.b.x;
            Event e = event;
            do {
                const bool inside = clickRect.Contains(makeLocal(e.where));
                // Redraws only when the pointer crosses the edge; moving back in shows the button
                // as held again.
                if (inside != down) {
                    down = inside;
                    drawView();
                }
            } while (mouseEvent(e, evMouseMove));
            // The last event decides: a release outside the area presses nothing. The button is
            // drawn as released before the command goes out.
            const bool released = e.what == evMouseUp && clickRect.Contains(makeLocal(e.where));
            down = false;
            drawView();
            if (released)
                press();
        }
        clearEvent(event);
        break;
    case evKeyDown: {
        // Special keys become 0 and so match no letter; lower case is folded, so 's' matches a hot
        // letter 'S'.
        char32_t key = event.key < kbSpecial ? static_cast<char32_t>(event.key) : 0;
        if (key >= U'a' && key <= U'z')
            key = key - U'a' + U'A';
        const bool altHot = hot && hot < 0x80 && event.key == AltKey(static_cast<char>(hot));
        // The bare letter counts only in the post-process phase, after the focused view had its
        // chance to take it as text.
        const bool plainHot = hot && owner && owner->phase == Group::phPostProcess && key == hot;
        const bool space = (event.key == kbSpace || event.key == kbEnter) && IsFocused();
        if (altHot || plainHot || space) {
            press();
            clearEvent(event);
        }
        break;
    }
    case evBroadcast:
        switch (event.command) {
        case cmDefault:
            // Tests the current state, not the bfDefault flag, because a grab may have taken the
            // default away for now.
            if (amDefault && !getState(sfDisabled)) {
                press();
                clearEvent(event);
            }
            break;
        case cmGrabDefault:
        case cmReleaseDefault:
            // Buttons made with bfDefault give up the role on a grab and regain it on a release;
            // others ignore both.
            if (flags & bfDefault) {
                amDefault = event.command == cmReleaseDefault;
                drawView();
            }
            break;
        case cmCommandSetChanged:
            if (Program::application)
                setState(sfDisabled, !Program::application->commandEnabled(command));
            drawView();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

} // namespace Tui::Tk
