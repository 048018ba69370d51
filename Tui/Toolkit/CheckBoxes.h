#pragma once

#include "Tui/Toolkit/View.h"

#include <string>
#include <vector>

namespace Tui::Tk {

// A column of check boxes " [X] text"; bit i of value is item i's mark.
class CheckBoxes : public View {
public:
    CheckBoxes(const Rect& bounds, std::vector<std::string> items);

    void draw(Canvas& canvas) override;
    void handleEvent(Event& event) override;
    const Palette& getPalette() const override;
    virtual void press(int item);
    bool mark(int item) const { return (value >> item) & 1u; }

    std::vector<std::string> strings;
    std::uint32_t value = 0;
    int sel = 0;
};

} // namespace Tui::Tk
