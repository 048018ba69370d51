#pragma once

#include "Tui/Button.h"

namespace Tui {

// The program's button: one row, the title kept in place when pressed, no shadow, and
// the whole extent clickable.
class SlimButton : public Button {
public:
    SlimButton(const QString& title, std::uint16_t command, std::uint16_t flags);
    SlimButton(const Tk::Rect& bounds, const QString& title, std::uint16_t command, std::uint16_t flags);

    void drawState(Tk::Canvas& canvas, bool down) override;

    // The width a title gets: at least 12, keeping the parity of its length + 7.
    static int WidthFor(const QString& title);
};

} // namespace Tui
