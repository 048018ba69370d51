#include "Tui/BoxLayout.h"

#include <algorithm>

namespace Tui {

using Tk::Point;
using Tk::Rect;

BoxLayout::BoxLayout(int o, std::initializer_list<Item> initial)
    : orientation(o)
{
    for (const Item& item : initial) {
        items.push_back(item);
        Adopt(item);
    }
}

BoxLayout::~BoxLayout() = default;

void BoxLayout::Adopt(const Item& item)
{
    if (item.layout && !item.layout->owned) {
        item.layout->owned = true;
        ownedLayouts.emplace_back(item.layout);
    }
    if (item.spacer)
        ownedSpacers.emplace_back(item.spacer);
}

Tk::View* BoxLayout::AddView(Tk::View* view)
{
    items.push_back({ view, nullptr, nullptr });
    return view;
}

BoxLayout* BoxLayout::AddLayout(BoxLayout* layout)
{
    layout->nested = true;
    Item item { nullptr, layout, nullptr };
    items.push_back(item);
    Adopt(item);
    return layout;
}

void BoxLayout::AddSpacing(int n)
{
    auto* spacer = new Point(orientation == Horizontal ? Point { n, 1 } : Point { 1, n });
    Item item { nullptr, nullptr, spacer };
    items.push_back(item);
    Adopt(item);
}

BoxLayout* BoxLayout::SetMargins(int l, int t, int r, int b)
{
    left = l;
    top = t;
    right = r;
    bottom = b;
    return this;
}

BoxLayout* BoxLayout::SetSpacing(int n)
{
    spacing = n;
    return this;
}

Point BoxLayout::ItemSize(const Item& item)
{
    if (item.view)
        return item.view->size;
    if (item.layout)
        return item.layout->SizeHint();
    if (item.spacer)
        return *item.spacer;
    return { 0, 0 };
}

Point BoxLayout::SizeHint()
{
    const int n = static_cast<int>(items.size());
    if (n == 0)
        return { left + right, top + bottom };
    if (orientation == Horizontal) {
        int width = left + right + spacing * (n - 1);
        int h = top;
        for (const Item& item : items) {
            const Point s = ItemSize(item);
            width += s.x;
            h = std::max(h, s.y);
            // With a top margin above 1 a later, taller item can be absorbed.
            if (h == s.y)
                h += top;
        }
        return { width, h + bottom };
    }
    int widest = 0;
    int height = top + bottom + spacing * (n - 1);
    for (const Item& item : items) {
        const Point s = ItemSize(item);
        widest = std::max(widest, s.x);
        height += s.y;
    }
    return { std::max(left, widest + 1) + right, height };
}

void BoxLayout::Place(Tk::Group* group, Tk::View* view, int x, int y, Point size)
{
    view->locate(Rect(x, y, x + size.x, y + size.y));
    if (!view->owner)
        group->insert(view);
}

void BoxLayout::ResizeEmptyGroup(Tk::Group* group)
{
    if (nested || !group->getExtent().IsEmpty())
        return;
    const Point hint = SizeHint();
    group->locate(Rect(group->origin.x, group->origin.y, group->origin.x + hint.x, group->origin.y + hint.y));
}

void BoxLayout::SetGeometry(Tk::Group* group, Point origin)
{
    int x = origin.x + left;
    int y = origin.y + top;
    for (const Item& item : items) {
        const Point s = ItemSize(item);
        if (item.layout)
            item.layout->SetGeometry(group, { x, y });
        else if (item.view)
            Place(group, item.view, x, y, s);
        if (orientation == Horizontal)
            x += s.x + spacing;
        else
            y += s.y + spacing;
    }
    ResizeEmptyGroup(group);
}

void BoxLayout::RemoveFrom(Tk::Group* group)
{
    for (const Item& item : items) {
        if (item.layout)
            item.layout->RemoveFrom(group);
        else if (item.view && item.view->owner == group)
            group->remove(item.view);
    }
}

void BoxLayout::Clear()
{
    items.clear();
}

void BoxLayout::Refit(BoxLayout* layout, Tk::Group* group)
{
    layout->RemoveFrom(group);
    layout->SetGeometry(group, { 0, 0 });
}

} // namespace Tui
