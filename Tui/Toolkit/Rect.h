/*
 * Gives views plain value arithmetic on cell rectangles for layout, clipping and hit tests.
 */
#pragma once

#include "Tui/Toolkit/Point.h"

#include <algorithm>

namespace Tui::Tk {

// A half-open rectangle: a is the top-left cell, b the first cell past the bottom-right.
struct Rect {
    Point a;
    Point b;

    Rect() = default;
    Rect(int ax, int ay, int bx, int by)
        : a { ax, ay }
        , b { bx, by }
    {
    }
    Rect(Point pa, Point pb)
        : a(pa)
        , b(pb)
    {
    }

    friend bool operator==(const Rect&, const Rect&) = default;

    int Width() const { return b.x - a.x; }
    int Height() const { return b.y - a.y; }
    bool IsEmpty() const { return a.x >= b.x || a.y >= b.y; }
    bool Contains(Point p) const { return p.x >= a.x && p.x < b.x && p.y >= a.y && p.y < b.y; }
    Rect Intersect(const Rect& o) const
    {
        Rect r(std::max(a.x, o.a.x), std::max(a.y, o.a.y), std::min(b.x, o.b.x), std::min(b.y, o.b.y));
        // Rectangles that don't meet would give a negative size, so an empty one is returned:
        // (0,0)-(3,3) with (5,1)-(8,2) gives (5,1)-(5,1).
        if (r.IsEmpty())
            return Rect(r.a, r.a);
        return r;
    }
    Rect Moved(int dx, int dy) const { return Rect(a.x + dx, a.y + dy, b.x + dx, b.y + dy); }
    // Negative amounts shrink: (0,0)-(10,5) grown by -1,-1 is (1,1)-(9,4).
    Rect Grown(int dx, int dy) const { return Rect(a.x - dx, a.y - dy, b.x + dx, b.y + dy); }
};

} // namespace Tui::Tk
