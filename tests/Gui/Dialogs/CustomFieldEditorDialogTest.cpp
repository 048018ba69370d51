/*
 * Checks how the custom field editor lays out its rows, numbers added fields, titles its groups
 * and writes back to the jobs. Small builders make the jobs, and helpers read the rows back as
 * grid cells or as indices, in the order the dialog lists them. The jobs are held by shared
 * pointer, so the save test sees the dialog's changes in its own job object. That test runs two
 * dialogs on one job, and the second relies on the first having left it unchanged.
 */
#include "Gui/Dialogs/CustomFieldEditorDialog.h"
#include "GuiDialogsTestSupport.h"

#include "Gui/Widgets/UserFieldEditorPrompt.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using Common::DataStructs::Job;
using Common::DataStructs::UserField;

namespace {

// The value is derived from the index, so index 1 gives "v1". The save test uses this to tell that
// a renamed field has kept its value.
UserField Field(int index, const std::string& name, bool shown = true)
{
    UserField field;
    field.Index = index;
    field.Name = name;
    field.Value = std::string("v").append(std::to_string(index));
    field.ShowInEditor = shown;
    return field;
}

std::shared_ptr<Job> MakeJob(int number, std::vector<UserField> fields, const std::string& name = {})
{
    auto job = std::make_shared<Job>();
    job->Number = number;
    job->Name = name;
    job->UserFields = std::move(fields);
    return job;
}

// Row and column start at -1, so a row that is not in the grid cannot pass for cell 0, 0. The
// spans are needed only to make the call.
std::pair<int, int> Cell(CustomFieldEditorDialog& dialog, int job, UserFieldEditorPrompt* row)
{
    int r = -1, c = -1, rs = 0, cs = 0;
    QGridLayout* grid = dialog.Grid(job);
    grid->getItemPosition(grid->indexOf(row), &r, &c, &rs, &cs);
    return { r, c };
}

// Follows the order of the dialog's row list, so a comparison checks the order of the rows as well
// as their places.
std::vector<std::pair<int, int>> Cells(CustomFieldEditorDialog& dialog, int job)
{
    std::vector<std::pair<int, int>> cells;
    for (UserFieldEditorPrompt* row : dialog.Rows(job)) {
        cells.push_back(Cell(dialog, job, row));
    }
    return cells;
}

std::vector<int> Indices(CustomFieldEditorDialog& dialog, int job)
{
    std::vector<int> indices;
    for (UserFieldEditorPrompt* row : dialog.Rows(job)) {
        indices.push_back(row->GetIndex());
    }
    return indices;
}

using GuiDialogsTestSupport::Button;
using GuiDialogsTestSupport::RunDialog;

using Cells_t = std::vector<std::pair<int, int>>;

class CustomFieldEditorDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1024, 768);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
};

} // namespace

TEST_F(CustomFieldEditorDialogTest, RowsFillTheGridRowByRowAndAddedRowsTakeTheSmallestFreeIndex)
{
    // With two columns, row number i counted from 0 sits at cell (i / 2, i % 2). The fifth row has
    // i = 4 and lands at (2, 0).
    CustomFieldEditorDialog dialog({ MakeJob(1, { Field(1, "a"), Field(2, "b"), Field(3, "c") }) }, 2, true, &window);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(Cells(dialog, 1), (Cells_t { { 0, 0 }, { 0, 1 }, { 1, 0 } }));
    dialog.AddField(1);
    dialog.AddField(1);
    EXPECT_EQ(Cells(dialog, 1), (Cells_t { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 }, { 2, 0 } }));
    EXPECT_EQ(Indices(dialog, 1), (std::vector<int> { 1, 2, 3, 4, 5 }));

    // Indices 2 and 3 are taken, so the added row gets 1. It still goes to the end of the list,
    // which is why back() is checked: rows are not sorted by index.
    CustomFieldEditorDialog gap({ MakeJob(1, { Field(2, "b"), Field(3, "c") }) }, 2, true, &window);
    gap.AddField(1);
    EXPECT_EQ(Indices(gap, 1).back(), 1);

    // A hidden field gets no row but keeps its index taken.
    CustomFieldEditorDialog hidden({ MakeJob(4, { Field(1, "secret", false) }) }, 1, true, &window);
    EXPECT_TRUE(hidden.Rows(4).isEmpty());
    hidden.AddField(4);
    EXPECT_EQ(Indices(hidden, 4), (std::vector<int> { 2 }));
    EXPECT_EQ(Cells(hidden, 4), (Cells_t { { 0, 0 } }));

    // Two groups: an added row joins its own group only.
    CustomFieldEditorDialog groups({ MakeJob(1, { Field(1, "a") }), MakeJob(2, { Field(1, "x"), Field(2, "y") }) }, 1,
                                   true, &window);
    groups.AddField(1);
    EXPECT_EQ(Cells(groups, 1), (Cells_t { { 0, 0 }, { 1, 0 } }));
    EXPECT_EQ(Cells(groups, 2), (Cells_t { { 0, 0 }, { 1, 0 } }));
    // No job has the number 9, so the call must change nothing and must not fall back to another
    // group.
    groups.AddField(9);
    EXPECT_EQ(groups.Rows(1).size(), 2);
}

