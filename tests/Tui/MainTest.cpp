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
    explicit Scripted(int width = 80, int height = 25)
        : screen(width, height)
        , main(nullptr, screen)
    {
    }

    void Run(std::deque<std::function<void()>> steps)
    {
        screen.onStarved = [this, &steps] {
            if (steps.empty()) {
                main.endModal(200);
                return;
            }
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
    int Visible()
    {
        int n = 0;
        for (View* w : std::initializer_list<View*> { main.DevicesWindow(), main.ReportsWindow(),
                                                      main.InventoryWindow(), main.ReimagingWindow() })
            n += w->getState(sfVisible) ? 1 : 0;
        return n;
    }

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
            s.screen.PushKey(AltKey('r'));
        },
        [&] {
            EXPECT_EQ(s.Front(), s.main.ReportsWindow());
            EXPECT_EQ(s.Visible(), 1);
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
    const Case cases[] = {
        { "inventory", 1 }, { "reimage", 2 }, { "erasure", 0 }, { "Erasure", -1 }, { "inventory ", -1 }, { "", -1 },
    };
    for (const Case& c : cases) {
        Scripted s;
        s.main.ShowWindow(s.main.ReportsWindow());
        s.main.OnUpdateWorkflow(c.workflow);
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
    s.main.OnTimeUpdated("Dec 19, 2026 01:05 PM and then some more text");
    s.Run({ [&] {
        EXPECT_EQ(s.screen.Text(75, 0, 25), "Dec 19, 2026 01:05 PM and");
    } });
}

TEST(TextModeMain, OneRefitPerSizeChangeAndNoneBelowTheSmallestScreen)
{
    Scripted s;
    s.Run({
        [&] {
            EXPECT_FALSE(s.main.CheckScreen());
            s.screen.PushResize(132, 43);
        },
        [&] {
            EXPECT_TRUE(s.main.CheckScreen());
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
            EXPECT_FALSE(s.main.CheckScreen());
            EXPECT_TRUE(s.Shows("The terminal is 60 x 15; the text mode"));
            EXPECT_FALSE(s.Shows("Erasure"));
            // Keys go nowhere while the windows are out of view.
            s.screen.PushKey(AltKey('r'));
        },
        [&] {
            EXPECT_EQ(s.Front(), s.main.DevicesWindow());
            s.screen.PushResize(80, 25);
        },
        [&] {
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
            s.screen.PushKey(kbCtrlC);
        },
        // The exit dialog's own loop: Esc does nothing, Cancel ends the dialog.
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
            EXPECT_FALSE(s.Shows("Do you still want to exit?"));
        },
    });
}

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
            s.main.ReportsWindow()->OnReportingOperationGenerated(report);
            s.screen.PushKey(AltKey('r'));
        },
        // The row's Preview command opens the preview over the reports window.
        [&] {
            ASSERT_TRUE(s.Shows("Pending"));
            ASSERT_EQ(s.main.ReportsWindow()->Rows().size(), 1u);
            Event preview = Event::Message(evCommand, cmPreviewReport);
            s.main.ReportsWindow()->Rows()[0]->handleEvent(preview);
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

TEST(TextModeMain, ContinueWithNothingPendingEndsWithZero)
{
    MemoryScreen screen(80, 25);
    Main main(nullptr, screen);
    int step = 0;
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
    EXPECT_EQ(step, 2);
}

} // namespace
