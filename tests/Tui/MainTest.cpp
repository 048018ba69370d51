/*
 * Runs the application object on a memory screen, with a list of steps in the place of an
 * operator. When the screen runs out of events, its onStarved handler takes the next step, which
 * checks what the step before has caused and queues new input. A prompt slot called in a step runs
 * a loop of its own and blocks there, so the following steps run inside that dialog and have to
 * answer it before the slot returns. Answers passed by reference are therefore checked after the
 * run. A script that is used up ends the program with the code 200.
 */
#include "Tui/Commands.h"
#include "Tui/Devices.h"
#include "Tui/Inventory.h"
#include "Tui/Label.h"
#include "Tui/Main.h"
#include "Tui/Reimaging.h"
#include "Tui/ReportWidget.h"
#include "Tui/Reports.h"
#include "Tui/Toolkit/Desktop.h"
#include "Tui/Toolkit/MemoryScreen.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace Tui;
using namespace Tui::Tk;

namespace {

// The application without a Controller on a memory screen; each step runs once the
// program has handled everything before it, and the loop ends after the last.
class Scripted {
public:
    // 80 by 25 is the smallest size at which the windows are shown. Tests that look at columns
    // further right ask for a wider screen.
    explicit Scripted(int width = 80, int height = 25)
        : screen(width, height)
        , main(nullptr, screen)
    {
    }

    // Returns when the program's loop has ended, so the handler can refer to the local queue of
    // steps throughout the run.
    void Run(std::deque<std::function<void()>> steps)
    {
        screen.onStarved = [this, &steps] {
            // 200 is the script's own end code. The check below fails if the program has ended in
            // some other way, for instance through the exit dialog.
            if (steps.empty()) {
                main.endModal(200);
                return;
            }
            // The step is taken off the queue before it is called. A step that opens a dialog does
            // not return until the dialog closes, and meanwhile this handler is entered again;
            // with the step still in front it would be run a second time.
            auto step = std::move(steps.front());
            steps.pop_front();
            step();
        };
        EXPECT_EQ(main.run(), 200);
    }

    bool Shows(const std::string& text)
    {
        for (int y = 0; y < screen.Cells().Height(); ++y)
            if (screen.Text(0, y).find(text) != std::string::npos)
                return true;
        return false;
    }

    View* Front() const { return main.deskTop->current; }
    // Counts how many of the four main windows are visible. The tests expect 1, since bringing one
    // window to the front hides the one before it.
    int Visible()
    {
        int n = 0;
        // The type is spelled out because the four getters return pointers to different classes,
        // from which no common element type could be deduced.
        for (View* w : std::initializer_list<View*> { main.DevicesWindow(), main.ReportsWindow(),
                                                      main.InventoryWindow(), main.ReimagingWindow() })
            n += w->getState(sfVisible) ? 1 : 0;
        return n;
    }

