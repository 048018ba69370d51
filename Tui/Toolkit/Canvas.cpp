/*
 * Maps drawing in a view's own coordinates onto a shared cell buffer. The origin and the clip are
 * both kept in buffer coordinates, and characters and strings are written through WriteLine, where
 * clipping happens.
 */
#include "Tui/Toolkit/Canvas.h"

#include "Tui/Toolkit/Utf8.h"

namespace Tui::Tk {

// Cutting the clip to the buffer keeps writes from reaching cells that do not exist.
Canvas::Canvas(CellBuffer& c, Point o, Rect cl)
    : cells(&c)
    , origin(o)
    , clip(cl.Intersect(Rect(0, 0, c.Width(), c.Height())))
{
}

Canvas Canvas::Sub(const Rect& bounds) const
{
    // With the origin at (10, 5), bounds starting at (2, 1) give a new origin of (12, 6).
    const Rect abs = bounds.Moved(origin.x, origin.y);
    return Canvas(*cells, abs.a, clip.Intersect(abs));
}

Canvas Canvas::Clipped(const Rect& bounds) const
{
    return Canvas(*cells, origin, clip.Intersect(bounds.Moved(origin.x, origin.y)));
}

void Canvas::WriteLine(int x, int y, int count, int h, const DrawBuffer& buffer)
{
    for (int row = 0; row < h; ++row) {
        const int ay = origin.y + y + row;
        for (int i = 0; i < count && i < buffer.Width(); ++i) {
            const Point p { origin.x + x + i, ay };
            // Tested cell by cell, so a partly covered line still shows its visible part.
            if (clip.Contains(p))
                cells->At(p.x, p.y) = buffer[i];
        }
    }
}

void Canvas::WriteChar(int x, int y, char32_t ch, Attr attr, int count)
{
    DrawBuffer b(count);
    b.MoveChar(0, ch, attr, count);
    WriteLine(x, y, count, 1, b);
}

void Canvas::WriteStr(int x, int y, std::string_view text, Attr attr)
{
    // Sized in columns, not bytes.
    const int w = Utf8::Width(text);
    DrawBuffer b(w);
    b.MoveStr(0, text, attr);
    WriteLine(x, y, w, 1, b);
}

} // namespace Tui::Tk
