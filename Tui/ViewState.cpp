/*
 * Reads and sets a view's enabled flag by inverting the toolkit's disabled bit.
 */
#include "Tui/ViewState.h"

#include "Tui/Toolkit/View.h"

namespace Tui {

bool IsViewEnabled(const Tk::View* view)
{
    return !view->getState(Tk::sfDisabled);
}

void SetViewEnabled(Tk::View* view, bool enabled)
{
    view->setState(Tk::sfDisabled, !enabled);
}

} // namespace Tui
