/*
 * Tests the program as a whole: how commands travel from the status line through the views, how
 * modal loops nest, what the event queue drops, and how colours, focus, clipping and resizing work
 * across owners. Each test builds a program on a memory screen, queues input, and lets either
 * ProcessPending or execView handle it. Because execView blocks until its dialog ends, the events
 * that end it must be queued beforehand or pushed from onStarved. The recording classes then tell
 * which view saw a command and whether it got as far as the program.
 */
#include "Tui/CheckBox.h"
#include "Tui/SlimButton.h"
#include "Tui/Toolkit/StaticText.h"
#include "Tui/Toolkit/Window.h"
#include "../TuiTestProgram.h"

#include <gtest/gtest.h>

using namespace Tui;
using namespace Tui::Tk;
using TuiTest::Commands;
using TuiTest::RecordingDialog;
using TuiTest::RecordingProgram;

namespace {

constexpr std::uint16_t cmShow = 102;

TEST(ProgramRouting, StatusLineKeyReachesTheCurrentWindowThenTheApplication)
{
    struct Case {
        const char* what;
        std::vector<std::uint16_t> windowConsumes;
        std::vector<std::uint16_t> windowSees;
        std::vector<std::uint16_t> applicationSees;
    };
    const Case cases[] = {
        { "the window leaves it", {}, { cmShow }, { cmShow } },
        { "the window consumes it", { cmShow }, { cmShow }, {} },
    };
    for (const Case& c : cases) {
        MemoryScreen screen;
        RecordingProgram program(screen, { { "~E~rasure", AltKey('e'), cmShow } });
        auto* back = new RecordingDialog(Rect(0, 0, 20, 5));
        auto* front = new RecordingDialog(Rect(5, 5, 30, 10), c.windowConsumes);
        program.deskTop->insert(back);
        // The view inserted last becomes the current one, so front gets the command and back must
        // see nothing, whether or not front consumes it.
        program.deskTop->insert(front);
        screen.PushKey(AltKey('e'));
        program.ProcessPending();
        EXPECT_EQ(Commands(front->seen), c.windowSees) << c.what;
        EXPECT_TRUE(back->seen.empty()) << c.what;
        EXPECT_EQ(Commands(program.commands), c.applicationSees) << c.what;
    }
}

TEST(ProgramRouting, ModalDialogGetsTheStatusLineCommandAndIgnoresIt)
{
    MemoryScreen screen;
    RecordingProgram program(screen, { { "~E~rasure", AltKey('e'), cmShow } });
    RecordingDialog dialog(Rect(0, 0, 30, 8));
    screen.PushKey(AltKey('e'));
    // The second event ends the dialog; without it execView would go on waiting for input.
    screen.PushEvent(Event::Message(evCommand, cmNo));
    EXPECT_EQ(program.deskTop->execView(&dialog), cmNo);
    // The dialog consumes neither command, yet the program's list stays empty: while a dialog is
    // modal, a command it leaves alone does not go on to the application.
    EXPECT_EQ(Commands(dialog.seen), (std::vector<std::uint16_t> { cmShow, cmNo }));
    EXPECT_TRUE(program.commands.empty());
    EXPECT_EQ(dialog.owner, nullptr) << "a dialog run from outside leaves the desktop again";
}

// A dialog that opens a second one on the key 'i' and notes the order things end in.
class OuterDialog : public RecordingDialog {
public:
    using RecordingDialog::RecordingDialog;
    // The key opens a second modal dialog from within the outer one's own event handling, so the
    // outer loop stands still until the inner one returns. The result is added to order only then,
    // which makes order a list of finished inner dialogs. The event is cleared first, and other
    // events take the normal path.
    void handleEvent(Event& event) override
    {
        if (event.what == evKeyDown && event.key == 'i') {
            clearEvent(event);
            RecordingDialog inner(Rect(10, 5, 40, 12));
            order.push_back(owner->execView(&inner));
            return;
        }
        RecordingDialog::handleEvent(event);
    }
    std::vector<std::uint16_t> order;
};

TEST(ProgramModal, NestedExecViewEndsInnerFirstEachWithItsCommand)
{
    MemoryScreen screen;
    RecordingProgram program(screen);
    OuterDialog outer(Rect(0, 0, 50, 15));
    // All three events are queued before the first loop starts. The outer dialog takes the key,
    // the inner loop takes cmNo and ends, and cmYes is left for the outer dialog.
    screen.PushKey('i');
    screen.PushEvent(Event::Message(evCommand, cmNo));
    screen.PushEvent(Event::Message(evCommand, cmYes));
    const std::uint16_t result = program.deskTop->execView(&outer);
    EXPECT_EQ(outer.order, std::vector<std::uint16_t> { cmNo });
    EXPECT_EQ(result, cmYes);
}

TEST(ProgramModal, EndModalOnACoveredDialogTakesEffectOnceItIsCurrentAgain)
{
    MemoryScreen screen;
    RecordingProgram program(screen);
    OuterDialog outer(Rect(0, 0, 50, 15));
    screen.PushKey('i');
    int turns = 0;
    // Turn 1 ends the outer dialog while the inner one covers it. The inner loop has to run on
    // until turn 5 cancels it, after which the outer one returns its stored cmOK without a further
    // event. Later turns push nothing.
    screen.onStarved = [&] {
        if (++turns == 1) {
            outer.endModal(cmOK); // the inner one is on top and must stay
        } else if (turns == 5) {
            screen.PushEvent(Event::Message(evCommand, cmCancel));
        }
    };
    EXPECT_EQ(program.deskTop->execView(&outer), cmOK);
    EXPECT_EQ(outer.order, std::vector<std::uint16_t> { cmCancel });
    EXPECT_GE(turns, 5);
}

TEST(ProgramQueue, PutEventDropsACommandEqualToOnePending)
{
    MemoryScreen screen;
    RecordingProgram program(screen);
    // Its address merely serves as a distinct infoPtr; the value is not read.
    int other = 0;
    program.putEvent(Event::Message(evCommand, 122));
    program.putEvent(Event::Message(evCommand, 122));
    program.putEvent(Event::Message(evCommand, 122, &other));
    program.putEvent(Event::Message(evBroadcast, 122));
    program.putEvent(Event::Message(evCommand, 119));
    program.putEvent(Event::Key('a'));
    program.putEvent(Event::Key('a'));
    // Seven events are put and one is dropped, the second 122. The third differs in its pointer,
    // the broadcast in its kind, and keys are not merged, so typing the same letter twice keeps
    // both.
    EXPECT_EQ(program.PendingCount(), 6u);
    program.ProcessPending();
    // The broadcast is missing here because the program records events of kind evCommand alone.
    EXPECT_EQ(Commands(program.commands), (std::vector<std::uint16_t> { 122, 122, 119 }));
    program.putEvent(Event::Message(evCommand, 122));
    EXPECT_EQ(program.PendingCount(), 1u) << "once taken, the same command queues again";
}

TEST(ProgramPalette, ColoursResolveThroughEveryOwner)
{
    MemoryScreen screen;
    RecordingProgram program(screen);
    auto* window = new Window(Rect(0, 0, 30, 10), "W");
    auto* dialog = new Dialog(Rect(30, 0, 60, 10), "D");
    // The dialog is inserted after the window and so becomes the active one. That is why the
    // window is checked with its passive frame colour and the dialog with its active one.
    program.deskTop->insert(window);
    program.deskTop->insert(dialog);
    auto* text = new StaticText(Rect(1, 1, 10, 2), "t");
    dialog->insert(text);
    auto* plain = new Tk::Button(Rect(1, 3, 10, 4), "b", 200, bfNormal);
    dialog->insert(plain);
    auto* fixed = new SlimButton("b", 200, bfDefault);
    dialog->insert(fixed);
    const Palette& app = Program::ApplicationPalette();
    ASSERT_EQ(app.size(), 135u);
    struct Case {
        const char* what;
        const View* view;
        std::uint8_t index;
        std::uint8_t expected;
    };
    // An index is looked up in the view's own palette, then in that of each owner up to the
    // application, counting from 1 at each step; hence the - 1 on the array. Static text's entry
    // 1, for example, comes out as application entry 37 inside a dialog. An index of 0 or beyond a
    // palette's end gives kErrorAttr rather than a neighbouring colour.
    const Case cases[] = {
        { "desktop background", program.deskTop, 1, 0x70 },
        { "blue window, passive frame", window, 1, app[8 - 1] },
        { "grey dialog, active frame", dialog, 2, app[33 - 1] },
        { "static text in a dialog", text, 1, app[37 - 1] },
        { "toolkit button, normal text", plain, 1, app[41 - 1] },
        { "program button: fixed colour", fixed, 3, MakeAttr(White, Cyan) },
        { "program button: other entries from the chain", fixed, 10, kErrorAttr },
        { "index past the palette", text, 2, kErrorAttr },
        { "index 0", text, 0, kErrorAttr },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.view->mapColor(c.index), c.expected) << c.what;
}

TEST(ProgramFocus, TabWalksIntoGroupsInsideAWindow)
{
    MemoryScreen screen;
    RecordingProgram program(screen);
    auto* window = new Window(Rect(0, 0, 60, 15), "W");
    program.deskTop->insert(window);
    auto* a = new SlimButton("A", 200, bfDefault);
    a->locate(Rect(1, 1, 13, 2));
    window->insert(a);
    auto* row = new Group(Rect(1, 3, 50, 4));
    // A plain group has to be made selectable here so that Tab can move into it and reach its
    // children.
    row->options |= ofSelectable;
    window->insert(row);
    auto* box = new CheckBox(QString("row"));
    row->insert(box);
    auto* cancel = new SlimButton("Cancel", 111, bfDefault);
    cancel->locate(Rect(20, 0, 33, 1));
    row->insert(cancel);
    auto* d = new SlimButton("D", 201, bfDefault);
    d->locate(Rect(1, 5, 13, 6));
    window->insert(d);
    ASSERT_EQ(window->FocusedLeaf(), a);

    // Tab follows the order of insertion and steps through the row's children before leaving for
    // d, then wraps round to a.
    const std::vector<View*> forward = { box, cancel, d, a };
    for (View* expected : forward) {
        screen.PushKey(kbTab);
        program.ProcessPending();
        EXPECT_EQ(window->FocusedLeaf(), expected);
        EXPECT_TRUE(expected->IsFocused());
    }
    screen.PushKey(kbShiftTab);
    program.ProcessPending();
    EXPECT_EQ(window->FocusedLeaf(), d);
    screen.PushKey(kbShiftTab);
    program.ProcessPending();
    // Going backwards enters the row at its last child, so the focus lands on cancel and not on
    // box.
    EXPECT_EQ(window->FocusedLeaf(), cancel);
    EXPECT_FALSE(box->IsFocused());

    // Space now reaches the row's button, not the window's first one.
    screen.PushKey(kbSpace);
    program.ProcessPending();
    EXPECT_EQ(Commands(program.commands), std::vector<std::uint16_t> { 111 });
}

TEST(ProgramDrawing, ViewsAreClippedToTheirOwners)
{
    MemoryScreen screen(40, 12);
    RecordingProgram program(screen);
    // The window covers columns 2 to 11 and screen rows 3 to 6, as the desktop starts on row 1.
    // Both texts ask for more room than that, so whatever shows beyond column 11 or row 6 has not
    // been clipped.
    auto* window = new Window(Rect(2, 2, 12, 6), "");
    program.deskTop->insert(window);
    auto* text = new StaticText(Rect(1, 1, 30, 2), "abcdefghijklmnopqrstuvwxyz");
    window->insert(text);
    auto* below = new StaticText(Rect(1, 3, 30, 8), "hidden");
    window->insert(below);
    program.Redraw();
    // Window at screen (2, 3); its inside starts at column 3, row 4.
    EXPECT_EQ(screen.Text(3, 4, 9), "abcdefghi") << "a child may cover the frame";
    EXPECT_EQ(screen.Text(12, 4, 3), "░░░") << "nothing outside the window";
    EXPECT_EQ(screen.Text(2, 4, 1), "║");
    EXPECT_EQ(screen.Text(3, 6, 6), "hidden") << "the frame row is inside the window";
    EXPECT_EQ(screen.Text(3, 7, 6), "░░░░░░");
    for (int x = 0; x < 40; ++x)
        EXPECT_NE(screen.Text(x, 11, 1), "h");
}

TEST(ProgramDrawing, ScreenSizeChangesResizeBarsAndDesktopAndRecentreDialogs)
{
    MemoryScreen screen(80, 25);
    RecordingProgram program(screen);
    auto* dialog = new Dialog(Rect(0, 0, 40, 10), "D");
    dialog->options |= ofCentered;
    program.deskTop->insert(dialog);
    // The desktop is 80 by 23 without its two bars: (80 - 40) / 2 = 20 and (23 - 10) / 2 = 6,
    // rounded down. The dialog is already centred on insertion, before any event is handled.
    EXPECT_EQ(dialog->origin, (Point { 20, 6 }));
    screen.PushResize(132, 43);
    program.ProcessPending();
    EXPECT_EQ(program.deskTop->size, (Point { 132, 41 }));
    EXPECT_EQ(program.statusLine->origin.y, 42);
    EXPECT_EQ(dialog->origin, (Point { 46, 15 }));
    // The desktop shrinks to 30 by 6, so centring a 40 by 10 dialog would give -5 and -2; both are
    // raised to 0.
    screen.PushResize(30, 8);
    program.ProcessPending();
    EXPECT_EQ(dialog->origin, (Point { 0, 0 })) << "too large: kept at the corner, never a negative origin";
}

} // namespace
