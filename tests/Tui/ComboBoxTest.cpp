#include "Tui/ComboBox.h"
#include "Tui/MultipleSelectionComboBox.h"
#include "Tui/ProgressBar.h"
#include "Tui/Toolkit/Utf8.h"
#include "TuiTestProgram.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tui;
using namespace Tui::Tk;

namespace {

std::vector<std::string> Items(int n, int bytes = 10)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        std::string s = "item" + std::to_string(i);
        s.resize(static_cast<std::size_t>(bytes), '.');
        out.push_back(s);
    }
    return out;
}

// A combo box in a dialog at the desktop's corner, placed at dialog (2, 2): screen (2, 3).
template <class Combo>
struct ComboFixture {
    MemoryScreen screen { 80, 25 };
    TuiTest::RecordingProgram program { screen };
    Tk::Dialog* dialog = new Tk::Dialog(Rect(0, 0, 70, 20), "");
    Combo* combo;

    explicit ComboFixture(Combo* c)
        : combo(c)
    {
        program.deskTop->insert(dialog);
        combo->locate(Rect(2, 2, 2 + combo->size.x, 2 + combo->size.y));
        dialog->insert(combo);
    }
    void ClickRow(int y)
    {
        screen.PushClick({ 3, 3 + y });
        program.ProcessPending();
    }
    std::string Row(int y) { return screen.Text(2, 3 + y, combo->size.x); }
    void Keys(std::initializer_list<std::uint32_t> keys)
    {
        for (std::uint32_t k : keys)
            screen.PushKey(k);
        program.ProcessPending();
    }
};

