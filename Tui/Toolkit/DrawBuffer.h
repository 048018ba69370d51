#pragma once

#include "Tui/Toolkit/Cell.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace Tui::Tk {

// One row of cells that a view composes before writing it.
class DrawBuffer {
public:
    explicit DrawBuffer(int width);

    // count copies of ch from column indent; ch 0 keeps the characters, attr 0 the colours.
    void MoveChar(int indent, char32_t ch, Attr attr, int count);
    // UTF-8 text from column indent; returns the columns written.
    int MoveStr(int indent, std::string_view text, Attr attr, int maxWidth = -1);
    // Text with ~hot~ markers: the marked part in the high byte's colour of the pair.
    int MoveCStr(int indent, std::string_view text, std::uint16_t attrPair);
    void PutAttribute(int indent, Attr attr);
    void PutChar(int indent, char32_t ch);

    int Width() const { return static_cast<int>(cells.size()); }
    const Cell& operator[](int i) const { return cells[static_cast<std::size_t>(i)]; }

private:
    std::vector<Cell> cells;
};

// Columns a ~marked~ text takes, markers not counted.
int CStrLen(std::string_view text);
// The letter between the first pair of ~ markers, upper-cased (0 when there is none).
char32_t HotLetter(std::string_view text);

} // namespace Tui::Tk
