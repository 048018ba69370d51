/*
 * Gives the toolkit tests a program and a dialog that write down the commands passing through
 * them. A command is offered to the views first; RecordingDialog notes it on the way and may stop
 * it, and what is left over lands in RecordingProgram. Tests compare the lists afterwards, mostly
 * through Commands, which drops the pointers.
 */
#pragma once

#include "Tui/Toolkit/Desktop.h"
#include "Tui/Toolkit/Dialog.h"
#include "Tui/Toolkit/MemoryScreen.h"
#include "Tui/Toolkit/MenuBar.h"
#include "Tui/Toolkit/Program.h"
#include "Tui/Toolkit/StatusLine.h"

#include <string>
#include <utility>
#include <vector>

namespace TuiTest {

using Recorded = std::vector<std::pair<std::uint16_t, void*>>;

// A program on a memory screen that records each command no view consumed.
class RecordingProgram : public Tui::Tk::Program {
public:
    explicit RecordingProgram(Tui::Tk::MemoryScreen& screen, std::vector<Tui::Tk::StatusItem> status = {},
                              std::vector<Tui::Tk::SubMenu> menus = {})
        : Program(
            screen,
            [status](Tui::Tk::Rect r) {
                // The factory gets the full area and keeps its last row: with 25 rows, a.y becomes
                // 24. The menu bar's factory below keeps the first row in the same way. Both
                // capture their items by value, so the caller's vectors need not outlive the
                // constructor.
                r.a.y = r.b.y - 1;
                return new Tui::Tk::StatusLine(r, status);
            },
            [menus](Tui::Tk::Rect r) {
                r.b.y = r.a.y + 1;
                return new Tui::Tk::MenuBar(r, menus);
            })
    {
    }

    void handleEvent(Tui::Tk::Event& event) override
    {
        // The views get the event first, and a consumed one is no longer an evCommand afterwards.
        // The call goes straight to Group, so cmQuit has to be handled here for run() to end.
        Group::handleEvent(event);
        if (event.what == Tui::Tk::evCommand) {
            commands.emplace_back(event.command, event.infoPtr);
            if (event.command == Tui::Tk::cmQuit)
                endModal(Tui::Tk::cmQuit);
            // Clearing comes last, since the command and its pointer are read from the event
            // above.
            clearEvent(event);
        }
    }

    Recorded commands;
};

// A dialog that records each command it sees, and consumes those listed in consume.
class RecordingDialog : public Tui::Tk::Dialog {
public:
    explicit RecordingDialog(const Tui::Tk::Rect& bounds, std::vector<std::uint16_t> consumeThese = {})
        : Dialog(bounds, "Test")
        , consume(std::move(consumeThese))
    {
    }

    void handleEvent(Tui::Tk::Event& event) override
    {
        if (event.what == Tui::Tk::evCommand) {
            // Recording happens before anything else, so consumed commands and the one that closes
            // the dialog are listed too. A consumed command skips Dialog::handleEvent, so a
            // closing command named in consume would not close the dialog.
            seen.emplace_back(event.command, event.infoPtr);
            for (std::uint16_t c : consume)
                if (c == event.command) {
                    clearEvent(event);
                    return;
                }
        }
        Dialog::handleEvent(event);
    }

    Recorded seen;
    std::vector<std::uint16_t> consume;
};

inline std::vector<std::uint16_t> Commands(const Recorded& r)
{
    std::vector<std::uint16_t> out;
    for (const auto& c : r)
        out.push_back(c.first);
    return out;
}

// Whether any line of the screen shows the text.
inline bool ScreenContains(const Tui::Tk::MemoryScreen& screen, const std::string& text)
{
    // Rows are searched one at a time, so text that wraps onto the next row is not found.
    for (int y = 0; y < screen.Cells().Height(); ++y)
        if (screen.Text(0, y).find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace TuiTest
