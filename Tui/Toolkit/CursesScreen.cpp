/*
 * Shows a cell buffer on the terminal through ncurses and turns what curses reads into toolkit
 * events. Open takes the terminal over and Close undoes its steps in an order that matters. In
 * between, Flush writes the cells, asking ColourPair for each one's colours, and GetEvent hands
 * out at most one event per call. Curses works on a global current screen, so the methods select
 * theirs with set_term before they read or draw. Once closed, Size reports 0 by 0 and Flush and
 * GetEvent return at once.
 */
#include "Tui/Toolkit/CursesScreen.h"

#include "common/Trust/ConsoleText.h"
#include "Tui/Toolkit/Utf8.h"

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <mutex>
#include <unistd.h>
#include <vector>

// Has to come before curses.h, which declares the wide-character types and calls used below only
// when this is set.
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace Tui::Tk {

namespace {

// BIOS colours 1, 3, 4 and 6 are curses' 4, 6, 1 and 3.
constexpr std::array<short, 8> kBiosToCurses
    = { COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN, COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE };
// Alt and a letter arrive as Esc then the letter within this time.
constexpr int kEscapeDelayMs = 25;

// The screen to restore if the process exits while it is open. Open sets it and Close clears it.
CursesScreen* gOpenScreen = nullptr;
// Screens may be opened several times in one run, but the exit handler is registered once.
std::once_flag gAtExit;

void RestoreAtExit()
{
    if (gOpenScreen)
        gOpenScreen->Close();
}

} // namespace

// Holds the curses and stdio types so that the header needs neither. A saved descriptor of -1
// means there is nothing to restore.
struct CursesScreen::State {
    SCREEN* screen = nullptr;
    FILE* in = nullptr;
    FILE* out = nullptr;
    int savedOut = -1;
    int savedErr = -1;
    bool colours16 = false;
    bool hasColours = false;
    bool utf8 = true;
    // Indexed by pair number. The highest is 1 + 15 + 16 * 15 = 256, hence 257 entries; pair 0 is
    // curses' own default.
    std::vector<bool> pairReady = std::vector<bool>(257, false);
    // Set by a press and cleared by a release, so that a later move can be told apart as a drag.
    bool buttonDown = false;
    // Events still to be handed out when one curses report stands for two.
    std::vector<Event> queued;
};

std::unique_ptr<CursesScreen> CursesScreen::Open(std::string& error)
{
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        error = "standard input and output are not a terminal";
        return nullptr;
    }
    // Must run before newterm and nl_langinfo: both take the character encoding from the locale
    // set here.
    std::setlocale(LC_CTYPE, "");
    std::unique_ptr<CursesScreen> s(new CursesScreen);
    s->d = std::make_unique<State>();
    State& d = *s->d;
    d.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // Curses gets its own descriptors, so its output still reaches the terminal once descriptor 1
    // is redirected, and closing its streams leaves 0 and 1 open.
    const int inFd = dup(STDIN_FILENO);
    const int outFd = dup(STDOUT_FILENO);
    d.in = fdopen(inFd, "r");
    d.out = fdopen(outFd, "w");
    if (!d.in || !d.out) {
        error = "cannot duplicate the terminal's descriptors";
        return nullptr;
    }
    d.screen = newterm(nullptr, d.out, d.in);
    if (!d.screen) {
        error = "the terminal type is unknown";
        std::fclose(d.in);
        std::fclose(d.out);
        d.in = d.out = nullptr;
        return nullptr;
    }
    set_term(d.screen);
    // Ctrl+C and Ctrl+Z now arrive as characters instead of raising signals.
    raw();
    noecho();
    nonl();
    // Makes curses turn escape sequences into the KEY_ codes that GetEvent switches on.
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(kEscapeDelayMs);
    mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
    // Turns off click detection, so a press is reported at once instead of being held back to see
    // whether a release follows.
    mouseinterval(0);
    curs_set(0);
    if (has_colors()) {
        start_color();
        d.hasColours = true;
        // Sixteen by sixteen colours need 256 pairs, plus the reserved pair 0.
        d.colours16 = COLORS >= 16 && COLOR_PAIRS >= 257;
    }
    // Nothing else may write to the terminal while the screen is open.
    std::fflush(stdout);
    std::fflush(stderr);
    // Kept for Close to put back. The flushes come first, because text still buffered would
    // otherwise go to the null device.
    d.savedOut = dup(STDOUT_FILENO);
    d.savedErr = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    // If the null device cannot be opened, both descriptors stay as they are and the screen still
    // opens.
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    gOpenScreen = s.get();
    std::call_once(gAtExit, [] {
        std::atexit(RestoreAtExit);
    });
    return s;
}

CursesScreen::~CursesScreen()
{
    Close();
}

