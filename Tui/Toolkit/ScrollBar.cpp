/*
 * Keeps a value inside a range and shows it as a thumb between two arrows. Clicks, the wheel and
 * the setters all end in setParams, which clamps, stores, repaints and tells the owner.
 */
#include "Tui/Toolkit/ScrollBar.h"

#include "Tui/Toolkit/Group.h"

#include <algorithm>

namespace Tui::Tk {

ScrollBar::ScrollBar(const Rect& bounds)
    : View(bounds)
{
    eventMask |= evMouseWheel;
}

const Palette& ScrollBar::getPalette() const
{
    static const Palette p { 4, 5, 5 };
    return p;
}

void ScrollBar::setParams(int v, int mn, int mx, int pg, int ar)
{
    // std::clamp needs an ordered range, so a maximum below the minimum is raised to it: 5..2
    // becomes 5..5.
    mx = std::max(mn, mx);
    v = std::clamp(v, mn, mx);
    const bool changed = v != value;
    value = v;
    minVal = mn;
    maxVal = mx;
    pgStep = pg;
    arStep = ar;
    drawView();
    // Sent only after all fields are stored, so a handler reads the new state. A range change that
    // forces the value to move is reported too.
    if (changed)
        message(owner, evBroadcast, cmScrollBarChanged, this);
}

void ScrollBar::setValue(int v)
{
    setParams(v, minVal, maxVal, pgStep, arStep);
}

void ScrollBar::setRange(int mn, int mx)
{
    setParams(value, mn, mx, pgStep, arStep);
}

int ScrollBar::ThumbRow() const
{
    // The thumb's highest offset, one less than the rows between the arrows. For height 10 this is
    // 7: value 50 of 0..100 gives 1 + 350 / 100 = row 4, and 100 gives row 8. The product is
    // widened so that large values don't overflow int.
    const int track = size.y - 3;
    if (track <= 0 || maxVal <= minVal)
        return 1;
    return 1 + static_cast<int>(static_cast<long long>(value - minVal) * track / (maxVal - minVal));
}

void ScrollBar::draw(Canvas& canvas)
{
    const Attr page = mapColor(1);
    const Attr controls = mapColor(2);
    const Attr thumb = mapColor(3);
    for (int row = 0; row < size.y; ++row) {
        DrawBuffer b(1);
        if (row == 0)
            b.MoveChar(0, U'▲', controls, 1);
        else if (row == size.y - 1)
            b.MoveChar(0, U'▼', controls, 1);
        else if (row == ThumbRow())
            b.MoveChar(0, U'■', thumb, 1);
        else
            b.MoveChar(0, U'▒', page, 1);
        canvas.WriteLine(0, row, 1, 1, b);
    }
}

void ScrollBar::handleEvent(Event& event)
{
    View::handleEvent(event);
    if (event.what == evMouseDown) {
        const int row = makeLocal(event.where).y;
        if (row == 0)
            setValue(value - arStep);
        else if (row == size.y - 1)
            setValue(value + arStep);
        else if (row < ThumbRow())
            setValue(value - pgStep);
        else if (row > ThumbRow())
            setValue(value + pgStep);
        // Sent for each click, even one on the thumb that leaves the value alone, and after any
        // change broadcast.
        message(owner, evBroadcast, cmScrollBarClicked, this);
        clearEvent(event);
    } else if (event.what == evMouseWheel) {
        setValue(value + (event.wheel == mwUp ? -arStep : arStep));
        clearEvent(event);
    }
}

} // namespace Tui::Tk
