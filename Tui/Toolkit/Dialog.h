#pragma once

#include "Tui/Toolkit/Window.h"

namespace Tui::Tk {

// A modal window: Esc asks for cmCancel, Enter presses the default button, and OK,
// Cancel, Yes and No end it with their command.
class Dialog : public Window {
public:
    Dialog(const Rect& bounds, std::string title);

    void handleEvent(Event& event) override;
    const Palette& getPalette() const override;
};

} // namespace Tui::Tk
