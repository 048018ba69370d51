#include "Tui/Toolkit/ListBox.h"

#include "Tui/Toolkit/ScrollBar.h"

#include <algorithm>

namespace Tui::Tk {

ListBox::ListBox(const Rect& bounds, ScrollBar* bar)
    : View(bounds)
    , vScrollBar(bar)
{
    options |= ofSelectable | ofFirstClick;
    eventMask |= evBroadcast | evMouseWheel;
    if (vScrollBar)
        vScrollBar->setParams(0, 0, 0, std::max(1, size.y - 1), 1);
}

const Palette& ListBox::getPalette() const
{
    static const Palette p { 26, 26, 27, 28, 29 };
    return p;
}

void ListBox::newList(std::unique_ptr<Collection> list)
{
    items = std::move(list);
    focused = 0;
    topItem = 0;
    if (vScrollBar)
        vScrollBar->setParams(0, 0, std::max(0, Range() - 1), std::max(1, size.y - 1), 1);
    drawView();
}

void ListBox::focusItem(int item)
{
    if (Range() == 0)
        return;
    item = std::clamp(item, 0, Range() - 1);
    focused = item;
    if (item < topItem)
        topItem = item;
    else if (item >= topItem + size.y)
        topItem = item - size.y + 1;
    if (vScrollBar && vScrollBar->value != item)
        vScrollBar->setValue(item);
    drawView();
}

void ListBox::draw(Canvas& canvas)
{
    const bool active = IsFocused();
    const Attr normal = mapColor(active ? 1 : 2);
    const Attr focusAttr = mapColor(3);
    for (int row = 0; row < size.y; ++row) {
        const int item = topItem + row;
        DrawBuffer b(size.x);
        const Attr attr = (item == focused && active && item < Range()) ? focusAttr : normal;
        b.MoveChar(0, U' ', attr, size.x);
        if (item < Range())
            b.MoveStr(1, items->At(item), attr, size.x - 1);
        canvas.WriteLine(0, row, size.x, 1, b);
    }
}

void ListBox::handleEvent(Event& event)
{
    View::handleEvent(event);
    if (event.what == evMouseDown) {
        focusItem(topItem + makeLocal(event.where).y);
        clearEvent(event);
    } else if (event.what == evMouseWheel) {
        focusItem(focused + (event.wheel == mwUp ? -1 : 1));
        clearEvent(event);
    } else if (event.what == evKeyDown && IsFocused()) {
        const int page = std::max(1, size.y - 1);
        switch (event.key) {
        case kbUp:
            focusItem(focused - 1);
            break;
        case kbDown:
            focusItem(focused + 1);
            break;
        case kbPgUp:
            focusItem(focused - page);
            break;
        case kbPgDn:
            focusItem(focused + page);
            break;
        case kbHome:
            focusItem(0);
            break;
        case kbEnd:
            focusItem(Range() - 1);
            break;
        default:
            return;
        }
        clearEvent(event);
    } else if (event.what == evBroadcast && event.command == cmScrollBarChanged && vScrollBar
               && event.infoPtr == vScrollBar) {
        if (vScrollBar->value != focused)
            focusItem(vScrollBar->value);
    }
}

} // namespace Tui::Tk
