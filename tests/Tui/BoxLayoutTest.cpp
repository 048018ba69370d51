#include "Tui/GridLayout.h"
#include "Tui/HBoxLayout.h"
#include "Tui/Label.h"
#include "Tui/VBoxLayout.h"
#include "Tui/Toolkit/Window.h"
#include "TuiTestProgram.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Tui;
using namespace Tui::Tk;

namespace {

View* Sized(int w, int h)
{
    return new View(Rect(0, 0, w, h));
}

TEST(BoxLayout, SizeHints)
{
    struct Case {
        const char* what;
        std::function<BoxLayout*()> make;
        Point expected;
    };
    std::vector<std::unique_ptr<View>> views;
    auto view = [&](int w, int h) {
        views.emplace_back(Sized(w, h));
        return views.back().get();
    };
    const Case cases[] = {
        { "empty horizontal",
          [] {
              return new HBoxLayout();
          },
          { 2, 2 } },
        { "empty vertical",
          [] {
              return new VBoxLayout();
          },
          { 2, 2 } },
        { "vertical 10x1, 20x3, spacing 1",
          [&] {
              auto* l = new VBoxLayout();
              l->SetSpacing(1);
              l->AddView(view(10, 1));
              l->AddView(view(20, 3));
              return l;
          },
          { 22, 7 } },
        { "horizontal 10x1, 20x3, spacing 2",
          [&] {
              auto* l = new HBoxLayout();
              l->SetSpacing(2);
              l->AddView(view(10, 1));
              l->AddView(view(20, 3));
              return l;
          },
          { 34, 5 } },
        { "top margin 2 absorbs the taller second item",
          [&] {
              auto* l = new HBoxLayout();
              l->SetMargins(1, 2, 1, 1);
              l->AddView(view(3, 5));
              l->AddView(view(3, 6));
              return l;
          },
          { 8, 8 } },
        { "vertical with a spacer and a nested layout",
          [&] {
              auto* l = new VBoxLayout();
              l->AddSpacing(4);
              auto* inner = new HBoxLayout();
              inner->AddView(view(6, 1));
              l->AddLayout(inner);
              return l;
          },
          { 10, 9 } },
        { "grid: an empty cell still counts the later cell",
          [&] {
              auto* g = new GridLayout();
              auto* a = new HBoxLayout();
              a->AddView(view(10, 1));
              auto* b = new HBoxLayout();
              b->AddView(view(20, 2));
              g->AddLayout(a, 0, 0);
              g->AddLayout(b, 0, 2);
              return g;
          },
          { 1 + 12 + 0 + 22 + 1, 1 + 4 + 1 } },
    };
    for (const Case& c : cases) {
        std::unique_ptr<BoxLayout> layout(c.make());
        EXPECT_EQ(layout->SizeHint(), c.expected) << c.what;
    }
}

struct LayoutOnScreen : ::testing::Test {
    MemoryScreen screen { 80, 25 };
    TuiTest::RecordingProgram program { screen };
};

TEST_F(LayoutOnScreen, SetGeometrySizesAnEmptyDialogButNeverFromANestedLayout)
{
    auto* dialog = new Tk::Dialog(Rect(0, 0, 0, 0), "D");
    program.deskTop->insert(dialog);
    VBoxLayout layout;
    layout.SetSpacing(1);
    layout.AddView(new Label(QString("first")));
    auto* row = new HBoxLayout();
    row->AddView(new Label(QString("second")));
    layout.AddLayout(row);
    row->SetGeometry(dialog, { 0, 0 });
    EXPECT_EQ(dialog->size, (Point { 0, 0 })) << "a nested layout never resizes its group";
    BoxLayout::Refit(&layout, dialog);
    EXPECT_EQ(dialog->size, layout.SizeHint());
    program.Redraw();
    // Dialog at the screen's corner (row 1): margins 1, the nested row with its own margin.
    EXPECT_EQ(screen.Text(1, 2, 5), "first");
    EXPECT_EQ(screen.Text(2, 5, 6), "second");
}

TEST_F(LayoutOnScreen, GridEmptyCellEndsItsRow)
{
    auto* dialog = new Tk::Dialog(Rect(0, 0, 60, 10), "D");
    program.deskTop->insert(dialog);
    GridLayout grid;
    auto* a = new HBoxLayout();
    a->AddView(new Label(QString("left")));
    auto* b = new HBoxLayout();
    auto* right = new Label(QString("right"));
    b->AddView(right);
    grid.AddLayout(a, 0, 0);
    grid.AddLayout(b, 0, 2);
    grid.SetGeometry(dialog, { 0, 0 });
    EXPECT_EQ(right->owner, nullptr) << "not placed";
    program.Redraw();
    EXPECT_EQ(screen.Text(2, 3, 4), "left");
    delete right;
}

// A window whose list of rows scrolls: rows of height 1 named "row N".
struct ScrollFixture : LayoutOnScreen {
    Window* window = nullptr;
    VBoxLayout list;
    std::vector<Label*> rows;

