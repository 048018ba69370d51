#pragma once

#include "Tui/Toolkit/View.h"

#include <string>
#include <vector>

namespace Tui::Tk {

struct MenuItem {
    std::string name; // with ~hot~ markers
    std::uint16_t command = 0;
    std::uint32_t key = kbNoKey;
    std::string keyText;
    std::uint16_t helpCtx = 0;
};

struct SubMenu {
    std::string name;
    std::uint32_t key = kbNoKey;
    std::vector<MenuItem> items;
};

// The top row: F10 (cmMenu) or a submenu's Alt key opens its box; an item's own key
// becomes its command at once, before the focused view sees it.
class MenuBar : public View {
public:
    MenuBar(const Rect& bounds, std::vector<SubMenu> menus);

    void draw(Canvas& canvas) override;
    void handleEvent(Event& event) override;
    const Palette& getPalette() const override;

    // Opens the submenu at index and runs it; the chosen command (0 for none) is queued.
    std::uint16_t Execute(int index);
    int TitleX(int index) const;
    int IndexAt(int x) const;
    const std::vector<SubMenu>& Menus() const { return menus; }

    int openIndex = -1;

private:
    std::vector<SubMenu> menus;
};

} // namespace Tui::Tk