    // Must stay above main, which is constructed with a reference to it and is destroyed first.
    MemoryScreen screen;
    Main main;
};

TEST(TextModeMain, WindowsComeToTheFrontByTheirKeys)
{
    Scripted s;
    s.Run({
        [&] {
            EXPECT_EQ(s.Front(), s.main.DevicesWindow());
            EXPECT_EQ(s.Visible(), 1);
            EXPECT_TRUE(s.Shows("Erasure"));
            EXPECT_TRUE(s.Shows("Alt-X") || s.Shows("File"));
            // The key is only queued here. The program handles it after this step returns, so its
            // effect is checked in the next step; the other scripts work the same way.
            s.screen.PushKey(AltKey('r'));
        },
        [&] {
            EXPECT_EQ(s.Front(), s.main.ReportsWindow());
            EXPECT_EQ(s.Visible(), 1);
            // The former front window is hidden, not just covered by the new one.
            EXPECT_FALSE(s.main.DevicesWindow()->getState(sfVisible));
            s.screen.PushKey(AltKey('i'));
        },
        [&] {
            EXPECT_EQ(s.Front(), s.main.InventoryWindow());
            s.screen.PushKey(AltKey('g'));
        },
        [&] {
            EXPECT_EQ(s.Front(), s.main.ReimagingWindow());
            s.screen.PushKey(AltKey('e'));
        },
        [&] {
            EXPECT_EQ(s.Front(), s.main.DevicesWindow());
            EXPECT_EQ(s.Visible(), 1);
            // Already in front: it still comes back.
            s.screen.PushKey(AltKey('e'));
        },
        [&] {
            EXPECT_EQ(s.Front(), s.main.DevicesWindow());
        },
    });
}

TEST(TextModeMain, WorkflowNamesChooseTheWindow)
{
    struct Case {
        const char* workflow;
        int window; // 0 erasure, 1 inventory, 2 re-imaging, -1 unchanged
    };
    // Names are compared exactly: a capital letter or a trailing blank makes a name unknown, and
    // an unknown or empty name leaves the front window as it is.
    const Case cases[] = {
        { "inventory", 1 }, { "reimage", 2 }, { "erasure", 0 }, { "Erasure", -1 }, { "inventory ", -1 }, { "", -1 },
    };
    for (const Case& c : cases) {
        Scripted s;
        // No workflow name leads to the reports window, so starting there tells "unchanged" apart
        // from a switch to any of the other three.
        s.main.ShowWindow(s.main.ReportsWindow());
        s.main.OnUpdateWorkflow(c.workflow);
        // The casts give the branches of the conditional one common type; pointers to unrelated
        // window classes would not compile there.
        View* expected = c.window == 0 ? static_cast<View*>(s.main.DevicesWindow())
            : c.window == 1            ? static_cast<View*>(s.main.InventoryWindow())
            : c.window == 2            ? static_cast<View*>(s.main.ReimagingWindow())
                                       : static_cast<View*>(s.main.ReportsWindow());
        EXPECT_EQ(s.Front(), expected) << c.workflow;
    }
}

TEST(TextModeMain, ClockShowsItsFirst25Columns)
{
    Scripted s(100, 30);
    // Set before the loop starts, so the clock is already in place at the first drawing.
    s.main.OnTimeUpdated("Dec 19, 2026 01:05 PM and then some more text");
    s.Run({ [&] {
        // On 100 columns the clock takes columns 75 to 99. The date and time fill 21 of its 25
        // places, which leaves room for " and" and cuts off the rest.
        EXPECT_EQ(s.screen.Text(75, 0, 25), "Dec 19, 2026 01:05 PM and");
    } });
}

TEST(TextModeMain, OneRefitPerSizeChangeAndNoneBelowTheSmallestScreen)
{
    Scripted s;
    s.Run({
        [&] {
            // At the start there is no size change to report. CheckScreen answers true once for a
            // new usable size and false until the next one.
            EXPECT_FALSE(s.main.CheckScreen());
            s.screen.PushResize(132, 43);
        },
        [&] {
            EXPECT_TRUE(s.main.CheckScreen());
            // One event is waiting after the change, and the repeated call below is not to add
            // another. The windows take their new size when it is handled, which is why their
            // sizes are checked a step later.
            EXPECT_EQ(s.main.PendingCount(), 1u);
            EXPECT_FALSE(s.main.CheckScreen());
        },
        [&] {
            // Windows follow the terminal.
            EXPECT_EQ(s.main.DevicesWindow()->size, (Point { 132, 41 }));
            EXPECT_EQ(s.main.ReportsWindow()->size, (Point { 132, 41 }));
            s.screen.PushResize(60, 15);
        },
        [&] {
            // A screen below the minimum gives no refit; a notice with the current size takes the
            // place of the windows.
            EXPECT_FALSE(s.main.CheckScreen());
            EXPECT_TRUE(s.Shows("The terminal is 60 x 15; the text mode"));
            EXPECT_FALSE(s.Shows("Erasure"));
            // Keys go nowhere while the windows are out of view.
            s.screen.PushKey(AltKey('r'));
        },
        [&] {
            // Alt-R was dropped and not saved up: the reports window did not come to the front.
            EXPECT_EQ(s.Front(), s.main.DevicesWindow());
            s.screen.PushResize(80, 25);
        },
        [&] {
            // 80 by 25 was also the size at the start, but the last refit was for 132 by 43, so
            // coming back counts as a change.
            EXPECT_TRUE(s.main.CheckScreen());
            EXPECT_FALSE(s.main.CheckScreen());
        },
        [&] {
            EXPECT_TRUE(s.Shows("Erasure"));
            EXPECT_FALSE(s.Shows("needs at least"));
            EXPECT_EQ(s.main.DevicesWindow()->size, (Point { 80, 23 }));
        },
    });
}

TEST(TextModeMain, ExitAnsweredWithCancelKeepsRunning)
{
    Scripted s;
    s.Run({
        [&] {
            // Ctrl-C asks before it ends anything. The dialog is open when the next step runs.
            s.screen.PushKey(kbCtrlC);
        },
        // The exit dialog's own loop: Cancel ends the dialog.
        [&] {
            EXPECT_TRUE(s.Shows("Do you still want to exit?"));
            s.screen.PushEvent(Event::Message(evCommand, cmCancel));
        },
        // Alt-X reaches the exit flow through the menu bar's short-cut.
        [&] {
            EXPECT_FALSE(s.Shows("Do you still want to exit?"));
            s.screen.PushKey(AltKey('x'));
        },
        [&] {
            EXPECT_TRUE(s.Shows("Do you still want to exit?"));
            s.screen.PushEvent(Event::Message(evCommand, cmCancel));
        },
        [&] {
            // After the second Cancel the program is still in its loop, and Run's check for 200
            // confirms that neither exit request ended it.
            EXPECT_FALSE(s.Shows("Do you still want to exit?"));
        },
    });
}

// The wide screen is needed for the click below, which goes to column 90 of a row and would fall
// outside 80 columns.
TEST(TextModeMain, PreviewOpensTheReportUntilOk)
{
    Scripted s(132, 43);
    Reporting::ReportingOperation report;
    report.uuid = "R";
    auto job = std::make_shared<Common::DataStructs::Job>();
    job->Number = 4;
    report.report.Jobs.push_back(job);
    s.Run({
        [&] {
            // The report is delivered while its window is still hidden; the row has to be there
            // once Alt-R shows it.
            s.main.ReportsWindow()->OnReportingOperationGenerated(report);
            s.screen.PushKey(AltKey('r'));
        },
        // A click on the row's Preview button opens the preview over the reports window.
        [&] {
            ASSERT_TRUE(s.Shows("Pending"));
            // Guards the access to Rows()[0] below. Inside a step a failed assertion leaves only
            // that step, and the script goes on with the next one.
            ASSERT_EQ(s.main.ReportsWindow()->Rows().size(), 1u);
            // A click needs screen coordinates, so the point within the row is converted first.
            s.screen.PushClick(s.main.ReportsWindow()->Rows()[0]->makeGlobal({ 90, 0 }));
        },
        // The preview's own loop: its title and lines; Esc leaves it open, OK closes it.
        [&] {
            EXPECT_TRUE(s.Shows("Job #4"));
            EXPECT_TRUE(s.Shows("Report #"));
            s.screen.PushKey(kbEsc);
        },
        [&] {
            EXPECT_TRUE(s.Shows("Job #4"));
            s.screen.PushEvent(Event::Message(evCommand, cmOK));
        },
        [&] {
            EXPECT_FALSE(s.Shows("Job #4"));
            EXPECT_TRUE(s.Shows("Pending"));
        },
    });
}

// Does without Scripted, whose Run expects the code 200; here the program has to end by itself.
TEST(TextModeMain, ContinueWithNothingPendingEndsWithZero)
{
    MemoryScreen screen(80, 25);
    Main main(nullptr, screen);
    int step = 0;
    // The first call opens the exit dialog and the second confirms it. A third call would mean
    // that the program is still running; it ends the loop with 200, so the test fails instead of
    // hanging.
    screen.onStarved = [&] {
        if (step == 0)
            screen.PushKey(AltKey('x'));
        else if (step == 1)
            screen.PushEvent(Event::Message(evCommand, cmOK));
        else
            main.endModal(200);
        ++step;
    };
    EXPECT_EQ(main.Run(), 0);
    // Two calls were enough: the program ended on the OK without waiting for more input.
    EXPECT_EQ(step, 2);
}

} // namespace

