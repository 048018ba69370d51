#pragma once

#include "Tui/Toolkit/Collection.h"
#include "Tui/Toolkit/View.h"

#include <memory>

namespace Tui::Tk {

class ScrollBar;

// A scrolling list of lines with one focused line, kept in step with its scroll bar.
class ListBox : public View {
public:
    ListBox(const Rect& bounds, ScrollBar* vScrollBar);

    void draw(Canvas& canvas) override;
    void handleEvent(Event& event) override;
    const Palette& getPalette() const override;

    // The list box owns the collection from now on.
    void newList(std::unique_ptr<Collection> list);
    Collection* list() const { return items.get(); }
    int Range() const { return items ? items->Count() : 0; }
    void focusItem(int item);

    int focused = 0;
    int topItem = 0;
    ScrollBar* vScrollBar;

private:
    std::unique_ptr<Collection> items;
};

} // namespace Tui::Tk
