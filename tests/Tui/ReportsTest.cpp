/*
 * Drives the reports window headlessly: hand-built reporting operations go in through the window's
 * two handlers, and the tests read back rows, titles, button visibility and drawn text. Requests
 * to save or preview come out as signals, which the fixture records in saves and previews. Input
 * posted as commands, keys, clicks or wheel turns takes effect when the pending events are
 * processed, so it is followed by a settle step before anything is checked. Reports are matched to
 * rows by uuid: a known uuid updates its row, a new one coming in as generated adds a row.
 */
#include "Tui/Commands.h"
#include "Tui/Label.h"
#include "Tui/ReportWidget.h"
#include "Tui/Reports.h"
#include "Tui/SlimButton.h"
#include "TuiTestProgram.h"

#include <gtest/gtest.h>

using namespace Tui;
using namespace Tui::Tk;
using Reporting::DestinationInfo;
using Reporting::DestinationType;
using Reporting::ReportingOperation;

namespace {

// Builds the operation that stands for one report. A type above 0 gives it one job with one
// operation of that type; type 0 leaves the job list empty, which yields the empty parentheses in
// a title. The state is left at its default, so a test that needs a certain outcome sets it
// afterwards.
ReportingOperation ListedReport(const std::string& uuid, int type, std::vector<DestinationInfo> destinations = {})
{
    ReportingOperation r;
    r.uuid = uuid;
    if (type > 0) {
        auto job = std::make_shared<Common::DataStructs::Job>();
        auto op = std::make_shared<Common::DataStructs::Operation>();
        op->Type = type;
        job->Operations.push_back(op);
        r.report.Jobs.push_back(job);
    }
    for (auto& d : destinations)
        r.destinations.push_back(d);
    return r;
}

// With results left empty the destination has no save outcome yet, and its text in the row ends
// after the target.
DestinationInfo Destination(DestinationType type, const QString& target,
                            std::vector<Common::DataStructs::StatusMessage> results = {})
{
    DestinationInfo d;
    d.type = type;
    d.target = target;
    d.results = std::move(results);
    return d;
}

class ReportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = new Reports(program.deskTop->getExtent());
        program.deskTop->insert(window);
        // Connected without a context object, the lambda runs directly inside the emitting call,
        // so saves is up to date as soon as Save() returns.
        QObject::connect(window, &Reports::SaveReport, [this](const std::string& uuid) {
            saves.push_back(uuid);
        });
        QObject::connect(window, &Reports::PreviewReport, [this](const ReportingOperation& r, int n) {
            previews.emplace_back(r.uuid, n);
        });
    }
    void Settle() { program.ProcessPending(); }
    // Posts the command through the program's queue and drains it, so the effects can be checked
    // on return.
    void Command(std::uint16_t command)
    {
        program.putEvent(Event::Message(evCommand, command));
        Settle();
    }
    ReportWidget* Row(std::size_t i) { return window->Rows().at(i); }
    std::string Title(std::size_t i) { return Row(i)->TitleText().toStdString(); }

    // Must stay declared before program, which is constructed from it.
    MemoryScreen screen { 132, 43 };
    TuiTest::RecordingProgram program { screen };
    Reports* window = nullptr;
    std::vector<std::string> saves;
    std::vector<std::pair<std::string, int>> previews;
};

TEST_F(ReportsTest, RowsAreNumberedByKindAndNeverRenumbered)
{
    window->OnReportingOperationGenerated(
        ListedReport("E", 1, { Destination(DestinationType::Directory, "D:\\reports") }));
    window->OnReportingOperationGenerated(ListedReport("I", 3));
    window->OnReportingOperationGenerated(ListedReport("N", 0));
    window->OnReportingOperationGenerated(
        ListedReport("E", 1, { Destination(DestinationType::Directory, "D:\\reports") }));
    Settle();
    ASSERT_EQ(window->Rows().size(), 3u);
    // Numbers are compared relative to the first row, because the count runs on from window to
    // window and earlier tests may have advanced it.
    const int first = Row(0)->Number();
    EXPECT_EQ(Row(1)->Number(), first + 1);
    EXPECT_EQ(Row(2)->Number(), first + 2);
    // Generated again: the same row, now "Not Saved".
    EXPECT_EQ(Title(0), "Report #" + std::to_string(first) + " (Erasure) - Not Saved");
    EXPECT_EQ(Title(1), "Report #" + std::to_string(first + 1) + " (Hardware Inventory) - Pending");
    EXPECT_EQ(Title(2), "Report #" + std::to_string(first + 2) + " () - Pending");
    // Types 1 and 0 offer a preview, while the hardware inventory, type 3, does not.
    EXPECT_TRUE(Row(0)->HasPreview());
    EXPECT_FALSE(Row(1)->HasPreview());
    EXPECT_TRUE(Row(2)->HasPreview());
    // First row at column 3, row 3; rows follow without empty lines.
    EXPECT_EQ(Row(0)->origin, (Point { 3, 3 }));
    // The first row, with its one destination, is three lines high, so the second starts at y 6.
    EXPECT_EQ(Row(1)->origin.y, 3 + 3);
    const Point at = Row(0)->makeGlobal({ 0, 0 });
    EXPECT_EQ(screen.Text(at.x, at.y, static_cast<int>(Title(0).size())), Title(0));

    // A new window's rows keep counting.
    Reports other(program.deskTop->getExtent());
    other.OnReportingOperationGenerated(ListedReport("X", 2));
    EXPECT_EQ(other.Rows().front()->Number(), first + 3);
    EXPECT_NE(other.Rows().front()->TitleText().indexOf("(Verification)"), -1);
}