namespace {

// Runs a prompt slot inside the loop; the next steps see its dialog and answer it.
TEST(TextModeMain, NoticesAndQuestionsShowTheirTexts)
{
    struct Case {
        const char* what;
        std::function<void(Main&)> slot;
        std::vector<std::string> shown;
    };
    // Shared by the three question cases. It starts as true, so that the No they are answered with
    // has to change it.
    bool answer = true;
    const Case cases[] = {
        { "no devices",
          [](Main& m) {
              m.OnNoDevicesFound();
          },
          { "No eligible storage devices were found on the system." } },
        { "bad pattern",
          [](Main& m) {
              m.OnBadCustomOverwritePattern();
          },
          { "An error occurred while parsing the custom overwrite pattern." } },
        { "web socket",
          [](Main& m) {
              m.OnWebSocketConnectionError();
          },
          { "Connection for web socket progress could not be established." } },
        { "misconfiguration",
          [](Main& m) {
              m.OnMisconfigurationError("bad value");
          },
          { "Misconfiguration Error", "bad value" } },
        { "RAID error",
          [](Main& m) {
              m.OnReportRaidConfigurationError("ctl 0");
          },
          { "Error configuring RAID controller", "ctl 0" } },
        { "problematic RAID device",
          [](Main& m) {
              m.OnReportProblematicRaidDevice("disk 3");
          },
          { "Problematic RAID storage device detected", "disk 3" } },
        { "message with header",
          [](Main& m) {
              // The last argument is the number of seconds until the message closes itself; with 0
              // it waits for an answer.
              m.OnMessageUser("info", "Step 2", "Plug in the stick", 0);
          },
          { "Step 2", "Plug in the stick" } },
        { "message without header",
          [](Main& m) {
              m.OnMessageUser("info", "", "Only this", 0);
          },
          { "Only this" } },
        { "RAID question",
          [&](Main& m) {
              m.OnPromptForRaidConfiguration("array 1", answer);
          },
          { "RAID requires reconfiguration", "array 1" } },
        { "RAID controller question",
          [&](Main& m) {
              m.OnPromptForRaidControllerConfiguration("ctl 1", answer);
          },
          { "RAID controller requires reconfiguration", "ctl 1" } },
        { "question",
          [&](Main& m) {
              m.OnQuestionUser("Check", "Go on?", answer);
          },
          { "Check", "Go on?" } },
    };
    for (const Case& c : cases) {
        Scripted s;
        bool closed = false;
        s.Run({
            [&] {
                c.slot(s.main);
                // Reached when the slot returns, which is after the dialog has closed. The next
                // step runs in between and must still find the flag false.
                closed = true;
            },
            [&] {
                for (const std::string& text : c.shown)
                    EXPECT_TRUE(s.Shows(text)) << c.what << ": " << text;
                EXPECT_FALSE(closed) << c.what;
                // A notice ends by OK, a question by No.
                s.screen.PushEvent(Event::Message(evCommand, cmOK));
                // Both commands are sent to every case, so the same step serves notices and
                // questions. The OK comes first and does not count as a Yes: the answer at the end
                // is still false.
                s.screen.PushEvent(Event::Message(evCommand, cmNo));
            },
            [&] {
                EXPECT_TRUE(closed) << c.what;
            },
        });
    }
    EXPECT_FALSE(answer);
}

TEST(TextModeMain, QuestionsAnswerYesOrNo)
{
    for (const auto& [command, expected] : { std::pair { cmYes, true }, { cmNo, false } }) {
        Scripted s;
        // Both variables start with the opposite of the expected answer, so a slot that leaves its
        // reference unwritten is noticed.
        bool raid = !expected;
        bool question = !expected;
        // A copy: clang 14 (the fuzz preset) captures no structured binding.
        const auto answer = command;
        s.Run({
            [&] {
                s.main.OnPromptForRaidConfiguration("a", raid);
            },
            [&] {
                s.screen.PushEvent(Event::Message(evCommand, answer));
            },
            [&] {
                s.main.OnQuestionUser("", "b", question);
            },
            [&] {
                s.screen.PushEvent(Event::Message(evCommand, answer));
            },
        });
        EXPECT_EQ(raid, expected);
        EXPECT_EQ(question, expected);
    }
}

// A mistyped secret option names itself, never its value.
TEST(TextModeMain, DiscardedOptionsShowOnlyTheirNames)
{
    Scripted s(100, 30);
    s.Run({
        [&] {
            // The list is cut token by token: "samba-password=hunter2" loses everything from the
            // equals sign on, and "foo", which has none, stays whole. The result is
            // "samba-password, foo".
            s.main.OnConfigurationTokensDiscarded("samba-password=hunter2, foo");
        },
        [&] {
            EXPECT_TRUE(s.Shows("Invalid/Unrecognized Options Discarded"));
            EXPECT_TRUE(s.Shows("samba-password, foo"));
            EXPECT_FALSE(s.Shows("hunter2"));
            s.screen.PushEvent(Event::Message(evCommand, cmOK));
        },
    });
}

// A message with dismissal seconds closes itself; the slot returns then.
TEST(TextModeMain, MessageWithDismissalClosesItself)
{
    Scripted s;
    bool returned = false;
    s.Run({
        [&] {
            // The call blocks for about a second, the dismissal time given as the last argument.
            s.main.OnMessageUser("info", "", "Closing soon", 1);
            returned = true;
        },
        [&] {
            EXPECT_TRUE(s.Shows("Closing soon"));
        },
    });
    // No step has sent the message a command, so its own timer is what let the slot return.
    EXPECT_TRUE(returned);
}

TEST(TextModeMain, SleepAndRemovablePrompts)
{
    Scripted s;
    // The starting values differ from what a Cancel should leave where the slot must write, and
    // serve as a mark where it must not: the sleep prompt has to turn accepted to false, while
    // target and remember have to stay as they are.
    bool accepted = true;
    QString target = "kept";
    bool remember = true;
    s.Run({
        [&] {
            s.main.OnPromptSleep(accepted);
        },
        [&] {
            EXPECT_TRUE(s.Shows("Sleep Prompt"));
            s.screen.PushEvent(Event::Message(evCommand, cmCancel));
        },
        // Without a Controller the list is empty; Select changes nothing, Cancel ends it.
        [&] {
            s.main.OnPromptSelectRemovable(target, remember);
        },
        [&] {
            EXPECT_TRUE(s.Shows("Select Removable"));
            s.screen.PushEvent(Event::Message(evCommand, cmOK));
        },
        [&] {
            // Still open after OK, since there was no entry to select.
            EXPECT_TRUE(s.Shows("Select Removable"));
            s.screen.PushEvent(Event::Message(evCommand, cmCancel));
        },
    });
    EXPECT_FALSE(accepted);
    EXPECT_EQ(target, "kept");
    EXPECT_TRUE(remember);
}

} // namespace

