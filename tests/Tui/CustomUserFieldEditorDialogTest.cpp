// The custom field editor on a memory screen: sizes, the grid's next cell, added fields,
// locked fields, and what OK and Cancel write into the shared jobs.
#include "Tui/Commands.h"
#include "Tui/CustomUserFieldEditorDialog.h"
#include "Tui/LineEdit.h"
#include "Tui/ViewState.h"
#include "TuiTestProgram.h"

#include <gtest/gtest.h>

using namespace Tui;
using namespace Tui::Tk;
using Common::DataStructs::Job;
using Common::DataStructs::UserField;

namespace {

// Sets the index, name and value and leaves the other members at their defaults; tests that need a
// locked or hidden field change that member afterwards.
UserField Field(int index, const std::string& name, const std::string& value = {})
{
    UserField f;
    f.Index = index;
    f.Name = name;
    f.Value = value;
    return f;
}

// The job comes back as a shared pointer, so the test and the dialog hold the same object and a
// write by the dialog can be read through the test's own pointer.
std::shared_ptr<Job> MakeJob(int number, std::vector<UserField> fields)
{
    auto job = std::make_shared<Job>();
    job->Number = number;
    job->UserFields = std::move(fields);
    return job;
}

// Five does not divide evenly by two or three, so the last grid row stays partly filled and the
// next free cell has to be found inside it.
std::shared_ptr<Job> FiveFields()
{
    return MakeJob(1, { Field(1, "A"), Field(2, "B"), Field(3, "C"), Field(4, "D"), Field(5, "E") });
}

class CustomUserFieldEditorDialogTest : public ::testing::Test {
protected:
    // Queues the events before the dialog opens, then runs it modally and returns the command that
    // ended it. The list has to finish with a closing command such as cmCancel or cmOK.
    std::uint16_t Run(CustomUserFieldEditorDialog& dialog, std::vector<Event> events)
    {
        for (const Event& e : events)
            screen.PushEvent(e);
        return program.deskTop->execView(&dialog);
    }
    // Declared before program, which is constructed with a reference to it; members are destroyed
    // in reverse order, so the program goes first.
    MemoryScreen screen { 132, 43 };
    TuiTest::RecordingProgram program { screen };
};

TEST_F(CustomUserFieldEditorDialogTest, SizesColumnsAndTheNextCell)
{
    struct Case {
        int columns;
        int clamped;
        int height;
        CustomUserFieldEditorDialog::Cell next;
    };
    // Rows and columns count from zero. Five fields in two columns give 5 / 2 = 2 and 5 % 2 = 1,
    // so the next cell is row 2, column 1; in three columns it is row 1, column 2. Both 8 and -1
    // fall outside the range and end up as three columns.
    const Case cases[] = {
        { 2, 2, 19, { 2, 1 } },
        { 1, 1, 20, { 5, 0 } },
        { 8, 3, 16, { 1, 2 } },
        { -1, 3, 16, { 1, 2 } },
    };
    for (const Case& c : cases) {
        CustomUserFieldEditorDialog dialog({ FiveFields() }, c.columns, false);
        EXPECT_EQ(dialog.title, "Edit Custom User Fields");
        EXPECT_EQ(dialog.Columns(), c.clamped) << c.columns;
        EXPECT_EQ(dialog.size, (Point { 112, c.height })) << c.columns;
        EXPECT_EQ(dialog.NextFreeCell(1).row, c.next.row) << c.columns;
        EXPECT_EQ(dialog.NextFreeCell(1).column, c.next.column) << c.columns;
    }
    // Fields hidden from the editor count for the height but get no cell.
    auto job = FiveFields();
    job->UserFields[4].ShowInEditor = false;
    // Four visible fields fill two rows of two, so the next cell is row 2, column 0, while the
    // height stays at the 19 that five fields need.
    CustomUserFieldEditorDialog hidden({ job }, 2, false);
    EXPECT_EQ(hidden.size.y, 19);
    EXPECT_EQ(hidden.Entries().at(1).size(), 4u);
    EXPECT_EQ(hidden.NextFreeCell(1).row, 2);
    EXPECT_EQ(hidden.NextFreeCell(1).column, 0);
}

TEST_F(CustomUserFieldEditorDialogTest, OkWritesBackAndCancelWritesNothing)
{
    // The stored text "unset" stands for no value: the dialog shows an empty line for it, and OK
    // later stores that empty text in the job.
    UserField unset = Field(2, "Site", "unset");
    UserField locked = Field(3, "Tag", "T-1");
    locked.Locked = true;
    auto job = MakeJob(1, { Field(1, "Owner", "Ann"), unset, locked });

    {
        CustomUserFieldEditorDialog dialog({ job }, 1, true);
        const auto& entries = dialog.Entries().at(1);
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[1].value->Text(), "");
        // The locked field's lines take no keys.
        EXPECT_FALSE(IsViewEnabled(entries[2].name));
        EXPECT_FALSE(IsViewEnabled(entries[2].value));
        // SetText changes the dialog's line alone. The job still says "Ann" after Cancel because
        // values are copied back on OK.
        entries[0].value->SetText("Bob");
        entries[2].value->SetText("changed");
        // Add New of job 1 (command 141): index 4, then Cancel: nothing written.
        EXPECT_EQ(
            Run(dialog, { Event::Message(evCommand, cmAddCustomFieldBase + 1), Event::Message(evCommand, cmCancel) }),
            cmCancel);
        // The added line exists in the dialog at once, but the job keeps its three fields until
        // OK.
        EXPECT_EQ(dialog.Entries().at(1).size(), 4u);
        EXPECT_EQ(job->UserFields.size(), 3u);
        EXPECT_EQ(job->UserFields[0].Value, "Ann");
    }

