/*
 * Gives the program's dialogs a shared way to close: Esc presses a visible, enabled Cancel or No
 * button, and EndOn ends the modal run with an accepted command.
 */
#include "Tui/Dialog.h"

#include "Tui/Toolkit/Button.h"

namespace Tui {

Dialog::Dialog(const Tk::Rect& bounds, const QString& title)
    : QObject(nullptr)
    , Tk::Dialog(bounds, title.toStdString())
{
    options |= Tk::ofCentered;
}

void Dialog::handleEvent(Tk::Event& event)
{
    // The controls get the event first; Esc is acted on only if none of them cleared it.
    Tk::Window::handleEvent(event);
    if (event.what == Tk::evKeyDown && event.key == Tk::kbEsc && PressCancel())
        clearEvent(event);
}

bool Dialog::PressCancel()
{
    for (Tk::View* view : Children()) {
        auto* button = dynamic_cast<Tk::Button*>(view);
        if (button && (button->command == Tk::cmCancel || button->command == Tk::cmNo)
            && button->getState(Tk::sfVisible) && !button->getState(Tk::sfDisabled)) {
            button->press();
            return true;
        }
    }
    return false;
}

bool Dialog::EndOn(Tk::Event& event, std::initializer_list<std::uint16_t> commands)
{
    if (event.what != Tk::evCommand)
        return false;
    // The matching command itself becomes the result of the modal run.
    for (std::uint16_t c : commands)
        if (event.command == c) {
            endModal(c);
            clearEvent(event);
            return true;
        }
    return false;
}

} // namespace Tui
