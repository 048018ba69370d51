#include "Tui/Dialog.h"

namespace Tui {

Dialog::Dialog(const Tk::Rect& bounds, const QString& title)
    : QObject(nullptr)
    , Tk::Dialog(bounds, title.toStdString())
{
    options |= Tk::ofCentered;
}

void Dialog::handleEvent(Tk::Event& event)
{
    Tk::Window::handleEvent(event);
}

bool Dialog::EndOn(Tk::Event& event, std::initializer_list<std::uint16_t> commands)
{
    if (event.what != Tk::evCommand)
        return false;
    for (std::uint16_t c : commands)
        if (event.command == c) {
            endModal(c);
            clearEvent(event);
            return true;
        }
    return false;
}

} // namespace Tui
