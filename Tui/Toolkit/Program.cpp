/*
 * Runs the application: a single loop takes queued events first, then screen input, and repaints
 * the whole view tree into a cell buffer whenever something has marked it dirty. Views reach the
 * running program through one static pointer, which they use to queue events and ask for repaints.
 * Modal views are kept on a stack, and the scripted path in ProcessPending sends its events to the
 * top one. Command changes only set a flag here, and idle later turns that flag into a broadcast.
 */
#include "Tui/Toolkit/Program.h"

#include "Tui/Toolkit/Desktop.h"
#include "Tui/Toolkit/MenuBar.h"
#include "Tui/Toolkit/StatusLine.h"

#include <algorithm>

namespace Tui::Tk {

Program* Program::application = nullptr;

namespace {
// Without a pending event the loop waits this long for input before idling.
constexpr int kInputWaitMs = 20;
// Under a steady stream of input, idle still runs this often.
constexpr auto kIdleEvery = std::chrono::milliseconds(50);
} // namespace

const Palette& Program::ApplicationPalette()
{
    // Light frames and light text on black in every window and dialog.
    static const Palette palette {
        0x70, 0x07, 0x07, 0x0F, 0x70, 0x70, 0x70, 0x07, 0x0F, 0x07, 0x70, 0x70, 0x07, 0x70, 0x00, 0x07, 0x0F,
        0x07, 0x70, 0x70, 0x07, 0x70, 0x00, 0x07, 0x0F, 0x07, 0x70, 0x70, 0x07, 0x70, 0x00, 0x07, 0x0F, 0x07,
        0x07, 0x07, 0x07, 0x70, 0x00, 0x0F, 0x07, 0x07, 0x0F, 0x70, 0x0F, 0x70, 0x07, 0x0F, 0x0F, 0x07, 0x70,
        0x07, 0x07, 0x70, 0x07, 0x07, 0x07, 0x70, 0x0F, 0x07, 0x07, 0x70, 0x00, 0x70, 0x70, 0x70, 0x07, 0x07,
        0x70, 0x70, 0x70, 0x0F, 0x07, 0x07, 0x0F, 0x70, 0x0F, 0x70, 0x07, 0x0F, 0x0F, 0x07, 0x70, 0x07, 0x07,
        0x70, 0x07, 0x07, 0x07, 0x70, 0x0F, 0x07, 0x07, 0x01, 0x00, 0x70, 0x70, 0x70, 0x07, 0x07, 0x70, 0x70,
        0x70, 0x0F, 0x07, 0x07, 0x0F, 0x70, 0x0F, 0x70, 0x07, 0x0F, 0x0F, 0x07, 0x70, 0x07, 0x07, 0x70, 0x07,
        0x07, 0x07, 0x70, 0x0F, 0x07, 0x07, 0x01, 0x00, 0x07, 0x0F, 0x07, 0x70, 0x70, 0x07, 0x0F, 0x70,
    };
    return palette;
}

Program::Program(Screen& s, StatusLineFactory makeStatus, MenuBarFactory makeMenu, DesktopFactory makeDesk)
    : Group(Rect(0, 0, s.Size().x, s.Size().y))
    , screen(&s)
{
    // Set before the factories run, so the views they build already find this program when they
    // queue an event or ask for a repaint.
    application = this;
    state |= sfSelected;
    cells.Resize(size.x, size.y);
    const Rect r = getExtent();
    Rect deskRect = r;
    // The first and last rows stay free for the bars: an 80x25 screen gives the desktop
    // (0,1)-(80,24), which is rows 1 to 23.
    deskRect.a.y = 1;
    deskRect.b.y = r.b.y - 1;
    deskTop = makeDesk ? makeDesk(deskRect) : new Desktop(deskRect);
    insert(deskTop);
    // The factory receives the whole screen rectangle, not just its row, and may return null, so
    // later uses test the pointer.
    if (makeStatus)
        statusLine = makeStatus(r);
    if (statusLine)
        insert(statusLine);
    if (makeMenu)
        menuBar = makeMenu(r);
    if (menuBar)
        insert(menuBar);
    setCurrent(deskTop);
    lastIdle = std::chrono::steady_clock::now();
}

Program::~Program()
{
    // A program constructed later has replaced the pointer, and destroying this one must not clear
    // it.
    if (application == this)
        application = nullptr;
}

const Palette& Program::getPalette() const
{
    return ApplicationPalette();
}

void Program::handleEvent(Event& event)
{
    // The views get the event first. A view that clears cmQuit turns it into evNothing and so
    // keeps the loop running.
    Group::handleEvent(event);
    if (event.what == evCommand && event.command == cmQuit) {
        endModal(cmQuit);
        clearEvent(event);
    }
}

void Program::changeBounds(const Rect& bounds)
{
    // Calls the View version directly; the bars and the desktop are then placed one by one below.
    // At 80x25 with both bars, the menu gets row 0, the status line row 24 and the desktop rows 1
    // to 23. A missing bar's row goes to the desktop.
    View::changeBounds(bounds);
    const Rect r = getExtent();
    if (menuBar)
        menuBar->locate(Rect(r.a.x, r.a.y, r.b.x, r.a.y + 1));
    if (statusLine)
        statusLine->locate(Rect(r.a.x, r.b.y - 1, r.b.x, r.b.y));
    if (deskTop)
        deskTop->locate(Rect(r.a.x, menuBar ? 1 : 0, r.b.x, statusLine ? r.b.y - 1 : r.b.y));
}

void Program::idle()
{
    if (commandSetChanged) {
        // Cleared before the broadcast, so a handler that enables or disables a command sets it
        // again and causes another broadcast at the next idle.
        commandSetChanged = false;
        message(this, evBroadcast, cmCommandSetChanged, nullptr);
    }
}

void Program::CheckSize()
{
    const Point s = screen->Size();
    if (s == size)
        return;
    cells.Resize(s.x, s.y);
    changeBounds(Rect(0, 0, s.x, s.y));
    // Set directly too, because drawView marks the program in the static pointer, which need not
    // be this one.
    dirty = true;
}

void Program::getEvent(Event& event, bool statusLineFirst)
{
    // Taking a queued event skips the size check, the repaint and idle, so a burst of queued
    // events is handled before the next paint.
    if (!pending.empty()) {
        event = pending.front();
        pending.pop_front();
    } else {
        // The size comes first so that the repaint already uses the new dimensions.
        CheckSize();
        if (dirty)
            Redraw();
        event = Event {};
        const bool got = screen->GetEvent(event, kInputWaitMs);
        const auto now = std::chrono::steady_clock::now();
        if (!got) {
            event = Event {};
            CheckSize();
        }
        // Idle runs when the wait brought nothing, or when 50 ms have passed since the last run.
        // With input every 10 ms it still runs about every fifth event.
        if (!got || now - lastIdle >= kIdleEvery) {
            lastIdle = now;
            idle();
        }
    }
    // The status line may rewrite a key in place, so the caller receives a command instead. Mouse
    // tracking passes false to keep its events away from this step.
    if (statusLineFirst && statusLine && statusLine->getState(sfVisible)
        && (event.what == evKeyDown || (event.what == evMouseDown && statusLine->mouseInView(event.where))))
        statusLine->handleEvent(event);
}

void Program::putEvent(const Event& event)
{
    if (event.what & evMessage) {
        // The info pointer is compared by address, not by what it points to. Keys and mouse events
        // are not merged, since each one counts.
        const bool dup = std::any_of(pending.begin(), pending.end(), [&](const Event& p) {
            return p.what == event.what && p.command == event.command && p.infoPtr == event.infoPtr;
        });
        if (dup)
            return;
    }
    pending.push_back(event);
}

std::uint16_t Program::run()
{
    // View::endModal climbs the owners looking for this flag, so it must be set before execute for
    // a view to be able to end the loop.
    setState(sfModal, true);
    PushModal(this);
    const std::uint16_t result = execute();
    PopModal(this);
    setState(sfModal, false);
    return result;
}

void Program::Redraw()
{
    cells.Clear();
    Canvas canvas(cells, { 0, 0 }, getExtent());
    draw(canvas);
    Point cursorAt;
    bool visible = false;
    View* leaf = FocusedLeaf();
    if (leaf && leaf != this && leaf->getState(sfCursorVis)) {
        cursorAt = leaf->makeGlobal(leaf->cursor);
        visible = true;
        // The cursor shows only if its cell lies inside the focused view and every owner above it;
        // one scrolled or clipped out of any of them is hidden.
        for (const View* v = leaf; v; v = v->owner) {
            const Rect global = v->getExtent().Moved(v->makeGlobal({ 0, 0 }).x, v->makeGlobal({ 0, 0 }).y);
            if (!global.Contains(cursorAt))
                visible = false;
        }
    }
    screen->Flush(cells, cursorAt, visible);
    // Cleared after drawing, so an Invalidate made while drawing is dropped, but before Flushed,
    // so one made there leads to another repaint.
    dirty = false;
    Flushed();
}

void Program::ProcessPending(int maxEvents)
{
    for (int i = 0; i < maxEvents; ++i) {
        if (pending.empty()) {
            Event probe;
            CheckSize();
            if (dirty)
                Redraw();
            // A timeout of 0 polls without waiting, so the loop ends as soon as both the queue and
            // the input are empty.
            if (!screen->GetEvent(probe, 0)) {
                CheckSize();
                // Resizing can make views queue events, so the queue is tested again before
                // stopping.
                if (pending.empty())
                    break;
                continue;
            }
            // This input did not come through getEvent, so the status line gets its turn at it
            // here.
            if (statusLine
                && (probe.what == evKeyDown || (probe.what == evMouseDown && statusLine->mouseInView(probe.where))))
                statusLine->handleEvent(probe);
            View* top = TopModal();
            (top ? top : this)->handleEvent(probe);
            continue;
        }
        Event e;
        getEvent(e);
        View* top = TopModal();
        (top ? top : this)->handleEvent(e);
    }
    Redraw();
}

void Program::PopModal(View* view)
{
    // Searches by address instead of popping the back, so a view that is not on top, or not listed
    // at all, does no harm to the others.
    auto it = std::find(modals.begin(), modals.end(), view);
    if (it != modals.end())
        modals.erase(it);
}

void Program::EndAllModal(std::uint16_t command)
{
    // The program skips itself here because run lists it too, and it must end last. endModal must
    // not push or pop modal views during this walk, as that would invalidate the iterators.
    for (auto it = modals.rbegin(); it != modals.rend(); ++it)
        if (*it != this)
            (*it)->endModal(command);
    endModal(command);
}

void Program::enableCommand(std::uint16_t command)
{
    // Only a real change sets the flag, and several changes before the next idle share one
    // broadcast.
    if (disabledCommands.erase(command))
        commandSetChanged = true;
}

void Program::disableCommand(std::uint16_t command)
{
    if (disabledCommands.insert(command).second)
        commandSetChanged = true;
}

} // namespace Tui::Tk
