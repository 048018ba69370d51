/*
 * Checks what the exit dialog warns about and which input closes it. Every case gets its own
 * screen, program and dialog, so no focus or queued event carries over. Events are queued first,
 * then the dialog runs modally, and execView returns the command that ended it.
 */
#include "Tui/ExitDialog.h"
#include "TuiTestProgram.h"

#include <gtest/gtest.h>

using namespace Tui;
using namespace Tui::Tk;

namespace {

using TuiTest::ScreenContains;

// Unfinished operations take precedence: with 2 operations and 3 reports, the text about reports
// must not appear. With both counts at zero, just the question and the buttons remain.
TEST(ExitDialog, WarningByCounts)
{
    struct Case {
        const char* what;
        int reports;
        int operations;
        std::vector<std::string> shown;
        std::vector<std::string> notShown;
    };
    const Case cases[] = {
        { "2 operations and 3 reports: the operations text",
          3,
          2,
          { "There are currently 2 unfinished operations.", "Interrupting an erasure can damage storage devices!",
            "Do you still want to exit?" },
          { "reports!" } },
        { "reports only",
          3,
          0,
          { "There are currently 3 pending and/or failed reports!", "reports or they will be lost." },
          { "operations" } },
        { "nothing pending", 0, 0, { "Do you still want to exit?", "Cancel", "Continue" }, { "There are currently" } },
    };
    for (const Case& c : cases) {
        MemoryScreen screen(80, 25);
        TuiTest::RecordingProgram program(screen);
        // The number of reports comes first, then the number of operations.
        ExitDialog dialog(c.reports, c.operations);
        EXPECT_EQ(dialog.size, (Point { 60, 12 })) << c.what;
        EXPECT_EQ(dialog.title, "Are you sure?");
        screen.PushEvent(Event::Message(evCommand, cmCancel));
        screen.onStarved = [&] {
            for (const std::string& s : c.shown)
                EXPECT_TRUE(ScreenContains(screen, s)) << c.what << ": " << s;
            for (const std::string& s : c.notShown)
                EXPECT_FALSE(ScreenContains(screen, s)) << c.what << ": " << s;
        };
        program.deskTop->execView(&dialog);
    }
}

// The result tells which event closed the dialog. In the last case cmYes, cmNo and 107 come before
// cmOK, so a dialog that ended on one of them would return that command and not cmOK. Esc gives
// cmCancel even after Tab has moved the focus to Continue, whereas Enter follows the focus.
TEST(ExitDialog, OnlyCancelAndContinueEndIt)
{
    struct Case {
        const char* what;
        std::vector<Event> events;
        std::uint16_t expected;
    };
    const Case cases[] = {
        { "Cancel is focused first", { Event::Key(kbSpace) }, cmCancel },
        { "Tab to Continue", { Event::Key(kbTab), Event::Key(kbSpace) }, cmOK },
        { "Enter presses the focused button", { Event::Key(kbTab), Event::Key(kbEnter) }, cmOK },
        { "Esc leaves as Cancel does", { Event::Key(kbTab), Event::Key(kbEsc) }, cmCancel },
        { "Yes, No and others leave it open",
          { Event::Message(evCommand, cmYes), Event::Message(evCommand, cmNo), Event::Message(evCommand, 107),
            Event::Message(evCommand, cmOK) },
          cmOK },
    };
    for (const Case& c : cases) {
        MemoryScreen screen(80, 25);
        TuiTest::RecordingProgram program(screen);
        ExitDialog dialog(0, 1);
        for (const Event& e : c.events)
            screen.PushEvent(e);
        EXPECT_EQ(program.deskTop->execView(&dialog), c.expected) << c.what;
    }
}

} // namespace