namespace {

// Typed as an operator would: only letters and digits reach the line, at most 32; OK on an
// empty line answers empty.
TEST(TextModeMain, PsidPromptTakesLettersAndDigits)
{
    struct Case {
        const char* what;
        std::string typed;
        std::string answer;
    };
    // The accented letter is given as its two UTF-8 bytes, and neither leaves a trace in the
    // answer. The blank after it also ends the hex escape; a letter from a to f or a digit in its
    // place would be read as part of the escape.
    const Case cases[] = {
        { "dash, accent and blank dropped", "AB-12\xc3\xa9 ", "AB12" },
        { "empty", "", "" },
        { "cut at 32", std::string(40, 'Z'), std::string(32, 'Z') },
    };
    for (const Case& c : cases) {
        Scripted s;
        // Not empty, so that the empty answer of the second case can be told from a response that
        // was not written.
        std::string response = "before";
        s.Run({
            [&] {
                s.main.OnPromptForPsid("SER-9", response);
            },
            [&] {
                EXPECT_TRUE(s.Shows("Enter PSID for device: SER-9")) << c.what;
                EXPECT_TRUE(s.Shows("User Input Request")) << c.what;
                s.screen.PushText(c.typed);
                // Esc and Enter do not end it.
                s.screen.PushKey(kbEsc);
                s.screen.PushKey(kbEnter);
            },
            [&] {
                // The dialog is still there after Esc and Enter; only now is it answered with OK.
                EXPECT_TRUE(s.Shows("Enter PSID for device")) << c.what;
                s.screen.PushEvent(Event::Message(evCommand, cmOK));
            },
        });
        EXPECT_EQ(response, c.answer) << c.what;
    }
}

} // namespace