void CursesScreen::Close()
{
    // A repeated call does nothing, so the destructor may follow an explicit Close or the exit
    // handler.
    if (!d || !d->screen)
        return;
    set_term(d->screen);
    curs_set(1);
    // Writes the terminal's reset sequences through the out stream, which is why the streams are
    // closed only at the end.
    endwin();
    delscreen(d->screen);
    d->screen = nullptr;
    // Text printed while the screen was open is still buffered for the null device; flushed after
    // the descriptors are restored, it would land on the terminal.
    std::fflush(stdout);
    std::fflush(stderr);
    if (d->savedOut >= 0) {
        dup2(d->savedOut, STDOUT_FILENO);
        close(d->savedOut);
        d->savedOut = -1;
    }
    if (d->savedErr >= 0) {
        dup2(d->savedErr, STDERR_FILENO);
        close(d->savedErr);
        d->savedErr = -1;
    }
    std::fclose(d->in);
    std::fclose(d->out);
    d->in = d->out = nullptr;
    if (gOpenScreen == this)
        gOpenScreen = nullptr;
}

Point CursesScreen::Size()
{
    if (!d->screen)
        return { 0, 0 };
    int h = 0;
    int w = 0;
    // A macro that assigns to h and w directly, rows first. Curses updates stdscr when the
    // terminal is resized, so the result can change between calls.
    getmaxyx(stdscr, h, w);
    return { w, h };
}

// Computes the pair number straight from the two colours and defines the pair in curses on first
// use. White on blue (0x1F) gives 1 + 15 + 16 * 1 = 32 with sixteen colours; with eight it gives 1
// + 7 + 8 * 1 = 16 and sets bold. Eight colours cannot show a bright background, so its high bit
// is dropped there.
int CursesScreen::ColourPair(Attr attr, bool& bold)
{
    const int fg = Foreground(attr);
    const int bg = Background(attr);
    bold = false;
    if (!d->hasColours)
        return 0;
    int pair = 0;
    short cf = kBiosToCurses[static_cast<std::size_t>(fg & 7)];
    short cb = kBiosToCurses[static_cast<std::size_t>(bg & 7)];
    if (d->colours16) {
        pair = 1 + fg + 16 * bg;
        cf = static_cast<short>(cf + (fg >= 8 ? 8 : 0));
        cb = static_cast<short>(cb + (bg >= 8 ? 8 : 0));
    } else {
        // Eight colours: bright foregrounds become bold.
        pair = 1 + (fg & 7) + 8 * (bg & 7);
        bold = fg >= 8;
    }
    // A number stands for the same two colours for as long as the screen is open, so one init_pair
    // per number is enough.
    if (!d->pairReady[static_cast<std::size_t>(pair)]) {
        init_pair(static_cast<short>(pair), cf, cb);
        d->pairReady[static_cast<std::size_t>(pair)] = true;
    }
    return pair;
}

void CursesScreen::Flush(const CellBuffer& cells, Point cursor, bool cursorVisible)
{
    if (!d->screen)
        return;
    set_term(d->screen);
    // Buffer and terminal can differ in size after a resize; only the part they share is written.
    const int h = std::min(cells.Height(), Size().y);
    const int w = std::min(cells.Width(), Size().x);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Cell& c = cells.At(x, y);
            bool bold = false;
            const int pair = ColourPair(c.attr, bold);
            // setcchar reads a null-terminated string, hence the second element.
            wchar_t text[2] = { static_cast<wchar_t>(c.ch), 0 };
            if (!d->utf8)
                text[0] = static_cast<wchar_t>(Utf8::AsciiStandIn(c.ch));
            // Nothing drawn may drive the terminal or turn, break or hide what follows it.
            if (text[0] < 32)
                text[0] = L' ';
            else if (Common::Trust::ConsoleText::IsWrittenOut(static_cast<char32_t>(text[0])))
                text[0] = d->utf8 ? L'\uFFFD' : L'?';
            cchar_t cc;
            setcchar(&cc, text, bold ? A_BOLD : A_NORMAL, static_cast<short>(pair), nullptr);
            mvwadd_wch(stdscr, y, x, &cc);
        }
    }
    // A cursor outside the drawn part is hidden instead of moved. The move has to precede
    // wrefresh, which leaves the terminal's cursor at the window's position.
    if (cursorVisible && cursor.x >= 0 && cursor.y >= 0 && cursor.x < w && cursor.y < h) {
        wmove(stdscr, cursor.y, cursor.x);
        curs_set(1);
    } else {
        curs_set(0);
    }
    // Every cell was written to stdscr, but curses sends only those that differ from what the
    // terminal already shows.
    wrefresh(stdscr);
}

