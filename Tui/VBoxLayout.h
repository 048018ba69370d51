#pragma once

#include "Tui/BoxLayout.h"

namespace Tui {

class Label;

// A vertical layout that can also show only its items from an offset on, with an up
// arrow in front while items are scrolled away at the top.
class VBoxLayout : public BoxLayout {
public:
    VBoxLayout();
    VBoxLayout(std::initializer_list<Item> initial);
    ~VBoxLayout() override;

    void SetReservedRows(int top, int bottom);
    // One scrolling step inside a window of the extent; true when the last item is placed.
    bool Scroll(bool up, const Tk::Rect& extent, Tk::Group* group);
    int Offset() const { return offset; }
    Label* Indicator() const { return indicator; }

    bool scrolling = false;

private:
    int offset = 0;
    int reservedTop = 0;
    int reservedBottom = 0;
    Label* indicator;
};

} // namespace Tui
