#pragma once

namespace Tui::Tk {

// A cell position; x counts columns, y rows, both from 0.
struct Point {
    int x = 0;
    int y = 0;

    friend bool operator==(const Point&, const Point&) = default;
    Point operator+(const Point& o) const { return { x + o.x, y + o.y }; }
    Point operator-(const Point& o) const { return { x - o.x, y - o.y }; }
};

} // namespace Tui::Tk
