/*
 * Stacks items vertically and can show them again from a scroll offset. Scroll measures what is
 * left from the current offset, moves it by one item at most, then takes the items out of the
 * group and places those that fit.
 */
#include "Tui/VBoxLayout.h"

#include "Tui/Label.h"

namespace Tui {

using Tk::Point;

namespace {
Label* MakeIndicator()
{
    return new Label(Tk::Rect(0, 0, 4, 1), QString(QChar(0x18)));
}
} // namespace

VBoxLayout::VBoxLayout()
    : BoxLayout(Vertical, {})
    , indicator(MakeIndicator())
{
}

VBoxLayout::VBoxLayout(std::initializer_list<Item> initial)
    : BoxLayout(Vertical, initial)
    , indicator(MakeIndicator())
{
}

VBoxLayout::~VBoxLayout()
{
    // Once placed the indicator belongs to its group.
    if (!indicator->owner)
        delete indicator;
}

void VBoxLayout::SetReservedRows(int t, int b)
{
    reservedTop = t;
    reservedBottom = b;
}

bool VBoxLayout::Scroll(bool up, const Tk::Rect& extent, Tk::Group* group)
{
    const int count = static_cast<int>(items.size());
    const int available = extent.Height() - reservedTop - reservedBottom;
    int content = 0;
    for (int i = offset; i < count; ++i) {
        const Item& item = items[static_cast<std::size_t>(i)];
        if (item.view)
            content += item.view->size.y;
        else if (item.layout)
            content += item.layout->SizeHint().y;
        else
            content += 1;
    }
    // Content leaves out the spacing. With 10 rows available, 7 rows of content give 7 * 3 / 2 =
    // 10 and still scroll down; 6 rows give 9 and the offset stays.
    if (up && offset > 0)
        --offset;
    else if (!up && available <= content * 3 / 2 && offset < count)
        ++offset;

    // Everything comes out before it is placed again; the indicator is not among the items, so it
    // is removed separately.
    RemoveFrom(group);
    if (indicator->owner == group)
        group->remove(indicator);

    std::vector<Item> visible;
    if (offset > 0)
        visible.push_back({ indicator, nullptr, nullptr });
    for (int i = offset; i < count; ++i)
        visible.push_back(items[static_cast<std::size_t>(i)]);

    const int x = left + 2;
    int y = top + reservedTop;
    int room = available;
    for (const Item& item : visible) {
        const Point s = ItemSize(item);
        // With 5 rows, spacing 1 and items of 2 rows, the first leaves 3 and is placed; the second
        // would leave 0 and ends the placing.
        room -= s.y;
        // An item is placed only when a row stays free below it.
        if (room <= 0)
            return false;
        if (item.layout)
            item.layout->SetGeometry(group, { x, y });
        else if (item.view)
            Place(group, item.view, x, y, s);
        y += s.y + spacing;
        room -= spacing;
    }
    return true;
}

} // namespace Tui
