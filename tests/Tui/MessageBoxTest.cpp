/*
 * Tests a message box in three respects: the size it takes from its text and buttons, the input
 * that ends it, and its timed dismissal. Sizes are read straight from a constructed box. Behaviour
 * is tested by queueing input on a memory screen and then blocking in execView, whose return value
 * names the command that ended the box. The screen's onStarved hook does the work that has to wait
 * until a box is running, such as clicks and deadlines. The timed tests rely on QtProgram giving
 * Qt its turn while execView blocks.
 */
#include "Tui/Label.h"
#include "Tui/MessageBox.h"
#include "TuiTestProgram.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace Tui;
using namespace Tui::Tk;
using Clock = std::chrono::steady_clock;

namespace {

// Pumps Qt from the loop's idle turns, as the application does.
class QtProgram : public TuiTest::RecordingProgram {
public:
    using RecordingProgram::RecordingProgram;
    void idle() override
    {
        // Timer callbacks run only while Qt processes events, and execView blocks in this
        // program's own loop, so a singleShot set by a test gets its turn here. Such a callback
        // may itself call execView, which nests a second loop inside this call.
        QCoreApplication::processEvents();
        RecordingProgram::idle();
    }
};

const QString k53 = QStringLiteral("No eligible storage devices were found on the system.");

TEST(MessageBoxMeasure, WidthAndRows)
{
    struct Case {
        const char* what;
        QString text;
        int width;
        int rows;
    };
    // The expected rows fit one spare row plus, for each line, its length / 80 rounded down but at
    // least 1. One 200-character line gives 2 + 1 = 3, two give 2 + 2 + 1 = 5, and three short
    // ones 3 + 1 = 4. Widths stay between 50 and 80.
    const Case cases[] = {
        { "the 53-character notice", k53, 53, 2 },
        { "empty text", QString(), 50, 2 },
        { "one 200-character line", QString(200, 'x'), 80, 3 },
        { "two such lines", QString(200, 'x') + "\n" + QString(200, 'y'), 80, 5 },
        { "three short lines", "a\nb\nc", 50, 4 },
    };
    for (const Case& c : cases) {
        const MessageBox::Measure m = MessageBox::MeasureText(c.text);
        EXPECT_EQ(m.width, c.width) << c.what;
        EXPECT_EQ(m.rows, c.rows) << c.what;
    }
}

TEST(MessageBoxGeometry, BoxAndLabelSizes)
{
    MemoryScreen screen(100, 30);
    QtProgram program(screen);
    const QString html = "<b>" + QString(60, 'h') + "</b>";
    struct Case {
        const char* what;
        QString text;
        int buttons;
        int dismiss;
        Point box;
        Point label;
    };
    // The box is 4 columns wider than its measured text, and 6 rows higher than the label with
    // buttons or 3 without. The tagged text measures 60 + 7 tag characters, so its box is 67 + 4 =
    // 71 wide while the label needs only 60.
    const Case cases[] = {
        { "notice with OK", k53, MessageBox::mfOKButton, 0, { 57, 8 }, { 53, 2 } },
        { "empty with OK", QString(), MessageBox::mfOKButton, 0, { 54, 8 }, { 50, 2 } },
        { "empty without buttons", QString(), 0, 5, { 54, 5 }, { 50, 2 } },
        { "tags count in the box, not in the label", html, MessageBox::mfOKButton, 0, { 71, 8 }, { 60, 2 } },
        { "no buttons and no dismissal gets OK", k53, 0, 0, { 57, 8 }, { 53, 2 } },
    };
    for (const Case& c : cases) {
        MessageBox box(c.text, c.buttons, c.dismiss);
        EXPECT_EQ(box.size, c.box) << c.what;
        EXPECT_EQ(box.TextLabel()->size, c.label) << c.what;
    }
    MessageBox tagged(html, MessageBox::mfOKButton);
    EXPECT_EQ(tagged.TextLabel()->text, std::string(60, 'h'));
}

TEST(MessageBoxGeometry, At80ColumnsNoTextIsCut)
{
    MemoryScreen screen(80, 25);
    QtProgram program(screen);
    MessageBox box(QString(200, 'x'), MessageBox::mfOKButton);
    // The text measures 80 columns, and with the usual 4 added the box would be 84; it is held to
    // the screen's 80.
    EXPECT_EQ(box.size.x, 80);
    screen.PushEvent(Event::Message(evCommand, cmOK));
    screen.onStarved = [&] {
        // Every x of the text is on the screen.
        int shown = 0;
        // The count works only while nothing else on the screen, captions included, contains an x.
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 80; ++x)
                shown += screen.Text(x, y, 1) == "x";
        EXPECT_EQ(shown, 200);
    };
    program.deskTop->execView(&box);
}

