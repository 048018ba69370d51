/*
 * Holds the behavior every view shares: position inside an owner, state flags, color lookup and
 * events. Views form a tree through their owner pointers, and colors, screen coordinates, focus
 * and the end of a modal run are all found by climbing it. Painting is indirect: drawView only
 * marks the program dirty, and the loop repaints later. Posted events wait in the program's queue,
 * while message calls the receiver at once.
 */
#include "Tui/Toolkit/View.h"

#include "Tui/Toolkit/Group.h"
#include "Tui/Toolkit/Program.h"
#include "Tui/Toolkit/Window.h"

#include <algorithm>

namespace Tui::Tk {

View::View(const Rect& bounds)
    : origin(bounds.a)
    , size { bounds.Width(), bounds.Height() }
{
}

View::~View()
{
    // Leaves the owner's list so that the owner keeps no pointer to a destroyed view.
    if (owner)
        owner->remove(this);
}

void View::draw(Canvas& canvas)
{
    DrawBuffer b(size.x);
    b.MoveChar(0, U' ', mapColor(1), size.x);
    canvas.WriteLine(0, 0, size.x, size.y, b);
}

void View::handleEvent(Event& event)
{
    if (event.what == evMouseDown && (options & ofSelectable) && !getState(sfSelected) && !getState(sfDisabled)) {
        select();
        // The click that selects a view is used up unless it asked for first clicks. Derived
        // handlers that call this one first then see evNothing.
        if (!(options & ofFirstClick))
            clearEvent(event);
    }
}

const Palette& View::getPalette() const
{
    static const Palette empty;
    return empty;
}

std::uint8_t View::mapColor(std::uint8_t index) const
{
    if (index == 0)
        return kErrorAttr;
    // Each palette turns the index into one for the next owner, and the program's turns it into
    // the attribute. A scroll bar's index 3 becomes 5, then entry 5 of the nearest owner with a
    // palette. Views with an empty palette pass the index on; a zero or an index past the end
    // gives the error attribute.
    for (const View* cur = this; cur; cur = cur->owner) {
        const Palette& p = cur->getPalette();
        if (p.empty())
            continue;
        if (index > p.size())
            return kErrorAttr;
        index = p[index - 1];
        if (index == 0)
            return kErrorAttr;
    }
    return index;
}

std::uint16_t View::getColor(std::uint16_t pair) const
{
    const auto lo = static_cast<std::uint8_t>(pair & 0xFF);
    const auto hi = static_cast<std::uint8_t>(pair >> 8);
    // A zero half skips the lookup and stays 0, so a caller can ask for just one color.
    std::uint16_t result = lo ? mapColor(lo) : 0;
    if (hi)
        result |= static_cast<std::uint16_t>(mapColor(hi) << 8);
    return result;
}

void View::setState(std::uint16_t flag, bool enable)
{
    const std::uint16_t before = state;
    if (enable)
        state |= flag;
    else
        state &= static_cast<std::uint16_t>(~flag);
    if (before == state)
        return;
    // The flag is already stored, so the owner chooses its current view with the new visibility in
    // effect. Hiding the current view, or showing a selectable one when there is none, needs a new
    // choice.
    if ((flag & sfVisible) && owner) {
        if (!enable && owner->current == this)
            owner->resetCurrent();
        else if (enable && !owner->current && (options & ofSelectable))
            owner->resetCurrent();
    }
    drawView();
}

bool View::valid(std::uint16_t)
{
    return true;
}

void View::sizeLimits(Point& min, Point& max)
{
    min = { 0, 0 };
    max = { 10000, 10000 };
}

void View::changeBounds(const Rect& bounds)
{
    origin = bounds.a;
    size = { bounds.Width(), bounds.Height() };
    drawView();
}

std::uint16_t View::execute()
{
    // A plain view has no loop of its own, so running it returns at once as cancelled.
    return cmCancel;
}

void View::endModal(std::uint16_t command)
{
    // The search starts at the owner, so the command reaches the nearest modal view above this
    // one; without one, nothing happens.
    for (View* v = owner; v; v = v->owner) {
        if (v->getState(sfModal)) {
            v->endModal(command);
            return;
        }
    }
}

void View::locate(Rect bounds)
{
    Point min, max;
    sizeLimits(min, max);
    // The top-left corner stays and the far edge moves: width 4 at x 5 with a minimum of 10 ends
    // at x 15. sizeLimits must give a minimum no larger than the maximum.
    bounds.b.x = bounds.a.x + std::clamp(bounds.Width(), min.x, max.x);
    bounds.b.y = bounds.a.y + std::clamp(bounds.Height(), min.y, max.y);
    if (bounds != getBounds())
        changeBounds(bounds);
}

void View::show()
{
    if (!getState(sfVisible))
        setState(sfVisible, true);
}

void View::hide()
{
    if (getState(sfVisible))
        setState(sfVisible, false);
}

void View::select()
{
    if (!(options & ofSelectable) || !owner)
        return;
    owner->setCurrent(this);
}

bool View::IsFocused() const
{
    for (const View* v = this; v; v = v->owner) {
        if (v->getState(sfDisabled) || !v->getState(sfVisible))
            return false;
        // Being current in the direct owner is not enough; each owner up to the root must be
        // current, visible and enabled too.
        if (v->owner && v->owner->current != v)
            return false;
    }
    return true;
}

bool View::InActiveWindow() const
{
    for (const View* v = this; v; v = v->owner) {
        // The nearest enclosing window decides; a view outside any window counts as active.
        if (dynamic_cast<const Window*>(v))
            return v->IsFocused();
    }
    return true;
}

void View::drawView()
{
    if (Program::application)
        Program::application->Invalidate();
}

void View::clearEvent(Event& event)
{
    event.what = evNothing;
    // Leaves the handling view in the event, so a sender that keeps the event can see who took it.
    event.infoPtr = this;
}

void View::putEvent(const Event& event)
{
    if (Program::application)
        Program::application->putEvent(event);
}

void View::message(View* receiver, std::uint16_t what, std::uint16_t command, void* info)
{
    if (!receiver)
        return;
    Event e = Event::Message(what, command, info);
    receiver->handleEvent(e);
}

Point View::makeGlobal(Point local) const
{
    for (const View* v = this; v; v = v->owner)
        local = local + v->origin;
    return local;
}

Point View::makeLocal(Point screen) const
{
    return screen - makeGlobal({ 0, 0 });
}

bool View::mouseInView(Point screen) const
{
    return getExtent().Contains(makeLocal(screen));
}

bool View::mouseEvent(Event& event, std::uint16_t mask)
{
    Program* app = Program::application;
    if (!app)
        return false;
    for (;;) {
        // Takes events straight from the loop until the button is released. Anything that is
        // neither a release, a key nor in the mask is dropped.
        app->getEvent(event, false);
        if (event.what == evMouseUp)
            return false;
        if (event.what == evKeyDown) {
            // A key ends the tracking and is swallowed; evNothing lets the caller tell this from a
            // release.
            event.what = evNothing;
            return false;
        }
        if (event.what & mask)
            return true;
    }
}

} // namespace Tui::Tk
