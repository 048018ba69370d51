#pragma once

#include "Tui/Toolkit/CellBuffer.h"
#include "Tui/Toolkit/DrawBuffer.h"
#include "Tui/Toolkit/Rect.h"

namespace Tui::Tk {

// Where one view draws: its origin on the screen and the part of the screen its owners
// leave visible. Everything written outside the clip is dropped.
class Canvas {
public:
    Canvas(CellBuffer& cells, Point origin, Rect clip);

    // A canvas for a child at bounds (in this canvas's coordinates).
    Canvas Sub(const Rect& bounds) const;
    // The same canvas with writes kept inside bounds (in this canvas's coordinates).
    Canvas Clipped(const Rect& bounds) const;
    // Writes count cells of the buffer at (x, y), repeated on h rows.
    void WriteLine(int x, int y, int count, int h, const DrawBuffer& buffer);
    void WriteChar(int x, int y, char32_t ch, Attr attr, int count);
    void WriteStr(int x, int y, std::string_view text, Attr attr);
    Point Origin() const { return origin; }
    const Rect& Clip() const { return clip; }

private:
    CellBuffer* cells;
    Point origin;
    Rect clip;
};

} // namespace Tui::Tk
