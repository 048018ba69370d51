/*
 * Drives the menu bar with keys and mouse clicks and checks which commands come out and what the
 * open box looks like. Events are queued on a memory screen and handled by ProcessPending; a
 * picked command that no view consumes ends up in the recording program's list. After each key
 * sequence openIndex must be back at -1, which means that no menu is open.
 */
#include "../TuiTestProgram.h"

#include <gtest/gtest.h>

using namespace Tui::Tk;
using TuiTest::Commands;

namespace {

const std::vector<SubMenu> kMenus = {
    { "~F~ile",
      AltKey('f'),
      { { "~S~ettings", 108, AltKey('s'), "Alt-S" }, { "E~x~it", cmQuit, AltKey('x'), "Alt-X" } } },
    { "~H~elp", AltKey('h'), { { "E~U~LA", 123, AltKey('u'), "Alt-U" }, { "~A~bout", 107, AltKey('a'), "Alt-A" } } },
};

TEST(MenuBar, KeysOpenMoveAndPick)
{
    struct Case {
        const char* what;
        std::vector<std::uint32_t> keys;
        std::vector<std::uint16_t> expected;
    };
    // Opening a menu selects its first item, so F10 and Enter give 108. Left and Right change the
    // menu and start again at its first item: Alt-F, Right, Down, Enter goes to Help, then to its
    // second item, 107.
    const Case cases[] = {
        { "F10, Enter", { kbF10, kbEnter }, { 108 } },
        { "Alt-F, Down, Enter", { AltKey('f'), kbDown, kbEnter }, { cmQuit } },
        { "Alt-F, Up wraps to the last", { AltKey('f'), kbUp, kbEnter }, { cmQuit } },
        { "Alt-F, Right, Down, Enter", { AltKey('f'), kbRight, kbDown, kbEnter }, { 107 } },
        { "Alt-H, Left, Enter", { AltKey('h'), kbLeft, kbEnter }, { 108 } },
        { "Alt-F then Alt-H switches", { AltKey('f'), AltKey('h'), kbEnter }, { 123 } },
        { "an item's letter", { AltKey('h'), 'a' }, { 107 } },
        { "Esc closes", { AltKey('f'), kbEsc }, {} },
        { "an item's key without opening", { AltKey('u') }, { 123 } },
    };
    for (const Case& c : cases) {
        // A new screen and program for each case keep the commands and the open state of one case
        // out of the next.
        MemoryScreen screen;
        TuiTest::RecordingProgram program(screen, { { "", kbF10, cmMenu } }, kMenus);
        for (std::uint32_t k : c.keys)
            screen.PushKey(k);
        program.ProcessPending();
        EXPECT_EQ(Commands(program.commands), c.expected) << c.what;
        EXPECT_EQ(program.menuBar->openIndex, -1) << c.what;
    }
}

TEST(MenuBar, OpenBoxIsDrawnBelowItsTitle)
{
    MemoryScreen screen;
    TuiTest::RecordingProgram program(screen, {}, kMenus);
    std::string row1;
    std::string row2;
    Attr selected = 0;
    screen.PushKey(AltKey('h'));
    // The hook runs when Alt-H has been handled and the queue is empty, which is the moment the
    // box is open; after ProcessPending it has been closed by Esc. The rows are therefore copied
    // here and compared later.
    screen.onStarved = [&] {
        row1 = screen.Text(6, 1, 16);
        row2 = screen.Text(6, 2, 16);
        // The box starts at column 6, with its border there and a blank at 7, so column 8 is the
        // first letter of the selected item.
        selected = screen.AttrAt(8, 2);
        screen.onStarved = nullptr;
        screen.PushKey(kbEsc);
    };
    program.ProcessPending();
    EXPECT_EQ(screen.Text(0, 0, 12), "  File  Help");
    EXPECT_EQ(row1, "┌──────────────┐");
    EXPECT_EQ(row2, "│ EULA   Alt-U │");
    // Palette entries are numbered from 1, so entry 5 is element 4.
    EXPECT_EQ(selected, Program::ApplicationPalette()[5 - 1]);
}

TEST(MenuBar, MouseOpensAndPicks)
{
    MemoryScreen screen;
    TuiTest::RecordingProgram program(screen, {}, kMenus);
    screen.PushClick({ 2, 0 });
    // The File box has its border on row 1 and its items on rows 2 and 3, so this click picks the
    // second item, cmQuit.
    screen.PushClick({ 3, 3 });
    program.ProcessPending();
    EXPECT_EQ(Commands(program.commands), std::vector<std::uint16_t> { cmQuit });
    screen.PushClick({ 8, 0 });
    screen.PushClick({ 60, 20 });
    program.ProcessPending();
    EXPECT_EQ(program.commands.size(), 1u) << "a click elsewhere only closes";
}

} // namespace
