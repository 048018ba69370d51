/*
 * Feeds a program with a few thousand random keys, clicks, drags, wheel turns and resizes and
 * checks that no frame holds a cell that is not a printable character. The whole mash is queued
 * first, then run() works through it, with each flushed frame counted and inspected by the screen.
 * Once the queue is empty, the onStarved hook closes what is still open and quits, so the run ends
 * by itself. The counters checked at the end also prove that enough was drawn and that a dialog
 * was opened.
 */
#include "Tui/CheckBox.h"
#include "Tui/Label.h"
#include "Tui/LineEdit.h"
#include "Tui/SlimButton.h"
#include "Tui/Toolkit/ListBox.h"
#include "Tui/Toolkit/ScrollBar.h"
#include "Tui/Toolkit/Utf8.h"
#include "Tui/Toolkit/Window.h"
#include "../TuiTestProgram.h"

#include <gtest/gtest.h>

#include <random>

using namespace Tui;
using namespace Tui::Tk;

namespace {

// Checks every cell of every frame the program shows.
class CheckingScreen : public MemoryScreen {
public:
    using MemoryScreen::MemoryScreen;
    // A cell is bad if it is a control code below 32, lies beyond Unicode's range, is a surrogate,
    // or does not encode to valid UTF-8. The encoding test comes last, so Encode is called only
    // for values that passed the range tests. Bad cells are counted rather than reported one by
    // one, and the frame still goes to the base class.
    void Flush(const CellBuffer& cells, Point cursor, bool visible) override
    {
        for (int y = 0; y < cells.Height(); ++y)
            for (int x = 0; x < cells.Width(); ++x) {
                const char32_t c = cells.At(x, y).ch;
                if (c < 32 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || !Utf8::IsValid(Utf8::Encode(c)))
                    ++badCells;
            }
        ++frames;
        MemoryScreen::Flush(cells, cursor, visible);
    }
    int badCells = 0;
    int frames = 0;
};

constexpr std::uint16_t cmOpenDialog = 200;

class MashProgram : public TuiTest::RecordingProgram {
public:
    explicit MashProgram(MemoryScreen& screen)
        : RecordingProgram(screen, { { "~E~rase", AltKey('e'), 202 }, { "", kbF10, cmMenu } },
                           { { "~F~ile", AltKey('f'), { { "~D~ialog", cmOpenDialog, AltKey('d'), "Alt-D" } } },
                             { "~H~elp", AltKey('h'), { { "~A~bout", 201, kbNoKey, "" } } } })
    {
        auto* window = new Window(deskTop->getExtent(), "Mash");
        // The two control bytes and the umlauts make the label depend on the conversion from text
        // to screen cells; a byte drawn as it stands would count as a bad cell.
        window->insert(new Label(Rect(2, 2, 40, 3), QString::fromUtf8("\x18 Größe \x19")));
        auto* press = new SlimButton("~P~ress", 203, bfDefault);
        press->locate(Rect(2, 4, 16, 5));
        window->insert(press);
        auto* box = new CheckBox(QString("~T~ick"));
        box->locate(Rect(20, 4, 32, 5));
        window->insert(box);
        auto* bar = new ScrollBar(Rect(30, 6, 31, 11));
        auto* list = new ListBox(Rect(2, 6, 30, 11), bar);
        auto lines = std::make_unique<Tk::Collection>();
        for (int i = 0; i < 40; ++i)
            lines->Add("Zeile " + std::to_string(i) + " äöü");
        list->newList(std::move(lines));
        window->insert(list);
        window->insert(bar);
        window->insert(new LineEdit(Rect(2, 12, 20, 13), "é", 12));
        deskTop->insert(window);
    }

    void handleEvent(Event& event) override
    {
        if (event.what == evCommand && event.command == cmOpenDialog) {
            clearEvent(event);
            // The dialog lives on the stack, which works because execView returns only after the
            // dialog has ended. Returning right after it keeps cmOpenDialog out of the recorded
            // commands.
            Dialog dialog(Rect(10, 3, 50, 12), "Dialog");
            dialog.options |= ofCentered;
            auto* ok = new SlimButton("~O~K", cmOK, bfDefault);
            ok->locate(Rect(2, 5, 15, 6));
            dialog.insert(ok);
            dialog.insert(new LineEdit(Rect(2, 2, 30, 3), 8));
            ++dialogs;
            deskTop->execView(&dialog);
            return;
        }
        RecordingProgram::handleEvent(event);
    }
    int dialogs = 0;
};

TEST(Mashing, RandomKeysAndClicksKeepEveryCellValid)
{
    CheckingScreen screen(80, 25);
    MashProgram program(screen);
    // A fixed seed repeats the same mash on each run of one build, so a failure can be reproduced.
    std::mt19937 random(20261219);
    const std::vector<std::uint32_t> keys
        = { kbUp,        kbDown,      kbLeft,      kbRight,     kbHome,      kbEnd,       kbPgUp,  kbPgDn,
            kbTab,       kbShiftTab,  kbEnter,     kbEsc,       kbSpace,     kbBack,      kbDel,   kbF10,
            AltKey('f'), AltKey('h'), AltKey('e'), AltKey('d'), AltKey('p'), AltKey('t'), kbCtrlC, 'a',
            'p',         't',         U'é',        U'Ä',        U'€',        U'😀',        0x7F,    1 };
    for (int i = 0; i < 5000; ++i) {
        const int kind = static_cast<int>(random() % 10);
        // Columns run from -1 to 80 and rows from -1 to 25, one cell past each edge of an 80 by 25
        // screen. After a resize the same points may lie far outside or reach just a part of the
        // screen.
        const Point where { static_cast<int>(random() % 82) - 1, static_cast<int>(random() % 27) - 1 };
        // Of ten kinds, six are keys, two are clicks and one is a drag three columns to the right.
        // The tenth is a resize once in twenty times and a wheel turn otherwise.
        if (kind < 6) {
            screen.PushKey(keys[random() % keys.size()]);
        } else if (kind < 8) {
            screen.PushClick(where);
        } else if (kind == 8) {
            screen.PushMouse(evMouseDown, where);
            screen.PushMouse(evMouseMove, { where.x + 3, where.y });
            screen.PushMouse(evMouseUp, { where.x + 3, where.y }, 0);
        } else if (random() % 20 == 0) {
            screen.PushResize(20 + static_cast<int>(random() % 120), 5 + static_cast<int>(random() % 45));
        } else {
            screen.PushMouse(evMouseWheel, where, 0, random() % 2 ? mwUp : mwDown);
        }
    }
    screen.PushResize(80, 25);
    int starved = 0;
    // Esc and cmCancel come before cmQuit so that open menus and dialogs get their chance to close
    // first. The hook stays set, so if a nested loop uses up one round, the next empty queue
    // brings another; starved counts these rounds.
    screen.onStarved = [&] {
        // Close whatever is open, then end the loop.
        ++starved;
        screen.PushKey(kbEsc);
        screen.PushEvent(Event::Message(evCommand, cmCancel));
        screen.PushEvent(Event::Message(evCommand, cmQuit));
    };
    EXPECT_EQ(program.run(), cmQuit);
    EXPECT_LT(starved, 10);
    EXPECT_EQ(screen.badCells, 0);
    EXPECT_GT(screen.frames, 100);
    EXPECT_GT(program.dialogs, 0) << "the mash reached a nested loop";
}

} // namespace
