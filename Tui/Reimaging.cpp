#include "Tui/Reimaging.h"

#include "Tui/Commands.h"

namespace Tui {

Reimaging::Reimaging(const Tk::Rect& bounds)
    : Tk::Window(bounds, tr("Reimaging").toStdString())
{
}

void Reimaging::handleEvent(Tk::Event& event)
{
    // Nothing to re-fit yet.
    if (event.what == Tk::evCommand && event.command == cmScreenResized)
        clearEvent(event);
    Tk::Window::handleEvent(event);
}

} // namespace Tui
