#pragma once

#include "Tui/Toolkit/CellBuffer.h"
#include "Tui/Toolkit/Group.h"
#include "Tui/Toolkit/Screen.h"

#include <chrono>
#include <deque>
#include <functional>
#include <set>

namespace Tui::Tk {

class Desktop;
class MenuBar;
class StatusLine;

// The application: owns the screen's cells, the desktop between a menu bar on the top
// row and a status line on the bottom row, the event queue and the loop.
class Program : public Group {
public:
    using StatusLineFactory = std::function<StatusLine*(Rect)>;
    using MenuBarFactory = std::function<MenuBar*(Rect)>;
    using DesktopFactory = std::function<Desktop*(Rect)>;

    explicit Program(Screen& screen, StatusLineFactory statusLine = {}, MenuBarFactory menuBar = {},
                     DesktopFactory desktop = {});
    ~Program() override;

    // The running program; views reach the queue and the screen through it.
    static Program* application;
    // The attribute bytes every palette chain ends in.
    static const Palette& ApplicationPalette();

    const Palette& getPalette() const override;
    void handleEvent(Event& event) override;
    void changeBounds(const Rect& bounds) override;
    // Called after each wait for input that brought nothing.
    virtual void idle();
    // The next event: a queued one first, else the screen's (after a redraw). Keys and
    // clicks on the status line go through the status line first.
    virtual void getEvent(Event& event, bool statusLineFirst = true);
    // Queues an event; a command or broadcast equal to one already pending is dropped.
    void putEvent(const Event& event);
    // Runs the application loop until a view ends it; returns the ending command.
    std::uint16_t run();
    // Draws the view tree and flushes it to the screen now.
    void Redraw();
    // Called after each flush to the screen has returned.
    virtual void Flushed() {}
    void Invalidate() { dirty = true; }
    // Handles queued events and scripted input until both are drained, then redraws.
    void ProcessPending(int maxEvents = 100000);

    void PushModal(View* view) { modals.push_back(view); }
    void PopModal(View* view);
    View* TopModal() const { return modals.empty() ? nullptr : modals.back(); }
    // Ends every modal run with the command, the innermost first, then the program's own.
    void EndAllModal(std::uint16_t command);

    void enableCommand(std::uint16_t command);
    void disableCommand(std::uint16_t command);
    bool commandEnabled(std::uint16_t command) const { return !disabledCommands.contains(command); }

    Screen& GetScreen() { return *screen; }
    const CellBuffer& Cells() const { return cells; }
    std::size_t PendingCount() const { return pending.size(); }

    Desktop* deskTop = nullptr;
    MenuBar* menuBar = nullptr;
    StatusLine* statusLine = nullptr;

private:
    void CheckSize();
    Screen* screen;
    CellBuffer cells;
    std::deque<Event> pending;
    std::vector<View*> modals;
    std::set<std::uint16_t> disabledCommands;
    bool commandSetChanged = false;
    bool dirty = true;
    std::chrono::steady_clock::time_point lastIdle;
};

} // namespace Tui::Tk
