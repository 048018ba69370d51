#include "Tui/Reports.h"

#include "Tui/Commands.h"

namespace Tui {

Reports::Reports(const Tk::Rect& bounds)
    : Tk::Window(bounds, tr("Reports").toStdString())
{
}

void Reports::handleEvent(Tk::Event& event)
{
    // Nothing to re-fit yet.
    if (event.what == Tk::evCommand && event.command == cmScreenResized)
        clearEvent(event);
    Tk::Window::handleEvent(event);
}

} // namespace Tui
