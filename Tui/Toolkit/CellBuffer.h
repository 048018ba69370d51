#pragma once

#include "Tui/Toolkit/Cell.h"
#include "Tui/Toolkit/Point.h"

#include <string>
#include <vector>

namespace Tui::Tk {

// The whole screen's cells, drawn back to front each turn and handed to the screen.
class CellBuffer {
public:
    void Resize(int width, int height);
    void Clear(Cell fill = {});
    int Width() const { return width; }
    int Height() const { return height; }
    Cell& At(int x, int y) { return cells[static_cast<std::size_t>(y * width + x)]; }
    const Cell& At(int x, int y) const { return cells[static_cast<std::size_t>(y * width + x)]; }
    // A row's characters as UTF-8, from column x, count columns (to the end when negative).
    std::string Text(int x, int y, int count = -1) const;

private:
    int width = 0;
    int height = 0;
    std::vector<Cell> cells;
};

} // namespace Tui::Tk
