#include "Tui/Inventory.h"

#include "Tui/Commands.h"

namespace Tui {

Inventory::Inventory(const Tk::Rect& bounds)
    : Tk::Window(bounds, tr("Hardware Inventory").toStdString())
{
}

void Inventory::handleEvent(Tk::Event& event)
{
    // Nothing to re-fit yet.
    if (event.what == Tk::evCommand && event.command == cmScreenResized)
        clearEvent(event);
    Tk::Window::handleEvent(event);
}

} // namespace Tui
