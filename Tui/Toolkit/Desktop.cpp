/*
 * Fills its area with a shade character and draws its children on top.
 */
#include "Tui/Toolkit/Desktop.h"

namespace Tui::Tk {

Desktop::Desktop(const Rect& bounds)
    : Group(bounds)
{
    options |= ofSelectable;
}

void Desktop::draw(Canvas& canvas)
{
    DrawBuffer b(size.x);
    b.MoveChar(0, U'\u2591', mapColor(1), size.x);
    canvas.WriteLine(0, 0, size.x, size.y, b);
    drawChildren(canvas);
}

void Desktop::changeBounds(const Rect& bounds)
{
    // Comes first because centerChild works from the new size.
    View::changeBounds(bounds);
    for (View* v : Children())
        if (v->options & ofCentered) {
            // Compared so that a redraw is asked for only when the child really moved.
            const Point before = v->origin;
            centerChild(v);
            if (before != v->origin)
                drawView();
        }
}

} // namespace Tui::Tk