TEST_F(CustomFieldEditorDialogTest, ColumnCounts)
{
    struct Case {
        int given;
        int columns;
        bool oneColumn;
    };
    // A count of -1 gives two columns and 0 gives one; positive counts are used as given.
    const Case cases[] = { { -1, 2, false }, { 1, 1, true }, { 0, 1, true }, { 3, 3, false } };
    for (const Case& c : cases) {
        CustomFieldEditorDialog dialog({ MakeJob(1, { Field(1, "a"), Field(2, "b") }) }, c.given, false, &window);
        EXPECT_EQ(dialog.Columns(), c.columns) << c.given;
        EXPECT_EQ(dialog.OneColumn(), c.oneColumn) << c.given;
        // The second of two fields shows the layout: it goes below the first when there is one
        // column, and beside it otherwise.
        EXPECT_EQ(Cells(dialog, 1).back(), c.columns == 1 ? std::make_pair(1, 0) : std::make_pair(0, 1)) << c.given;
    }
}

TEST_F(CustomFieldEditorDialogTest, GroupTitles)
{
    // Job number 0 gets the "Current" title instead of a number. A name is added in brackets, and
    // job 5, which has none, gets no brackets.
    CustomFieldEditorDialog dialog({ MakeJob(0, {}), MakeJob(3, {}, "Intake"), MakeJob(5, {}) }, 1, false, &window);
    QStringList titles;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        titles << label->text();
    }
    EXPECT_TRUE(titles.contains("Current Custom Fields"));
    EXPECT_TRUE(titles.contains("Job 3 Custom Fields [Intake]"));
    EXPECT_TRUE(titles.contains("Job 5 Custom Fields"));
}

TEST_F(CustomFieldEditorDialogTest, SaveWritesAndCancelOrCloseLeaveTheJobsAlone)
{
    // Used by both blocks below. The hidden field takes index 2 and has no row, so it shows
    // whether saving keeps fields the user cannot see.
    auto job = MakeJob(1, { Field(1, "Asset"), Field(2, "Hidden", false) });
    {
        CustomFieldEditorDialog dialog({ job }, 1, true, &window);
        EXPECT_EQ(RunDialog(dialog,
                            [&] {
                                dialog.AddField(1);
                                // The added row has no name: Cancel validates and stays open.
                                Button(dialog, "&Cancel")->click();
                                // Gives a pending close the chance to happen, so that the dialog
                                // being visible proves Cancel was refused.
                                QApplication::processEvents();
                                EXPECT_TRUE(dialog.isVisible());
                                // Escape closes without validating, although the nameless row is
                                // still there, and that row must not reach the job.
                                QTest::keyClick(&dialog, Qt::Key_Escape);
                            }),
                  QDialog::Rejected);
        EXPECT_EQ(job->UserFields.size(), 2u);
    }
    {
        CustomFieldEditorDialog dialog({ job }, 1, true, &window);
        EXPECT_EQ(RunDialog(dialog,
                            [&] {
                                // Gets index 3, because 1 is in use and 2 belongs to the hidden
                                // field.
                                dialog.AddField(1);
                                auto* added = dialog.Rows(1).back();
                                QTest::keyClicks(added->NameEditor(), "Bay");
                                QTest::keyClicks(added->ValueEditor(), "7");
                                // Renames an existing field in the same save, so both an edit and
                                // an addition are written by one click.
                                auto* first = dialog.Rows(1).front();
                                first->NameEditor()->setText("Asset tag");
                                Button(dialog, "&Save")->click();
                            }),
                  QDialog::Accepted);
    }
    // Stops here on a wrong size, since the checks below read the third element.
    ASSERT_EQ(job->UserFields.size(), 3u);
    EXPECT_EQ(job->UserFields[0].Name, "Asset tag");
    EXPECT_EQ(job->UserFields[0].Value, "v1");
    // The hidden field keeps its place between the edited and the added one.
    EXPECT_EQ(job->UserFields[1].Name, "Hidden");
    EXPECT_EQ(job->UserFields[2].Index, 3);
    EXPECT_EQ(job->UserFields[2].Name, "Bay");
    EXPECT_EQ(job->UserFields[2].Value, "7");
}
