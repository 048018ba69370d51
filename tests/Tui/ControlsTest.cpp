#include "Tui/CheckBox.h"
#include "Tui/Collection.h"
#include "Tui/Commands.h"
#include "Tui/Label.h"
#include "Tui/LineEdit.h"
#include "Tui/SlimButton.h"
#include "Tui/ViewState.h"
#include "TuiTestProgram.h"

#include <gtest/gtest.h>

using namespace Tui;
using namespace Tui::Tk;
using TuiTest::RecordingDialog;
using TuiTest::RecordingProgram;

namespace {

// A dialog at the desktop's corner (screen row 1) holding the views under test.
struct ControlsFixture : ::testing::Test {
    MemoryScreen screen { 80, 25 };
    RecordingProgram program { screen };
    RecordingDialog* dialog = nullptr;

    void SetUp() override
    {
        dialog = new RecordingDialog(Rect(0, 0, 60, 12));
        program.deskTop->insert(dialog);
    }

    template <class V>
    V* Place(V* view, int x, int y)
    {
        view->locate(Rect(x, y, x + view->size.x, y + view->size.y));
        dialog->insert(view);
        return view;
    }

    // Screen position of a dialog-local cell.
    static Point At(int x, int y) { return { x, y + 1 }; }
};

TEST(ControlSizes, FollowTheirTexts)
{
    struct Case {
        const char* what;
        int width;
        int expected;
    };
    const Case cases[] = {
        { "SlimButton Erase", SlimButton("Erase", cmErase, bfDefault).size.x, 12 },
        { "SlimButton Save All", SlimButton("Save All", cmSaveAllReports, bfDefault).size.x, 15 },
        { "SlimButton OK", SlimButton("OK", cmOK, bfDefault).size.x, 13 },
        { "SlimButton Start Reimage", SlimButton("Start Reimage", cmStartReimage, bfDefault).size.x, 20 },
        { "SlimButton with markers counts them", SlimButton("~Y~es", cmYes, bfDefault).size.x, 12 },
        { "Label Reports", Label(QString("Reports")).size.x, 10 },
        { "CheckBox without text", CheckBox(QString()).size.x, 6 },
        { "CheckBox Select", CheckBox(QString("Select")).size.x, 13 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.width, c.expected) << c.what;
    EXPECT_EQ(Label(QString("Reports")).size.y, 1);
}

TEST_F(ControlsFixture, SlimButtonDrawsItsTitleInTheColourOfItsState)
{
    auto* focused = Place(new SlimButton("Erase", cmErase, bfDefault), 2, 2);
    auto* other = Place(new SlimButton("OK", cmOK, bfDefault), 20, 2);
    auto* disabled = Place(new SlimButton("Save All", cmSaveAllReports, bfDefault), 40, 2);
    SetViewEnabled(disabled, false);
    dialog->setCurrent(focused);
    program.Redraw();

    // Erase: 12 wide, drawn over 11 columns, title at column 3.
    EXPECT_EQ(screen.Text(2, 3, 11), "   Erase   ");
    const Attr dialogBackground = screen.AttrAt(1, 3);
    EXPECT_EQ(screen.AttrAt(13, 3), dialogBackground) << "the last column stays the owner's";
    struct Case {
        const char* what;
        Point cell;
        Attr attr;
    };
    const Case cases[] = {
        { "focused", At(2, 2), MakeAttr(White, Cyan) },
        { "focused title", At(5, 2), MakeAttr(White, Cyan) },
        { "default, not focused", At(20, 2), MakeAttr(Black, White) },
        { "disabled", At(40, 2), MakeAttr(White, DarkGrey) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen.AttrAt(c.cell.x, c.cell.y), c.attr) << c.what;
    EXPECT_FALSE(IsViewEnabled(disabled));
    EXPECT_TRUE(IsViewEnabled(other));
}

TEST_F(ControlsFixture, SlimButtonPressedShowsLightBlueOnWhiteAndDraggingOffPressesNothing)
{
    auto* button = Place(new SlimButton("OK", cmOK, bfDefault), 2, 2);
    Attr whileHeld = 0;
    screen.PushMouse(evMouseDown, At(4, 2));
    screen.onStarved = [&] {
        // The button tracks the mouse until release: look at it while held, then leave it.
        whileHeld = screen.AttrAt(4, 3);
        screen.onStarved = nullptr;
        screen.PushMouse(evMouseMove, At(40, 8));
        screen.PushMouse(evMouseUp, At(40, 8), 0);
    };
    program.ProcessPending();
    EXPECT_EQ(whileHeld, MakeAttr(LightBlue, White));
    EXPECT_TRUE(dialog->seen.empty()) << "released outside: no command";
    EXPECT_FALSE(button->IsDown());

    screen.PushClick(At(4, 2));
    program.ProcessPending();
    ASSERT_EQ(dialog->seen.size(), 1u);
    EXPECT_EQ(dialog->seen[0].first, cmOK);
    EXPECT_EQ(dialog->seen[0].second, button);
}

TEST_F(ControlsFixture, DisabledSlimButtonIgnoresTheMouse)
{
    auto* button = Place(new SlimButton("OK", cmOK, bfDefault), 2, 2);
    SetViewEnabled(button, false);
    screen.PushClick(At(4, 2));
    screen.PushKey(AltKey('o'));
    program.ProcessPending();
    EXPECT_TRUE(dialog->seen.empty());
}

TEST_F(ControlsFixture, SlimButtonKeys)
{
    auto* yes = Place(new SlimButton("~Y~es", cmYes, bfDefault), 2, 2);
    auto* no = Place(new SlimButton("~N~o", cmNo, bfDefault), 20, 2);
    dialog->setCurrent(yes);
    struct Case {
        const char* what;
        std::uint32_t key;
        std::vector<std::uint16_t> expected;
    };
    const Case cases[] = {
        { "Space presses the focused button", kbSpace, { cmYes } },
        { "Enter presses the focused button", kbEnter, { cmYes } },
        { "Alt and the letter presses its button", AltKey('n'), { cmNo } },
        { "the letter alone, nobody took it", 'n', { cmNo } },
        { "another letter", 'q', {} },
    };
    for (const Case& c : cases) {
        dialog->seen.clear();
        screen.PushKey(c.key);
        program.ProcessPending();
        EXPECT_EQ(TuiTest::Commands(dialog->seen), c.expected) << c.what;
    }
    (void)no;
}

TEST_F(ControlsFixture, CheckBoxSpacePostsOneToggleAndSetCheckedNone)
{
    auto* box = Place(new CheckBox(QString("Select")), 2, 4);
    dialog->setCurrent(box);
    program.Redraw();
    EXPECT_EQ(screen.Text(2, 5, 11), " [ ] Select");
    EXPECT_EQ(screen.AttrAt(2, 5), MakeAttr(White, Cyan)) << "focused: a focused button's colours";

    screen.PushKey(kbSpace);
    program.ProcessPending();
    ASSERT_EQ(dialog->seen.size(), 1u);
    EXPECT_EQ(dialog->seen[0].first, cmCheckBoxToggled);
    EXPECT_EQ(dialog->seen[0].second, box);
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ(screen.Text(2, 5, 11), " [X] Select");

    dialog->seen.clear();
    box->SetChecked(false);
    program.ProcessPending();
    EXPECT_TRUE(dialog->seen.empty());
    EXPECT_FALSE(box->IsChecked());

    screen.PushClick(At(3, 4));
    program.ProcessPending();
    EXPECT_EQ(TuiTest::Commands(dialog->seen), std::vector<std::uint16_t> { cmCheckBoxToggled });
    EXPECT_TRUE(box->IsChecked());
}

TEST_F(ControlsFixture, CheckBoxItemTextInAndOutOfRange)
{
    auto* box = Place(new CheckBox(std::string("Drive")), 2, 4);
    EXPECT_EQ(box->ItemText(0), "Drive");
    EXPECT_EQ(box->ItemText(1), "");
    EXPECT_EQ(box->ItemText(-1), "");
    box->SetItemText("Disk", 3);
    EXPECT_EQ(box->ItemText(0), "Drive");
    box->SetItemText("Disk", 0);
    EXPECT_EQ(box->ItemText(0), "Disk");
    EXPECT_EQ(box->mapColor(5), MakeAttr(DarkGrey, Black));
    EXPECT_EQ(box->mapColor(1), MakeAttr(White, Black));
}

TEST_F(ControlsFixture, LabelAndLineEditDrawInTheirColours)
{
    auto* label = Place(new Label(QString("Reports")), 2, 6);
    auto* edit = Place(new LineEdit(Rect(0, 0, 12, 1), QString("abc"), 8), 2, 8);
    auto* other = Place(new LineEdit(Rect(0, 0, 12, 1), QString("xyz"), 8), 20, 8);
    dialog->setCurrent(other);
    program.Redraw();
    EXPECT_EQ(screen.Text(2, 7, 10), "Reports   ");
    EXPECT_EQ(screen.AttrAt(2, 7), program.ApplicationPalette()[37 - 1]) << "the dialog's static text";
    EXPECT_EQ(screen.Text(2, 9, 5), " abc ");
    EXPECT_EQ(screen.AttrAt(3, 9), MakeAttr(Black, LightGrey)) << "passive";
    EXPECT_EQ(screen.AttrAt(20, 9), MakeAttr(Black, White)) << "focused, outside the selection";
    EXPECT_EQ(screen.AttrAt(21, 9), MakeAttr(LightGrey, Black)) << "entering selected the text";
    label->SetText("Inventory");
    edit->SetText("0123456789");
    EXPECT_EQ(edit->Text(), "01234567");
    program.Redraw();
    EXPECT_EQ(screen.Text(2, 7, 10), "Inventory ");
}

TEST(TuiCollection, HoldsUtf8Lines)
{
    Tui::Collection c;
    c.Add(QString("Größe"));
    c.Add(std::string("plain"));
    ASSERT_EQ(c.Count(), 2);
    EXPECT_EQ(c.At(0), "Größe");
    EXPECT_EQ(c.At(1), "plain");
}

} // namespace
