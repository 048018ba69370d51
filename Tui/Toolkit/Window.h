#pragma once

#include "Tui/Toolkit/Group.h"

#include <string>

namespace Tui::Tk {

// A framed group with a title. Tab and Shift-Tab walk the keyboard through every
// selectable view inside it, nested groups included.
class Window : public Group {
public:
    enum PaletteKind { wpBlueWindow, wpCyanWindow, wpGrayWindow };

    Window(const Rect& bounds, std::string title);

    void draw(Canvas& canvas) override;
    void handleEvent(Event& event) override;
    const Palette& getPalette() const override;

    std::string title;
    PaletteKind palette = wpBlueWindow;

protected:
    void drawFrame(Canvas& canvas);
};

} // namespace Tui::Tk
