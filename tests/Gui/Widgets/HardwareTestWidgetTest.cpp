#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/HardwareTestWidget.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using zkq::vormish::ITest;

namespace {

constexpr int kId = 9001;

// Whether the row's state icon shows that picture of the eraser's images.
bool Shows(const HardwareTestWidget& row, const char* image)
{
    return row.stateIcon()->pixmap().toImage() == Gui::Utils::GetSquarePixmap(QString::fromLatin1(image), 25).toImage();
}

bool ShowsNothing(const HardwareTestWidget& row)
{
    return row.stateIcon()->pixmap().isNull();
}

} // namespace

// A row that never ran: its record names the test, holds nothing, and is Not Performed.
TEST(HardwareTestWidgetTest, RecordOfARowThatNeverRan)
{
    HardwareTestWidget row("Processor", kId, 9, "Automatic");
    const auto info = row.resultInfo();
    EXPECT_EQ(info.Id, kId);
    EXPECT_EQ(info.Category, 9);
    EXPECT_EQ(info.Name, "Processor");
    EXPECT_EQ(info.Result, 3);
    EXPECT_TRUE(info.Notes.empty());
    EXPECT_TRUE(info.Details.empty());
    EXPECT_TRUE(ShowsNothing(row));
    EXPECT_EQ(row.stateIcon()->toolTip(), "Test not run");
    EXPECT_EQ(row.startButton()->objectName(), "ReverseIcon");
    EXPECT_EQ(row.startButton()->focusPolicy(), Qt::TabFocus);
}

// The library's results on the report's scale, with the icon and tooltip of each; another
// row's result and a value off the scale change nothing.
TEST(HardwareTestWidgetTest, ResultsMapToTheReportsScale)
{
    struct Case {
        ITest::TestResult result;
        int record;
        const char* image;
        const char* toolTip;
        bool supportedAfter;
    };
    const Case cases[] = {
        { ITest::Pass, 0, "icon-success.svg", "Test passed", true },
        { ITest::Fail, 1, "icon-failure-circle.svg", "Test failed", true },
        { ITest::Skipped, 2, "icon-skipped.svg", "Test skipped", true },
        { ITest::NotSupported, 4, "icon-not-supported.svg", "Test not supported", false },
    };
    for (const Case& c : cases) {
        HardwareTestWidget row("Processor", kId, 9, "Automatic");
        row.onShowResult(kId + 1, c.result);
        EXPECT_EQ(row.resultInfo().Result, 3) << c.image;
        EXPECT_TRUE(ShowsNothing(row)) << c.image;

        row.onShowResult(kId, c.result);
        EXPECT_EQ(row.resultInfo().Result, c.record) << c.image;
        EXPECT_TRUE(Shows(row, c.image)) << c.image;
        EXPECT_EQ(row.stateIcon()->toolTip(), c.toolTip);
        EXPECT_EQ(row.isSupported(), c.supportedAfter) << c.image;

        row.onShowResult(kId, static_cast<ITest::TestResult>(7));
        EXPECT_EQ(row.resultInfo().Result, c.record) << c.image;
        EXPECT_TRUE(Shows(row, c.image)) << c.image;
    }
}

// NotPerformed resets the record's result but leaves the icon of the earlier one.
TEST(HardwareTestWidgetTest, NotPerformedKeepsTheIcon)
{
    HardwareTestWidget row("Processor", kId, 9, "Automatic");
    row.onShowResult(kId, ITest::Fail);
    row.onShowResult(kId, ITest::NotPerformed);
    EXPECT_EQ(row.resultInfo().Result, 3);
    EXPECT_TRUE(Shows(row, "icon-failure-circle.svg"));
    EXPECT_EQ(row.stateIcon()->toolTip(), "Test failed");
}

