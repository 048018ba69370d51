/*
 * Gives Window the first look at an event and handles what is left. Esc and Enter are not acted on
 * directly but queued as messages; the cmCancel from Esc later comes back through handleEvent and
 * ends the dialog.
 */
#include "Tui/Toolkit/Dialog.h"

namespace Tui::Tk {

Dialog::Dialog(const Rect& bounds, std::string t)
    : Window(bounds, std::move(t))
{
    palette = wpGrayWindow;
}

const Palette& Dialog::getPalette() const
{
    // Built on the first call, then shared.
    static const Palette gray = [] {
        Palette p;
        for (std::uint8_t i = 32; i < 64; ++i)
            p.push_back(i);
        return p;
    }();
    return gray;
}

void Dialog::handleEvent(Event& event)
{
    Window::handleEvent(event);
    if (event.what == evKeyDown) {
        if (event.key == kbEsc) {
            putEvent(Event::Message(evCommand, cmCancel));
            clearEvent(event);
        } else if (event.key == kbEnter) {
            putEvent(Event::Message(evBroadcast, cmDefault));
            clearEvent(event);
        }
    } else if (event.what == evCommand) {
        switch (event.command) {
        case cmOK:
        case cmCancel:
        case cmYes:
        case cmNo:
            // When not modal, the command stays uncleared for others to handle.
            if (getState(sfModal)) {
                endModal(event.command);
                clearEvent(event);
            }
            break;
        default:
            break;
        }
    }
}

} // namespace Tui::Tk