namespace {

TEST(TextModeMain, SettingsApplyEmitsSettingsUpdated)
{
    Scripted s;
    int updates = 0;
    // Counts the signals, so the test can tell one from none or two when the dialog closes.
    QObject::connect(&s.main, &Main::SettingsUpdated, [&] {
        ++updates;
    });
    s.Run({
        [&] {
            s.screen.PushKey(AltKey('s'));
        },
        [&] {
            EXPECT_TRUE(s.Shows("Erasure Pattern:"));
            s.screen.PushEvent(Event::Message(evCommand, cmCancel));
        },
        [&] {
            EXPECT_FALSE(s.Shows("Erasure Pattern:"));
            // Checked before the dialog is opened again: Cancel closes the settings without a
            // signal.
            EXPECT_EQ(updates, 0);
            s.screen.PushKey(AltKey('s'));
        },
        [&] {
            s.screen.PushEvent(Event::Message(evCommand, cmOK));
        },
        [&] {
            EXPECT_EQ(updates, 1);
        },
    });
}

} // namespace

namespace {

// The image prompt lists the images' names; Select answers the chosen one, Cancel the old one.
TEST(TextModeMain, ImagePromptAnswersTheChosenImagesFile)
{
    // Names and files are numbered alike, from 1, but differ in form: "Image 2" belongs to
    // image2.wim. An answer that gives the name instead of the file would be noticed.
    std::list<tov::imaging::ImageInfo> images(3);
    int n = 0;
    for (auto& image : images) {
        image.name = "Image " + std::to_string(++n);
        image.imageFile = "D:\\images\\image" + std::to_string(n) + ".wim";
    }
    // The second round sends no keys and cancels, which must leave the old response untouched.
    for (const bool select : { true, false }) {
        Scripted s;
        std::string response = "old";
        s.Run({
            [&] {
                s.main.OnPromptForImageName(images, response);
            },
            [&] {
                EXPECT_TRUE(s.Shows("Select Image"));
                EXPECT_TRUE(s.Shows("Image:"));
                if (select) {
                    // Open the list, down to the second image, pick it.
                    for (std::uint32_t key : { kbSpace, kbDown, kbSpace })
                        s.screen.PushKey(key);
                }
                // With Select the second image has been picked by now: the list opens on its first
                // entry, and one Down moves to the next.
                s.screen.PushEvent(Event::Message(evCommand, select ? cmOK : cmCancel));
            },
        });
        // The file the restore opens; the list shows the names.
        EXPECT_EQ(response, select ? "D:\\images\\image2.wim" : "old");
    }
}

} // namespace
