#pragma once

#include "Tui/Toolkit/View.h"

#include <string>
#include <vector>

namespace Tui::Tk {

struct StatusItem {
    std::string text; // with ~hot~ markers; empty binds the key only
    std::uint32_t key = kbNoKey;
    std::uint16_t command = 0;
};

// The bottom row: turns its keys into commands before any view sees them, so the
// command then travels the normal way (current window first, then the application).
class StatusLine : public View {
public:
    StatusLine(const Rect& bounds, std::vector<StatusItem> items);

    void draw(Canvas& canvas) override;
    void handleEvent(Event& event) override;
    const Palette& getPalette() const override;

    const std::vector<StatusItem>& Items() const { return items; }

private:
    const StatusItem* itemAt(int x) const;
    std::vector<StatusItem> items;
};

} // namespace Tui::Tk