    ~ScrollFixture() override
    {
        // Rows scrolled away belong to no group.
        for (Label* row : rows)
            if (!row->owner)
                delete row;
    }

    void Build(int windowHeight, std::vector<int> heights)
    {
        window = new Window(Rect(0, 0, 40, windowHeight), "W");
        program.deskTop->insert(window);
        list.SetMargins(0, 0, 0, 0);
        for (std::size_t i = 0; i < heights.size(); ++i) {
            auto* label = new Label(Rect(0, 0, 10, heights[i]), QString("row %1").arg(i));
            rows.push_back(label);
            list.AddView(label);
        }
    }
};

TEST_F(ScrollFixture, ScrollSteps)
{
    Build(8, { 1, 1, 1, 1, 1, 1, 1, 1 });
    const Rect extent = window->getExtent();
    // Room 8: offset 0 upward stays, everything that fits is placed again.
    EXPECT_FALSE(list.Scroll(true, extent, window));
    EXPECT_EQ(list.Offset(), 0);
    EXPECT_EQ(rows[0]->owner, window);
    EXPECT_EQ(rows[0]->origin, (Point { 2, 0 }));
    EXPECT_EQ(rows[6]->owner, window);
    EXPECT_EQ(rows[7]->owner, nullptr) << "the last row needs one free row below it";

    // One step down: the up arrow takes the first row.
    EXPECT_FALSE(list.Scroll(false, extent, window));
    EXPECT_EQ(list.Offset(), 1);
    EXPECT_EQ(list.Indicator()->owner, window);
    EXPECT_EQ(list.Indicator()->origin, (Point { 2, 0 }));
    EXPECT_EQ(rows[0]->owner, nullptr);
    EXPECT_EQ(rows[1]->origin, (Point { 2, 1 }));
    program.Redraw();
    EXPECT_EQ(screen.Text(2, 1, 1), "↑");
    EXPECT_EQ(screen.Text(2, 2, 5), "row 1");

    // Growth stops once the remaining rows x 1.5 are below the room.
    int last = list.Offset();
    for (int i = 0; i < 10; ++i) {
        list.Scroll(false, extent, window);
        if (list.Offset() == last)
            break;
        last = list.Offset();
    }
    // Remaining content c with 8 <= floor(c x 1.5) holds up to c = 6: offset 3 is the last step.
    EXPECT_EQ(list.Offset(), 3);
    EXPECT_TRUE(list.Scroll(true, extent, window));
    EXPECT_EQ(list.Offset(), 2);
}

TEST_F(ScrollFixture, AnItemExactlyAsTallAsTheRoomIsNotPlaced)
{
    Build(5, { 2, 3 });
    EXPECT_FALSE(list.Scroll(true, window->getExtent(), window));
    EXPECT_EQ(rows[0]->owner, window);
    EXPECT_EQ(rows[1]->owner, nullptr);
}

TEST_F(ScrollFixture, EmptyListScrollsToTrue)
{
    Build(5, {});
    EXPECT_TRUE(list.Scroll(true, window->getExtent(), window));
    EXPECT_TRUE(list.Scroll(false, window->getExtent(), window));
}

} // namespace
