/*
 * Keeps a window of up to five rows over count entries, in which an arrow row takes the place of
 * an entry. Reset must run whenever the number of entries changes; the scroll methods then move
 * top and the arrow flags together, and the row lookups read both.
 */
#include "Tui/ComboList.h"

#include <algorithm>

namespace Tui {

void ComboList::Reset(int n)
{
    count = n;
    top = 0;
    rows = std::min(5, n);
    hasArrows = n >= 5;
    canScrollUp = false;
    canScrollDown = true;
    highlight = -1;
}

void ComboList::ScrollUp()
{
    canScrollDown = true;
    --top;
    // At 1 the arrow row gives its place back to the first entry.
    if (top == 1) {
        top = 0;
        canScrollUp = false;
    }
}

void ComboList::ScrollDown()
{
    int n = rows;
    if (rows == 5)
        n = canScrollUp ? 3 : 4;
    if (top + n >= count)
        return;
    const int before = top;
    // The first step skips two entries because the new up arrow takes a row: entries 0 to 3 give
    // way to 2 to 4.
    if (!canScrollUp) {
        canScrollUp = true;
        ++top;
    }
    ++top;
    // With 7 entries, the step from top 2 lands on 3, where entries 3 to 6 fill the four rows
    // below the up arrow and no down arrow is needed.
    if (n == 3 && before == count - 5)
        canScrollDown = false;
}

int ComboList::EntryOnRow(int i) const
{
    int h = 0;
    if (hasArrows && canScrollUp) {
        if (i == 0)
            return -1;
        h = 1;
    }
    if (hasArrows && canScrollDown && i == rows - 1)
        return -1;
    return top + i - h;
}

int ComboList::EntryAtViewRow(int y) const
{
    return (hasArrows && canScrollUp) ? top + y - 2 : top + y - 1;
}

void ComboList::MoveHighlight(int step)
{
    if (count == 0)
        return;
    highlight = std::clamp(highlight + step, 0, count - 1);
    // Scrolls a step at a time until the highlight lies among the visible entries, which are
    // worked out anew each time because a step can add or remove an arrow row.
    for (int guard = 0; guard < count + 2; ++guard) {
        int first = count;
        int last = -1;
        for (int i = 0; i < rows; ++i) {
            const int e = EntryOnRow(i);
            if (e >= 0 && e < count) {
                first = std::min(first, e);
                last = std::max(last, e);
            }
        }
        if (highlight < first && hasArrows && canScrollUp) {
            ScrollUp();
        } else if (highlight > last && hasArrows) {
            const int before = top;
            ScrollDown();
            if (top == before)
                break;
        } else {
            break;
        }
    }
}

} // namespace Tui