std::string Trimmed(std::string s)
{
    const auto a = s.find_first_not_of(' ');
    const auto b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

TEST(ComboBox, ThreeItemsByMouse)
{
    ComboFixture f(new ComboBox(Items(3)));
    EXPECT_EQ(f.combo->size, (Point { 21, 4 }));
    f.ClickRow(0);
    EXPECT_TRUE(f.combo->IsOpen());
    f.ClickRow(2);
    EXPECT_FALSE(f.combo->IsOpen());
    EXPECT_EQ(f.combo->CurrentIndex(), 1);
    // Centred in 19 columns, the odd blank on the right, then the closed mark.
    EXPECT_EQ(f.Row(0), "    item1.....      ▼");
}

TEST(ComboBox, SevenItemsScrollWithTheArrowRows)
{
    ComboFixture f(new ComboBox(Items(7)));
    EXPECT_EQ(f.combo->size.y, 6);
    f.ClickRow(0);
    auto rows = [&] {
        std::vector<std::string> out;
        for (int y = 1; y <= 5; ++y)
            out.push_back(Trimmed(f.Row(y)));
        return out;
    };
    using R = std::vector<std::string>;
    EXPECT_EQ(rows(), (R { "item0.....", "item1.....", "item2.....", "item3.....", "▼" }));
    struct Step {
        int row;
        int top;
        R rows;
    };
    const Step steps[] = {
        { 5, 2, { "▲", "item2.....", "item3.....", "item4.....", "▼" } },
        { 5, 3, { "▲", "item3.....", "item4.....", "item5.....", "item6....." } },
        { 1, 2, { "▲", "item2.....", "item3.....", "item4.....", "▼" } },
    };
    for (const Step& s : steps) {
        f.ClickRow(s.row);
        EXPECT_EQ(f.combo->Top(), s.top);
        EXPECT_EQ(rows(), s.rows);
    }
    f.ClickRow(3);
    EXPECT_EQ(f.combo->CurrentIndex(), 3);
}

TEST(ComboBox, FiveAndSixItemsKeepAnIdleDownArrowAtTheEnd)
{
    for (int n : { 5, 6 }) {
        ComboFixture f(new ComboBox(Items(n)));
        f.ClickRow(0);
        for (int i = 0; i < 4; ++i)
            f.ClickRow(5);
        const int top = f.combo->Top();
        EXPECT_EQ(Trimmed(f.Row(5)), "▼") << n;
        f.ClickRow(5);
        EXPECT_EQ(f.combo->Top(), top) << n;
        EXPECT_EQ(Trimmed(f.Row(4)), "item" + std::to_string(n - 1) + ".....") << n;
    }
}

TEST(ComboBox, TextWidthAndSelectionRules)
{
    ComboBox box({ "HDD", "SSD", "NVMe" });
    box.SetCurrentText(std::string("ssd"));
    EXPECT_EQ(box.CurrentIndex(), 1);
    EXPECT_EQ(box.CurrentText(), "SSD");
    box.SetCurrentText(QString("tape"));
    EXPECT_EQ(box.CurrentIndex(), -1);
    EXPECT_EQ(box.CurrentText(), "");
    box.SetCurrentIndex(2);
    box.SetCurrentIndex(7);
    EXPECT_EQ(box.CurrentIndex(), 2);
    box.SetCurrentIndex(-1);
    EXPECT_EQ(box.CurrentText(), "");
    box.SetFixedWidth(250);
    EXPECT_EQ(box.size.x, 103);
    box.SetMaximumWidth(5);
    EXPECT_EQ(box.size.x, 8);
    box.SetMaximumWidth(40);
    EXPECT_EQ(box.size.x, 21) << "a maximum above the longest item leaves 18";
    EXPECT_EQ(box.ItemText(5), "");
}

TEST(ComboBox, HeaderTexts)
{
    {
        ComboFixture f(new ComboBox({ std::string(40, 'a') }));
        f.combo->SetFixedWidth(27);
        f.combo->SetCurrentIndex(0);
        f.program.Redraw();
        EXPECT_EQ(f.Row(0), std::string(25, 'a').append("... ▼"));
    }
    {
        std::string umlauts;
        for (int i = 0; i < 20; ++i)
            umlauts += "Ä";
        ComboFixture f(new ComboBox({ umlauts }));
        f.combo->SetFixedWidth(9);
        f.combo->SetCurrentIndex(0);
        f.program.Redraw();
        const std::string header = f.Row(0);
        EXPECT_TRUE(Utf8::IsValid(header));
        EXPECT_EQ(header.find("\xEF\xBF\xBD"), std::string::npos) << "no broken character";
        EXPECT_EQ(header, "  ÄÄÄ...   ▼");
    }
    {
        ComboFixture f(new ComboBox(Items(2)));
        f.program.Redraw();
        EXPECT_EQ(f.Row(0), "-- No Selection --  ▼");
    }
}

TEST(ComboBox, KeyboardPicksAsTheMouseWould)
{
    ComboFixture f(new ComboBox(Items(7)));
    f.dialog->setCurrent(f.combo);
    f.program.Redraw();
    EXPECT_EQ(f.screen.AttrAt(3, 3), MakeAttr(White, Cyan)) << "the focused header";
    f.Keys({ kbSpace });
    EXPECT_TRUE(f.combo->IsOpen());
    f.Keys({ kbDown, kbDown, kbDown, kbDown });
    EXPECT_EQ(f.combo->Highlight(), 4);
    EXPECT_EQ(f.combo->Top(), 2) << "scrolled as a click on the down arrow";
    f.Keys({ kbEnter });
    EXPECT_FALSE(f.combo->IsOpen());
    EXPECT_EQ(f.combo->CurrentIndex(), 4);
    f.Keys({ kbEnter, kbUp, kbEsc });
    EXPECT_FALSE(f.combo->IsOpen());
    EXPECT_EQ(f.combo->CurrentIndex(), 4) << "Esc picks nothing";
}

TEST(MultipleSelectionComboBox, SelectionTexts)
{
    MultipleSelectionComboBox box({ "A", "B", "C" });
    box.SetSelectedText(std::string("B;A;X"));
    EXPECT_TRUE(box.IsTicked(0));
    EXPECT_TRUE(box.IsTicked(1));
    EXPECT_FALSE(box.IsTicked(2));
    EXPECT_EQ(box.SelectedCount(), 2);
    EXPECT_EQ(box.Text(), "A;B");
    box.Toggle(1);
    EXPECT_EQ(box.Text(), "A");
    box.Toggle(9);
    EXPECT_EQ(box.Text(), "A");
    box.Toggle(-1);
    EXPECT_EQ(box.SelectedCount(), 0);
    EXPECT_EQ(box.Text(), "");
}

TEST(MultipleSelectionComboBox, ClicksToggleAndStayOpenAndKeysDoTheSame)
{
    ComboFixture f(new MultipleSelectionComboBox({ "A", "B", "C" }));
    f.ClickRow(0);
    f.ClickRow(2);
    EXPECT_TRUE(f.combo->IsOpen());
    EXPECT_EQ(f.combo->Text(), "B");
    EXPECT_EQ(f.Row(2).substr(0, 6), " [X] B");
    f.ClickRow(2);
    f.program.Redraw();
    EXPECT_EQ(f.Row(0), "-- No Selection --  ▲") << "unticking the last";
    f.ClickRow(0);
    EXPECT_FALSE(f.combo->IsOpen());

    f.dialog->setCurrent(f.combo);
    f.Keys({ kbEnter, kbDown, kbDown, kbSpace, kbUp, kbUp, kbSpace });
    EXPECT_TRUE(f.combo->IsOpen());
    EXPECT_EQ(f.combo->Text(), "A;C");
    f.Keys({ kbTab });
    EXPECT_FALSE(f.combo->IsOpen());
}

TEST(ProgressBar, DrawsValueLabelAndBlock)
{
    MemoryScreen screen(80, 25);
    TuiTest::RecordingProgram program(screen);
    auto* dialog = new Tk::Dialog(Rect(0, 0, 40, 5), "");
    program.deskTop->insert(dialog);
    auto* bar = new ProgressBar(Rect(1, 1, 27, 2));
    dialog->insert(bar);
    auto cyanCells = [&] {
        int n = 0;
        for (int x = 1; x < 27; ++x)
            n += screen.AttrAt(x, 2) == MakeAttr(White, Cyan);
        return n;
    };
    struct Case {
        double value;
        int cyan;
        std::string label;
    };
    const Case cases[] = {
        { 50, 13, "50%" }, { 99.9, 25, "99%" }, { 100.4, 25, "100%" }, { -3, 0, "0%" }, { std::nan(""), 0, "0%" },
    };
    for (const Case& c : cases) {
        bar->SetValue(c.value);
        program.Redraw();
        EXPECT_EQ(cyanCells(), c.cyan) << c.value;
        EXPECT_NE(screen.Text(1, 2, 26).find(c.label), std::string::npos) << c.value;
        EXPECT_EQ(screen.Text(1 + 25, 2, 1), "]") << c.value;
    }
    bar->SetValue(50);
    program.Redraw();
    // "50%" from column 11: two characters inside the filled part, the third not.
    EXPECT_EQ(screen.Text(1 + 11, 2, 3), "50%");
    EXPECT_EQ(screen.AttrAt(1 + 12, 2), MakeAttr(White, Cyan));
    EXPECT_EQ(screen.AttrAt(1 + 13, 2), MakeAttr(LightGrey, Black));

    bar->SetIndeterminate(true);
    std::vector<int> positions;
    for (int i = 0; i < 32; ++i) {
        positions.push_back(bar->BlockPosition());
        program.Redraw();
    }
    EXPECT_EQ(positions[0], 0);
    EXPECT_EQ(positions[30], 30);
    EXPECT_EQ(positions[31], 0);
    bar->SetIndeterminate(true);
    for (int i = 0; i < 6; ++i)
        program.Redraw();
    EXPECT_EQ(cyanCells(), 5) << "a block of five at position 5";
}

} // namespace