// False means that no event was made: the time ran out, or the input has no counterpart in the
// toolkit. A negative timeout waits without limit.
bool CursesScreen::GetEvent(Event& event, int timeoutMs)
{
    if (!d->screen)
        return false;
    // Comes before any new read, so that the release of a split click directly follows its press.
    if (!d->queued.empty()) {
        event = d->queued.front();
        d->queued.erase(d->queued.begin());
        return true;
    }
    set_term(d->screen);
    wtimeout(stdscr, timeoutMs);
    wint_t ch = 0;
    const int kind = wget_wch(stdscr, &ch);
    if (kind == ERR)
        return false;
    if (kind == KEY_CODE_YES) {
        switch (ch) {
        // No event is made; Size already gives the new dimensions.
        case KEY_RESIZE:
            return false;
        case KEY_MOUSE: {
            MEVENT m;
            if (getmouse(&m) != OK)
                return false;
            const Point where { m.x, m.y };
            // Curses reports wheel steps as presses of buttons 4 and 5, so these are sorted out
            // before the real buttons.
            if (m.bstate & BUTTON4_PRESSED) {
                event = Event::Mouse(evMouseWheel, where, 0, mwUp);
            } else if (m.bstate & BUTTON5_PRESSED) {
                event = Event::Mouse(evMouseWheel, where, 0, mwDown);
            } else if (m.bstate & (BUTTON1_PRESSED | BUTTON2_PRESSED | BUTTON3_PRESSED)) {
                d->buttonDown = true;
                const std::uint8_t b = (m.bstate & BUTTON1_PRESSED) ? mbLeftButton
                    : (m.bstate & BUTTON3_PRESSED)                  ? mbRightButton
                                                                    : mbMiddleButton;
                event = Event::Mouse(evMouseDown, where, b);
            } else if (m.bstate & (BUTTON1_RELEASED | BUTTON2_RELEASED | BUTTON3_RELEASED)) {
                d->buttonDown = false;
                event = Event::Mouse(evMouseUp, where, 0);
            } else if (m.bstate & (BUTTON1_CLICKED | BUTTON2_CLICKED | BUTTON3_CLICKED)) {
                // A press and release reported as one are split in two, because views such as
                // CheckBoxes wait for the release before they act.
                event = Event::Mouse(evMouseDown, where, mbLeftButton);
                d->queued.push_back(Event::Mouse(evMouseUp, where, 0));
            } else if (m.bstate & REPORT_MOUSE_POSITION) {
                event = Event::Mouse(evMouseMove, where, d->buttonDown ? mbLeftButton : 0);
            } else {
                return false;
            }
            return true;
        }
        case KEY_UP:
            event = Event::Key(kbUp);
            return true;
        case KEY_DOWN:
            event = Event::Key(kbDown);
            return true;
        case KEY_LEFT:
            event = Event::Key(kbLeft);
            return true;
        case KEY_RIGHT:
            event = Event::Key(kbRight);
            return true;
        case KEY_HOME:
            event = Event::Key(kbHome);
            return true;
        case KEY_END:
            event = Event::Key(kbEnd);
            return true;
        case KEY_PPAGE:
            event = Event::Key(kbPgUp);
            return true;
        case KEY_NPAGE:
            event = Event::Key(kbPgDn);
            return true;
        case KEY_IC:
            event = Event::Key(kbIns);
            return true;
        case KEY_DC:
            event = Event::Key(kbDel);
            return true;
        case KEY_BTAB:
            event = Event::Key(kbShiftTab);
            return true;
        case KEY_BACKSPACE:
            event = Event::Key(kbBack);
            return true;
        case KEY_ENTER:
            event = Event::Key(kbEnter);
            return true;
        default:
            // Both sets of codes are consecutive, so F5 becomes kbF1 + 4.
            if (ch >= static_cast<wint_t>(KEY_F(1)) && ch <= static_cast<wint_t>(KEY_F(12))) {
                event = Event::Key(kbF1 + (ch - KEY_F(1)));
                return true;
            }
            return false;
        }
    }
    // 27 is either the Esc key or the start of an Alt combination. If a printable character
    // follows within the delay, 27 then x becomes AltKey('x'); if not, it was Esc alone.
    if (ch == 27) {
        wtimeout(stdscr, kEscapeDelayMs);
        wint_t next = 0;
        const int k2 = wget_wch(stdscr, &next);
        if (k2 == OK && next > 32 && next < 127) {
            event = Event::Key(AltKey(static_cast<char>(next)));
            return true;
        }
        // What came after Esc is no Alt combination, so it goes back to curses for the next call.
        // Key codes and characters have separate push-back calls.
        if (k2 == KEY_CODE_YES)
            ungetch(static_cast<int>(next));
        else if (k2 == OK)
            unget_wch(static_cast<wchar_t>(next));
        event = Event::Key(kbEsc);
        return true;
    }
    // Terminals differ in which of the two the Backspace key sends.
    if (ch == 127 || ch == 8) {
        event = Event::Key(kbBack);
        return true;
    }
    if (ch == '\r' || ch == '\n') {
        event = Event::Key(kbEnter);
        return true;
    }
    // Control characters keep their code as the key, so Ctrl+C is 3, and carry no text.
    if (ch < 32) {
        event = Event::Key(ch);
        return true;
    }
    event = Event::Key(ch, Utf8::Encode(static_cast<char32_t>(ch)));
    return true;
}

} // namespace Tui::Tk
