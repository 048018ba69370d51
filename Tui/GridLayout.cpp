/*
 * Places nested layouts in rows whose cells need not line up in columns: each row has its own cell
 * count and its own widths. AddLayout fills the table, and SizeHint and SetGeometry walk it with
 * the same margins and spacing.
 */
#include "Tui/GridLayout.h"

#include <algorithm>

namespace Tui {

using Tk::Point;

// Grows the table and never shrinks it. Cell (2, 1) in an empty grid makes three rows, of which
// only the last has cells. Both indexes must be zero or more.
void GridLayout::EnsureCell(int row, int column)
{
    while (static_cast<int>(rows.size()) <= row)
        rows.emplace_back();
    auto& cells = rows[static_cast<std::size_t>(row)];
    while (static_cast<int>(cells.size()) <= column)
        cells.push_back({});
}

void GridLayout::AddLayout(BoxLayout* layout, int row, int column)
{
    EnsureCell(row, column);
    BoxLayout::AddLayout(layout);
    // Kept in its cell, not in the item list.
    items.pop_back();
    rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = { nullptr, layout, nullptr };
}

Point GridLayout::SizeHint()
{
    int widest = 0;
    // Spacing lies between rows only; max keeps an empty grid from counting -1 gaps.
    int height = top + bottom + spacing * std::max(0, static_cast<int>(rows.size()) - 1);
    for (const auto& cells : rows) {
        int width = left + spacing * std::max(0, static_cast<int>(cells.size()) - 1);
        int tallest = 0;
        for (const Item& cell : cells) {
            const Point s = ItemSize(cell);
            width += s.x;
            tallest = std::max(tallest, s.y);
        }
        widest = std::max(widest, width);
        height += tallest;
    }
    return { std::max(left, widest) + right, height };
}

void GridLayout::SetGeometry(Tk::Group* group, Point origin)
{
    int y = origin.y + top;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        int x = origin.x + left;
        int rowHeight = 0;
        const auto& cells = rows[r];
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const Point s = ItemSize(cells[c]);
            rowHeight = std::max(rowHeight, s.y);
            if (cells[c].layout)
                cells[c].layout->SetGeometry(group, { x, y });
            else if (cells[c].view)
                Place(group, cells[c].view, x, y, s);
            if (c + 1 < cells.size()) {
                // The cells after an empty one are neither placed nor counted in the row's height.
                if (s.x <= 0)
                    break;
                // With x at 1, a width of 10 and a spacing of 2, the next cell starts at 13.
                x += s.x + spacing;
            }
        }
        if (r + 1 < rows.size())
            y += rowHeight + spacing;
    }
    ResizeEmptyGroup(group);
}

void GridLayout::RemoveFrom(Tk::Group* group)
{
    for (const auto& cells : rows)
        for (const Item& cell : cells) {
            if (cell.layout)
                cell.layout->RemoveFrom(group);
            else if (cell.view && cell.view->owner == group)
                group->remove(cell.view);
        }
}

// Takes no view out of its group; that is RemoveFrom's work and has to come first.
void GridLayout::Clear()
{
    rows.clear();
}

} // namespace Tui
