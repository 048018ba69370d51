// A small program of the text-mode toolkit that the tests drive in a terminal.
#include "Tui/CheckBox.h"
#include "Tui/ComboBox.h"
#include "Tui/Commands.h"
#include "Tui/Label.h"
#include "Tui/LineEdit.h"
#include "Tui/MessageBox.h"
#include "Tui/SlimButton.h"
#include "Tui/Toolkit/CursesScreen.h"
#include "Tui/Toolkit/Desktop.h"
#include "Tui/Toolkit/ListBox.h"
#include "Tui/Toolkit/MenuBar.h"
#include "Tui/Toolkit/Program.h"
#include "Tui/Toolkit/ScrollBar.h"
#include "Tui/Toolkit/StatusLine.h"
#include "Tui/Toolkit/Window.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <thread>

using namespace Tui;
using namespace Tui::Tk;

namespace {

// The menu, the status line and the buttons send these numbers, and Demo::handleEvent answers
// them. A new entry needs a case there, or it falls through to Program.
enum DemoCommand : std::uint16_t {
    cmOpen = 200,
    cmHelpAbout = 201,
    cmStatusErase = 202,
    cmPress = 203,
    cmDemoQuit = 204,
    cmNoise = 205,
    cmSave = 206,
};

// Gives the base class two factories for the status line and menu bar, then fills one window in
// the constructor body. Commands from those views arrive in handleEvent, which reports them in the
// status label, so a test can read the effect of its input from the screen. The combo box is
// polled from idle instead.
class Demo : public Program {
public:
    explicit Demo(Screen& screen)
        : Program(
            screen,
            [](Rect r) {
                // Shrinks the given area to its last line: with 25 rows, a.y becomes 24 and b.y
                // stays 25.
                r.a.y = r.b.y - 1;
                // The second item has no text and serves to bind F10 to the menu command.
                return new StatusLine(r, { { "~E~rase", AltKey('e'), cmStatusErase }, { "", kbF10, cmMenu } });
            },
            [](Rect r) {
                // Keeps the top line of the area for the menu bar.
                r.b.y = r.a.y + 1;
                return new MenuBar(r,
                                   { { "~F~ile",
                                       AltKey('f'),
                                       { { "~O~pen", cmOpen, kbNoKey, "" },
                                         { "~S~ave", cmSave, kbNoKey, "" },
                                         { "~N~oise", cmNoise, kbNoKey, "" },
                                         { "E~x~it", cmQuit, AltKey('x'), "Alt-X" } } },
                                     { "~H~elp", AltKey('h'), { { "~A~bout", cmHelpAbout, kbNoKey, "" } } } });
            })
    {
        auto* window = new Window(deskTop->getExtent(), "Toolkit demo");
        status = new Label(Rect(2, 2, 42, 3), "Ready");
        window->insert(status);
        auto* press = new SlimButton("~P~ress", cmPress, bfDefault);
        // The button works out its own width from its caption, so the rectangle is built from
        // size.x after construction.
        press->locate(Rect(2, 4, 2 + press->size.x, 5));
        window->insert(press);
        auto* quit = new SlimButton("~Q~uit", cmDemoQuit, bfDefault);
        quit->locate(Rect(18, 4, 18 + quit->size.x, 5));
        window->insert(quit);
        tick = new CheckBox(QString("~T~ick"));
        tick->locate(Rect(2, 6, 2 + tick->size.x, 7));
        window->insert(tick);
        auto* bar = new ScrollBar(Rect(30, 8, 31, 13));
        // The list takes the scroll bar in its constructor, so the bar has to exist first.
        auto* list = new ListBox(Rect(2, 8, 30, 13), bar);
        auto items = std::make_unique<Tk::Collection>();
        // Twenty items in a list five lines high leave most of them out of view, which gives the
        // scroll bar something to do.
        for (int i = 1; i <= 20; ++i)
            items->Add("Item " + std::to_string(i));
        list->newList(std::move(items));
        window->insert(list);
        window->insert(bar);
        window->insert(new Label(Rect(34, 8, 44, 9), QString("\x19 more")));
        window->insert(new LineEdit(Rect(2, 14, 30, 15), "édit", 20));
        combo = new ComboBox({ "HDD", "SSD", "NVMe" });
        combo->locate(Rect(34, 10, 34 + combo->size.x, 10 + combo->size.y));
        window->insert(combo);
        deskTop->insert(window);
    }

    // Commands handled here reach clearEvent below the switch, so they are not acted on twice. The
    // default case passes the rest, such as cmQuit from the Exit item, to Program and returns
    // before that call.
    void handleEvent(Event& event) override
    {
        if (event.what == evCommand) {
            switch (event.command) {
            case cmOpen:
                Say("Menu item Open");
                break;
            case cmSave:
                Say("Menu item Save");
                break;
            case cmHelpAbout:
                Say("Menu item About");
                break;
            case cmStatusErase:
                Say("Status item Erase");
                break;
            case cmPress:
                Say("Pressed");
                break;
            case cmCheckBoxToggled:
                Say(tick->IsChecked() ? "Ticked" : "Unticked");
                break;
            // Writes to stdout, to Qt's log and to stderr from a second thread while the screen is
            // in use. The join comes before the label changes, so once "Noise written" is shown
            // all three writes have been made. The flush is there because printf output may
            // otherwise stay in its buffer.
            case cmNoise: {
                std::thread noisy([] {
                    std::printf("stray print\n");
                    std::fflush(stdout);
                    qWarning("stray warning");
                    std::fprintf(stderr, "stray error\n");
                });
                noisy.join();
                Say("Noise written");
                break;
            }
            case cmDemoQuit:
                // Ends run() with 7, which main prints and returns as the exit code.
                endModal(7);
                break;
            default:
                Program::handleEvent(event);
                return;
            }
            clearEvent(event);
            return;
        }
        Program::handleEvent(event);
    }

    // Qt's own event loop is never started, so its queued events are delivered from here.
    void idle() override
    {
        QCoreApplication::processEvents();
        // The label is rewritten when the choice differs from the last one seen; setting it on
        // each idle call would wipe out the texts that Say puts there.
        if (combo->CurrentText() != picked) {
            picked = combo->CurrentText();
            status->SetText(QString::fromStdString("Picked " + picked));
        }
        Program::idle();
    }

private:
    void Say(const char* text) { status->SetText(QString::fromUtf8(text)); }
    Label* status = nullptr;
    CheckBox* tick = nullptr;
    ComboBox* combo = nullptr;
    std::string picked;
};

} // namespace

// With --yesno a question box opens first; its answer is the exit code.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The argc test has to come first, as argv[1] is no usable string without an argument.
    const bool yesNo = argc > 1 && std::strcmp(argv[1], "--yesno") == 0;
    std::string error;
    auto screen = CursesScreen::Open(error);
    // With no screen the reason goes to stdout and the exit code is 4, apart from the 7 of the
    // Quit button.
    if (!screen) {
        std::printf("no terminal: %s\n", error.c_str());
        return 4;
    }
    int code = 0;
    {
        // The enclosing block destroys the demo before the screen it refers to is closed.
        Demo demo(*screen);
        if (yesNo) {
            MessageBox box("Proceed?", MessageBox::mfYesButton | MessageBox::mfNoButton);
            code = demo.deskTop->execView(&box);
        } else {
            code = demo.run();
        }
    }
    screen->Close();
    // Printed after Close, so the line goes to the ordinary terminal and not into the drawn
    // screen.
    std::printf("demo ended with %d\n", code);
    return code;
}
