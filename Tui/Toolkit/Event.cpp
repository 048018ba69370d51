/*
 * Builds key, mouse and message events, filling in only the fields that belong to the kind; the
 * rest keep their defaults.
 */
#include "Tui/Toolkit/Event.h"

namespace Tui::Tk {

Event Event::Key(std::uint32_t key, std::string text)
{
    Event e;
    e.what = evKeyDown;
    e.key = key;
    e.text = std::move(text);
    return e;
}

Event Event::Mouse(std::uint16_t what, Point where, std::uint8_t buttons, std::uint8_t wheel)
{
    Event e;
    e.what = what;
    e.where = where;
    e.buttons = buttons;
    e.wheel = wheel;
    return e;
}

Event Event::Message(std::uint16_t what, std::uint16_t command, void* info)
{
    Event e;
    e.what = what;
    e.command = command;
    // A bare pointer: the event does not own what it points to.
    e.infoPtr = info;
    return e;
}

} // namespace Tui::Tk
