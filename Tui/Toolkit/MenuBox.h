#pragma once

#include "Tui/Toolkit/View.h"

namespace Tui::Tk {

class MenuBar;

// The open box of one submenu, run modally by the menu bar: arrows move, Enter or the
// item's letter picks, Left and Right switch submenus, Esc closes.
class MenuBox : public View {
public:
    MenuBox(MenuBar& bar, int index);

    void draw(Canvas& canvas) override;
    void handleEvent(Event& event) override;
    const Palette& getPalette() const override;
    std::uint16_t execute() override;

    void Open(int index);
    int Selected() const { return selected; }

private:
    void Pick(int item);
    MenuBar* bar;
    int menu = 0;
    int selected = 0;
    bool done = false;
    std::uint16_t result = 0;
};

} // namespace Tui::Tk
