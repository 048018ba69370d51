/*
 * Sizes and fills the grid of cells that views draw into and reads a row back as UTF-8. Resizing
 * blanks the whole grid.
 */
#include "Tui/Toolkit/CellBuffer.h"

#include "Tui/Toolkit/Utf8.h"

#include <algorithm>

namespace Tui::Tk {

void CellBuffer::Resize(int w, int h)
{
    width = std::max(0, w);
    height = std::max(0, h);
    cells.assign(static_cast<std::size_t>(width * height), Cell {});
}

void CellBuffer::Clear(Cell fill)
{
    std::fill(cells.begin(), cells.end(), fill);
}

std::string CellBuffer::Text(int x, int y, int count) const
{
    std::string out;
    if (y < 0 || y >= height)
        return out;
    const int end = count < 0 ? width : std::min(width, x + count);
    // Columns outside the grid are skipped: x = -2 with count 5 gives columns 0 to 2.
    for (int i = std::max(0, x); i < end; ++i)
        out += Utf8::Encode(At(i, y).ch);
    return out;
}

} // namespace Tui::Tk
