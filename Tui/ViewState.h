/*
 * Lets callers toggle views while needing only a forward declaration.
 */
#pragma once

namespace Tui::Tk {
class View;
}

namespace Tui {

bool IsViewEnabled(const Tk::View* view);
void SetViewEnabled(Tk::View* view, bool enabled);

} // namespace Tui
