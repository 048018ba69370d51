#pragma once

namespace Tui {

// The open list of a combo box: which entries its rows show and how the arrow rows
// scroll it. Shared by both combo boxes.
class ComboList {
public:
    void Reset(int count);
    void ScrollUp();
    // Does nothing once the end is in view.
    void ScrollDown();
    // The entry on list row i (0 below the header), -1 for an arrow row.
    int EntryOnRow(int i) const;
    // The entry a click on view row y (1 and below) picks.
    int EntryAtViewRow(int y) const;
    bool IsUpArrowRow(int y) const { return hasArrows && canScrollUp && y == 1; }
    bool IsDownArrowRow(int y) const { return hasArrows && canScrollDown && y == rows; }
    // Moves the keyboard highlight, scrolling as the arrow rows would.
    void MoveHighlight(int step);

    int count = 0;
    int top = 0;
    int rows = 0;
    bool hasArrows = false;
    bool canScrollUp = false;
    bool canScrollDown = true;
    int highlight = -1;
};

} // namespace Tui