TEST(MessageBoxRun, OnlyItsFourCommandsEndIt)
{
    MemoryScreen screen(80, 25);
    QtProgram program(screen);
    struct Case {
        const char* what;
        std::vector<Event> events;
        std::uint16_t expected;
    };
    // Each list must finish with something that ends the box, or execView would not return. The
    // ignored events are therefore followed by cmNo, and a box ended early by one of them would
    // return another result.
    const Case cases[] = {
        { "Yes by Space on the focused first button", { Event::Key(kbSpace) }, cmYes },
        { "No by Tab and Space", { Event::Key(kbTab), Event::Key(kbSpace) }, cmNo },
        { "Enter on the focused first button", { Event::Key(kbEnter) }, cmYes },
        { "Esc answers No", { Event::Key(kbEsc) }, cmNo },
        { "other commands and keys do nothing",
          { Event::Message(evCommand, 200), Event::Message(evCommand, 122), Event::Key('x'),
            Event::Message(evCommand, cmNo) },
          cmNo },
        { "a click on Yes", { Event::Mouse(evMouseDown, { 0, 0 }, mbLeftButton) }, cmYes },
    };
    for (const Case& c : cases) {
        MessageBox box("Proceed?", MessageBox::mfYesButton | MessageBox::mfNoButton);
        for (const Event& e : c.events) {
            // The mouse event in the table only marks the case; its position is never used. The
            // real one is known only once execView has placed the box, so the click is worked out
            // from inside the running loop.
            if (e.what == evMouseDown) {
                // Yes is the box's first button; press it where it is once centred.
                screen.onStarved = [&] {
                    // This short text gives a box 8 rows high, so the click lands on row 5, column
                    // 3 of the box.
                    const Point at = box.makeGlobal({ 3, box.size.y - 3 });
                    screen.onStarved = nullptr;
                    screen.PushClick(at);
                };
            } else {
                screen.PushEvent(e);
            }
        }
        EXPECT_EQ(program.deskTop->execView(&box), c.expected) << c.what;
        screen.onStarved = nullptr;
    }
}

TEST(MessageBoxDismissal, EndsWithOkAfterItsSeconds)
{
    MemoryScreen screen(80, 25);
    QtProgram program(screen);
    MessageBox box(k53, MessageBox::mfOKButton, 5);
    const auto start = Clock::now();
    screen.onStarved = [&] {
        // A deadline instead of a hang.
        if (Clock::now() - start > std::chrono::seconds(15))
            screen.PushEvent(Event::Message(evCommand, cmCancel));
    };
    // cmOK can come only from the dismissal, since the deadline handler sends cmCancel and would
    // fail this line.
    EXPECT_EQ(program.deskTop->execView(&box), cmOK);
    const auto waited = Clock::now() - start;
    // The clock is read after the box is built, so the bound leaves 100 ms for a timer that began
    // a little earlier.
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_LT(waited, std::chrono::seconds(15));
}

TEST(MessageBoxDismissal, ABoxClosedFirstGetsNothingLater)
{
    MemoryScreen screen(80, 25);
    QtProgram program(screen);
    {
        MessageBox early(k53, MessageBox::mfOKButton | MessageBox::mfCancelButton, 1);
        screen.PushEvent(Event::Message(evCommand, cmCancel));
        EXPECT_EQ(program.deskTop->execView(&early), cmCancel);

        // The early box still exists; a later dialog must not be ended by its timer.
        MessageBox later("Later", MessageBox::mfYesButton | MessageBox::mfNoButton);
        const auto start = Clock::now();
        screen.onStarved = [&] {
            // 1600 ms outlasts the early box's one second, so a timer still running would fire
            // while this box is open. The box must stay open until the cmNo sent here.
            if (Clock::now() - start > std::chrono::milliseconds(1600)) {
                screen.onStarved = nullptr;
                screen.PushEvent(Event::Message(evCommand, cmNo));
            }
        };
        EXPECT_EQ(program.deskTop->execView(&later), cmNo);
    }
    // And once it is gone, nothing fires into freed memory.
    const auto until = Clock::now() + std::chrono::milliseconds(1200);
    // Both boxes are destroyed by now. Pumping for longer than the one-second timeout gives a
    // leftover timer the time to fire.
    while (Clock::now() < until)
        QCoreApplication::processEvents();
}

TEST(MessageBoxDismissal, ACoveredBoxEndsTheMomentTheOneOnTopCloses)
{
    MemoryScreen screen(80, 25);
    QtProgram program(screen);
    MessageBox first(k53, MessageBox::mfOKButton, 1);
    std::uint16_t secondResult = 0;
    bool secondOpenAfterTimeout = false;
    Clock::time_point secondClosed;
    // A prompt that arrives while the first box is open, as a Controller signal would.
    QTimer::singleShot(100, [&] {
        MessageBox second("Second", MessageBox::mfYesButton | MessageBox::mfNoButton);
        const auto start = Clock::now();
        screen.onStarved = [&] {
            if (Clock::now() - start > std::chrono::milliseconds(1500)) {
                secondOpenAfterTimeout = true;
                screen.onStarved = nullptr;
                screen.PushEvent(Event::Message(evCommand, cmYes));
            }
        };
        secondResult = program.deskTop->execView(&second);
        secondClosed = Clock::now();
    });
    EXPECT_EQ(program.deskTop->execView(&first), cmOK);
    const auto firstEnded = Clock::now();
    EXPECT_TRUE(secondOpenAfterTimeout);
    EXPECT_EQ(secondResult, cmYes);
    // The first box's time ran out while it was covered, so it has to end almost at once after the
    // second closes, not wait another full second.
    EXPECT_LT(firstEnded - secondClosed, std::chrono::milliseconds(200));
}

} // namespace