// An unsupported row keeps its mark through its start; a forced run's Pass shows success,
// but the row stays unsupported, so a reset leaves that icon alone.
TEST(HardwareTestWidgetTest, UnsupportedRowThroughAForcedPass)
{
    HardwareTestWidget row("Bluetooth", 1003, 1, "Automatic");
    row.setSupported(false);
    EXPECT_TRUE(Shows(row, "icon-not-supported.svg"));
    EXPECT_EQ(row.stateIcon()->toolTip(), "Test not supported");

    row.onTestStarted(1003);
    EXPECT_TRUE(Shows(row, "icon-not-supported.svg"));
    EXPECT_FALSE(row.startButton()->isEnabled());

    row.onShowResult(1003, ITest::Pass);
    EXPECT_TRUE(Shows(row, "icon-success.svg"));
    EXPECT_FALSE(row.isSupported());
    row.resetResult();
    EXPECT_EQ(row.resultInfo().Result, 3);
    EXPECT_TRUE(Shows(row, "icon-success.svg"));

    // Told it is supported again, the row shows it has not run.
    row.setSupported(true);
    EXPECT_TRUE(ShowsNothing(row));
    EXPECT_EQ(row.stateIcon()->toolTip(), "Not performed");
    EXPECT_EQ(row.resultInfo().Result, 3);
}

// Each note is a line of the row's own tooltip; the state icon's tooltip is separate. The
// test's start empties notes, details and the tooltip.
TEST(HardwareTestWidgetTest, NotesAndDetailsUntilTheNextStart)
{
    HardwareTestWidget row("Keyboard", 4001, 4, "Manual");
    row.onTestNotesAdded(4001, "Note", "Three keys stuck");
    row.onTestNotesAdded(4002, "Note", "another row's");
    row.addNote("Comment", "Checked twice");
    EXPECT_EQ(row.toolTip(), "Note: Three keys stuck\nComment: Checked twice");
    EXPECT_EQ(row.stateIcon()->toolTip(), "Test not run");
    const auto info = row.resultInfo();
    ASSERT_EQ(info.Notes.size(), 2u);
    EXPECT_EQ(info.Notes[1].Context, "Comment");
    EXPECT_EQ(info.Notes[1].Note, "Checked twice");

    row.onTestDetailAdded(4001, { { "start_time", "2026-01-01T00:00:00Z" }, { "end_time", "x" } });
    row.onTestDetailAdded(4050, { { "ignored", "y" } });
    row.addDetail({ { "keys", "ä" } });
    const auto details = row.resultInfo().Details;
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details[0].begin()->first, "end_time");
    EXPECT_EQ(details[1].at("keys"), "\xc3\xa4");

    row.onShowResult(4001, ITest::Pass);
    row.onTestStarted(4001);
    EXPECT_EQ(row.resultInfo().Result, 3);
    EXPECT_TRUE(row.resultInfo().Notes.empty());
    EXPECT_TRUE(row.resultInfo().Details.empty());
    EXPECT_TRUE(row.toolTip().isEmpty());
    EXPECT_TRUE(ShowsNothing(row));
}

// Another row's start disables this row's button and leaves its record; any stop enables
// it; the skipped mark changes only the icon.
TEST(HardwareTestWidgetTest, AnotherRowsStartDisablesTheButton)
{
    HardwareTestWidget row("Processor", kId, 9, "Automatic");
    row.onShowResult(kId, ITest::Pass);
    row.addNote("Note", "kept");
    row.onTestStarted(9002);
    EXPECT_FALSE(row.startButton()->isEnabled());
    EXPECT_EQ(row.resultInfo().Result, 0);
    EXPECT_EQ(row.resultInfo().Notes.size(), 1u);
    EXPECT_TRUE(Shows(row, "icon-success.svg"));
    row.onTestStopped(1002);
    EXPECT_TRUE(row.startButton()->isEnabled());

    row.markSkipped();
    EXPECT_TRUE(Shows(row, "icon-skipped.svg"));
    EXPECT_EQ(row.stateIcon()->toolTip(), "Test skipped");
    EXPECT_EQ(row.resultInfo().Result, 0);
}

// The start button asks for its own test.
TEST(HardwareTestWidgetTest, StartButtonAsksForItsTest)
{
    HardwareTestWidget row("Memory", 9002, 9, "Automatic");
    QList<int> asked;
    QObject::connect(&row, &HardwareTestWidget::startTest, [&asked](int id) {
        asked << id;
    });
    row.startButton()->click();
    EXPECT_EQ(asked, QList<int> { 9002 });
}