TEST_F(ReportsTest, DestinationsAndTheirSaveResults)
{
    // 32 characters of text and 100 of filler make 132, well over what the status line shows.
    const QString longMessage = QString("The share could not be reached: ").repeated(1) + QString(100, 'x');
    window->OnReportingOperationGenerated(ListedReport("E", 1,
                                                       { Destination(DestinationType::NetworkShare, "//server/reports"),
                                                         Destination(DestinationType::RemovableDevice, "E:\\") }));
    Settle();
    EXPECT_EQ(Row(0)->size, (Point { 115, 4 }));
    EXPECT_EQ(Row(0)->DestinationTexts(), (std::vector<QString> { "Samba - //server/reports", "USB - E:\\" }));

    ReportingOperation saved
        = ListedReport("E", 1,
                       { Destination(DestinationType::NetworkShare, "//server/reports", { { true, "ok" } }),
                         Destination(DestinationType::RemovableDevice, "E:\\",
                                     { { true, "step" }, { false, longMessage.toStdString() } }) });
    // The operation's state decides the title, while each destination's text follows its own
    // results: the USB one has a success and then a failure, and counts as failed.
    saved.state = Common::DataStructs::ErrorCode::DeviceError;
    window->OnReportingOperationFinished(saved);
    // A finished report whose uuid has no row is ignored; the row count below stays at 1.
    window->OnReportingOperationFinished(ListedReport("nobody", 1));
    Settle();
    EXPECT_NE(Row(0)->TitleText().indexOf("- Save Failed"), -1);
    EXPECT_EQ(Row(0)->DestinationTexts(),
              (std::vector<QString> { "Samba - //server/reports - Save Successful", "USB - E:\\ - Save Failed" }));
    // 91 characters of the message plus the three dots.
    EXPECT_EQ(Row(0)->StatusText().size(), 94);
    EXPECT_TRUE(Row(0)->StatusText().endsWith("..."));
    EXPECT_TRUE(Row(0)->StatusText().startsWith("The share could not be reached"));
    EXPECT_EQ(window->Rows().size(), 1u);
}

TEST_F(ReportsTest, SaveAllComesAndGoes)
{
    const auto share = Destination(DestinationType::NetworkShare, "//s/r");
    window->OnReportingOperationGenerated(ListedReport("A", 1, { share }));
    window->OnReportingOperationGenerated(ListedReport("B", 1));
    Settle();
    EXPECT_TRUE(window->SaveAllButton()->getState(sfVisible));
    // Save All asks for every report with destinations.
    Command(cmSaveAllReports);
    // B has no destinations, so it is passed over.
    EXPECT_EQ(saves, (std::vector<std::string> { "A" }));

    ReportingOperation ok = ListedReport("A", 1, { share });
    ok.state = Common::DataStructs::ErrorCode::Success;
    // Finishing also ends A's outstanding save; without it the next Save All would not ask for A
    // again.
    window->OnReportingOperationFinished(ok);
    // No settling is needed here, since the handler updates the button before it returns.
    EXPECT_FALSE(window->SaveAllButton()->getState(sfVisible));
    // Saved reports are saved again by Save All.
    Command(cmSaveAllReports);
    EXPECT_EQ(saves.size(), 2u);
    window->OnReportingOperationGenerated(ListedReport("C", 1, { share }));
    EXPECT_TRUE(window->SaveAllButton()->getState(sfVisible));
    ReportingOperation pending = ListedReport("A", 1, { share });
    pending.state = Common::DataStructs::ErrorCode::Pending;
    window->OnReportingOperationFinished(pending);
    // A finished operation whose state is Pending puts the row back among the unsaved ones.
    EXPECT_TRUE(Row(0)->IsNotSaved());
}

