/*
 * Checks that a list box and the scroll bar handed to it keep one position through keys, arrow
 * clicks, the wheel and row clicks. The fixture puts both into a dialog at the desktop's top left
 * corner, and since the menu bar holds screen row 0, row r of the dialog is screen row r + 1.
 * Input is pushed to the memory screen, ProcessPending handles it, and the tests then compare the
 * views' fields with the drawn cells.
 */
#include "Tui/Collection.h"
#include "Tui/Toolkit/ListBox.h"
#include "Tui/Toolkit/ScrollBar.h"
#include "../TuiTestProgram.h"

#include <gtest/gtest.h>

using namespace Tui::Tk;

namespace {

struct ListFixture : ::testing::Test {
    // The program is built on this screen, so screen must stay declared first: members are
    // constructed in order and destroyed in reverse.
    MemoryScreen screen { 80, 25 };
    TuiTest::RecordingProgram program { screen };
    ListBox* list = nullptr;
    ScrollBar* bar = nullptr;

    void SetUp() override
    {
        auto* dialog = new Dialog(Rect(0, 0, 40, 12), "");
        program.deskTop->insert(dialog);
        bar = new ScrollBar(Rect(21, 1, 22, 7));
        list = new ListBox(Rect(1, 1, 21, 7), bar);
        auto lines = std::make_unique<Tui::Collection>();
        for (int i = 0; i < 20; ++i)
            lines->Add(QString("Line %1").arg(i));
        list->newList(std::move(lines));
        dialog->insert(list);
        dialog->insert(bar);
    }
};

TEST_F(ListFixture, ListAndScrollBarMoveInStep)
{
    struct Case {
        const char* what;
        std::function<void()> act;
        int focused;
        int top;
    };
    // The cases share one list, so each starts where the one before it ended and their order
    // matters. Six rows show: focus 7 needs top 7 - 5 = 2, and End gives 19 - 5 = 14. The bar's up
    // arrow leaves top at 3 because item 7 is still among items 3 to 8.
    const Case cases[] = {
        { "Down seven times",
          [&] {
              for (int i = 0; i < 7; ++i)
                  screen.PushKey(kbDown);
          },
          7, 2 },
        { "the bar's down arrow",
          [&] {
              screen.PushClick({ 21, 7 });
          },
          8, 3 },
        { "the bar's up arrow",
          [&] {
              screen.PushClick({ 21, 2 });
          },
          7, 3 },
        { "End",
          [&] {
              screen.PushKey(kbEnd);
          },
          19, 14 },
        { "wheel up",
          [&] {
              screen.PushMouse(evMouseWheel, { 5, 3 }, 0, mwUp);
          },
          18, 14 },
        { "Home",
          [&] {
              screen.PushKey(kbHome);
          },
          0, 0 },
        { "Up at the top",
          [&] {
              screen.PushKey(kbUp);
          },
          0, 0 },
        { "a click on the third row",
          [&] {
              screen.PushClick({ 5, 4 });
          },
          2, 0 },
        { "PgDn",
          [&] {
              screen.PushKey(kbPgDn);
          },
          7, 2 },
    };
    for (const Case& c : cases) {
        c.act();
        program.ProcessPending();
        EXPECT_EQ(list->focused, c.focused) << c.what;
        EXPECT_EQ(list->topItem, c.top) << c.what;
        EXPECT_EQ(bar->value, c.focused) << c.what;
        // The visible rows are the ones the list says.
        EXPECT_EQ(screen.Text(2, 2, 8), "Line " + std::to_string(c.top) + (c.top < 10 ? "  " : " ")) << c.what;
    }
}

TEST_F(ListFixture, ScrollBarDrawsArrowsAndAThumbThatFollows)
{
    program.Redraw();
    EXPECT_EQ(screen.Text(21, 2, 1), "▲");
    EXPECT_EQ(screen.Text(21, 7, 1), "▼");
    // Between the arrows the track covers rows 3 to 6: value 0 puts the thumb on the first of
    // them, value 19 on the last.
    EXPECT_EQ(screen.Text(21, 3, 1), "■");
    screen.PushKey(kbEnd);
    program.ProcessPending();
    EXPECT_EQ(screen.Text(21, 6, 1), "■");
    EXPECT_EQ(screen.Text(21, 3, 1), "▒");
}

} // namespace