    // A second dialog on the same job starts from the untouched values, which also shows that the
    // cancelled one left nothing behind.
    CustomUserFieldEditorDialog dialog({ job }, 1, true);
    const int before = dialog.size.y;
    dialog.Entries().at(1)[0].value->SetText("Bob");
    dialog.Entries().at(1)[1].name->SetText("Room");
    dialog.Entries().at(1)[2].value->SetText("changed");
    // Just the add command is queued here. OK follows from the callback once the new line is
    // filled in; queued together with the add, it would close the dialog before a name and value
    // could be entered.
    screen.PushEvent(Event::Message(evCommand, cmAddCustomFieldBase + 1));
    screen.onStarved = [&] {
        screen.onStarved = nullptr;
        // The added line grows the single-column form by 2 lines.
        EXPECT_EQ(dialog.size.y, before + 2);
        ASSERT_EQ(dialog.Entries().at(1).size(), 4u);
        const auto& added = dialog.Entries().at(1)[3];
        // Indices 1 to 3 are taken by the job's own fields, so the lowest free one is 4.
        EXPECT_EQ(added.index, 4);
        added.name->SetText("Asset");
        added.value->SetText("42");
        screen.PushEvent(Event::Message(evCommand, cmOK));
    };
    EXPECT_EQ(program.deskTop->execView(&dialog), cmOK);
    ASSERT_EQ(job->UserFields.size(), 4u);
    EXPECT_EQ(job->UserFields[0].Value, "Bob");
    EXPECT_EQ(job->UserFields[1].Name, "Room");
    EXPECT_EQ(job->UserFields[1].Value, "");
    // Locked: written back unchanged.
    EXPECT_EQ(job->UserFields[2].Value, "T-1");
    // The dialog supplies the remaining members of a new field itself: a text field, shown in the
    // editor, at most 60 characters long.
    const UserField& added = job->UserFields[3];
    EXPECT_EQ(added.Index, 4);
    EXPECT_EQ(added.Name, "Asset");
    EXPECT_EQ(added.Value, "42");
    EXPECT_TRUE(added.IsTextField);
    EXPECT_TRUE(added.ShowInEditor);
    EXPECT_EQ(added.MaxLength, 60);
}

TEST_F(CustomUserFieldEditorDialogTest, AddedIndicesAndAddCommands)
{
    // Indices 2 and 3 in use: the first added field is 1, the next 4.
    auto job = MakeJob(1, { Field(2, "B"), Field(3, "C") });
    // Entries are looked up by job number, not by position in this list, hence at(0) and at(25)
    // below. The jobs are deliberately out of order, and job 25 starts with no fields.
    CustomUserFieldEditorDialog dialog({ job, MakeJob(0, { Field(1, "Z") }), MakeJob(25, {}) }, 2, true);
    dialog.AddField(1);
    dialog.AddField(1);
    ASSERT_EQ(dialog.Entries().at(1).size(), 4u);
    EXPECT_EQ(dialog.Entries().at(1)[2].index, 1);
    EXPECT_EQ(dialog.Entries().at(1)[3].index, 4);
    // Job 0's button sends 140; job 25's sends 165, which is ignored; 124 itself adds to job 0.
    EXPECT_EQ(Run(dialog,
                  { Event::Message(evCommand, cmAddCustomFieldBase), Event::Message(evCommand, 165),
                    Event::Message(evCommand, cmAddCustomField), Event::Message(evCommand, cmOK) }),
              cmOK);
    // Job 0 had one field and gained one from its own button's command and one from the plain add
    // command, which makes three.
    EXPECT_EQ(dialog.Entries().at(0).size(), 3u);
    EXPECT_EQ(dialog.Entries().at(25).size(), 0u);
    // Both fields added to job 1 are written on OK although nothing was typed into them.
    EXPECT_EQ(job->UserFields.size(), 4u);
    // Each job keeps its own next cell: job 1's two added fields filled its second row.
    EXPECT_EQ(dialog.NextFreeCell(1).row, 2);
    EXPECT_EQ(dialog.NextFreeCell(1).column, 0);
    EXPECT_EQ(dialog.NextFreeCell(0).row, 1);
    EXPECT_EQ(dialog.NextFreeCell(0).column, 1);
}

} // namespace