TEST_F(ReportsTest, OneSaveAtATimePerReport)
{
    const auto share = Destination(DestinationType::NetworkShare, "//s/r");
    window->OnReportingOperationGenerated(ListedReport("A", 1, { share }));
    Settle();
    // The first call asks for the save; the other 19 and the Save All after them are dropped while
    // it is outstanding.
    for (int i = 0; i < 20; ++i)
        Row(0)->Save();
    Command(cmSaveAllReports);
    EXPECT_EQ(saves.size(), 1u);
    // The finished report frees the row for another save, whatever the row has been asked
    // meanwhile.
    window->OnReportingOperationFinished(ListedReport("A", 1, { share }));
    Row(0)->Save();
    EXPECT_EQ(saves.size(), 2u);
}

TEST_F(ReportsTest, PreviewCarriesTheReportAndItsNumber)
{
    window->OnReportingOperationGenerated(ListedReport("A", 1));
    Settle();
    Event preview = Event::Message(evCommand, cmPreviewReport);
    // Handed straight to the row, past the queue; the row clears the event it has handled, which
    // leaves evNothing.
    Row(0)->handleEvent(preview);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0], (std::pair<std::string, int> { "A", Row(0)->Number() }));
    EXPECT_EQ(preview.what, evNothing);
}

// A row's buttons post their command with the button as its source; the row that owns the
// button acts, whichever view has the focus.
TEST_F(ReportsTest, ClicksOnARowsButtonsActOnThatRow)
{
    const DestinationInfo folder = Destination(DestinationType::Directory, "D:\\reports");
    window->OnReportingOperationGenerated(ListedReport("A", 1, { folder }));
    window->OnReportingOperationGenerated(ListedReport("B", 1, { folder }));
    Settle();
    // Column is relative to the row, on its title line: 90 hits the preview button and 105 the
    // save button.
    const auto click = [this](ReportWidget* row, int column) {
        screen.PushClick(row->makeGlobal({ column, 0 }));
        Settle();
    };
    click(Row(1), 90);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].first, "B");
    click(Row(1), 105);
    EXPECT_EQ(saves, (std::vector<std::string> { "B" }));
    // Tab puts the focus into a row; a click on the other row still acts on the other row.
    screen.PushKey(kbTab);
    Settle();
    click(Row(0), 90);
    click(Row(0), 105);
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews[1].first, "A");
    EXPECT_EQ(saves, (std::vector<std::string> { "B", "A" }));
    // Space on the focused button presses it, for its own row.
    window->OnReportingOperationFinished(ListedReport("A", 1, { folder }));
    // Both rows still have a save outstanding from the clicks. Ending them lets Space count even
    // if the focus is on a save button.
    window->OnReportingOperationFinished(ListedReport("B", 1, { folder }));
    // Tabs until the focus is inside the second row, at most 8 times, so a broken focus order
    // fails the assertion below instead of looping forever.
    for (int tab = 0; tab < 8 && !(Row(1)->current && Row(1)->current->IsFocused()); ++tab) {
        screen.PushKey(kbTab);
        Settle();
    }
    ASSERT_TRUE(Row(1)->current && Row(1)->current->IsFocused());
    screen.PushKey(kbSpace);
    Settle();
    // Two previews and two saves from the clicks, plus one of either from Space, as the focused
    // button may be either kind.
    EXPECT_EQ(previews.size() + saves.size(), 5u);
    EXPECT_TRUE(previews.back().first == "B" || saves.back() == "B");
}

TEST_F(ReportsTest, ManyReportsScrollAndKeepTheirRows)
{
    screen.Resize(80, 25);
    program.ProcessPending();
    // The desktop has its new extent only after the resize was processed, so the window is fitted
    // to it afterwards.
    window->locate(program.deskTop->getExtent());
    for (int i = 0; i < 30; ++i)
        window->OnReportingOperationGenerated(ListedReport(std::string("R").append(std::to_string(100 + i)), 1));
    Command(cmScreenResized);
    EXPECT_TRUE(window->IsScrolling());
    EXPECT_TRUE(window->ScrollIndicator()->getState(sfVisible));
    // A row scrolled out of view has no owner but stays in Rows(), so the first row with an owner
    // is the topmost one shown. -1 means none is shown.
    const auto firstShown = [this] {
        for (ReportWidget* row : window->Rows())
            if (row->owner)
                return row->Number();
        return -1;
    };
    const int top = firstShown();
    screen.PushKey(kbDown);
    Settle();
    // One key press scrolls by one whole row, and rows are numbered in sequence.
    EXPECT_EQ(firstShown(), top + 1);
    screen.PushMouse(evMouseWheel, { 10, 10 }, 0, mwUp);
    Settle();
    EXPECT_EQ(firstShown(), top);
    Command(cmScreenResized);
    // Laying out again neither drops the rows out of view nor adds any twice.
    EXPECT_EQ(window->Rows().size(), 30u);
}

} // namespace
