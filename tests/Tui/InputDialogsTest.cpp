// The one-line input dialog and the user-field form, answered on a memory screen.
#include "Tui/ComboBox.h"
#include "Tui/CondensedUserInputDialog.h"
#include "Tui/LineEdit.h"
#include "Tui/UserInputDialog.h"
#include "TuiTestProgram.h"

#include <gtest/gtest.h>

using namespace Tui;
using namespace Tui::Tk;
using Common::DataStructs::CondensedInput;
using Common::DataStructs::UserField;

namespace {

using TuiTest::ScreenContains;

// IsTextField is not set here and keeps its default; Choice is the helper that turns it off. With
// the default empty pattern the typed text is not checked against anything.
UserField Text(int index, const std::string& name, int maxLength = 20, bool required = false,
               const std::string& pattern = {})
{
    UserField f;
    f.Index = index;
    f.Name = name;
    f.MaxLength = maxLength;
    f.Required = required;
    f.ValidationPattern = pattern;
    return f;
}

// The options are numbered from 0, so a field with 3 of them offers "Option 0" to "Option 2", and
// a default has to name one of these to be matched.
UserField Choice(int index, const std::string& name, int options, const std::string& defaultValue = {})
{
    UserField f;
    f.Index = index;
    f.Name = name;
    f.IsTextField = false;
    for (int i = 0; i < options; ++i)
        f.PromptOptions.push_back("Option " + std::to_string(i));
    f.DefaultValue = defaultValue;
    return f;
}

// The dialog writes its answers into this same object on OK, so a test keeps the pointer and reads
// UserFields after the dialog has closed.
std::shared_ptr<CondensedInput> Input(std::vector<UserField> fields)
{
    auto input = std::make_shared<CondensedInput>();
    input->UserFields = std::move(fields);
    return input;
}

class InputDialogsTest : public ::testing::Test {
protected:
    // Declared before program, which is constructed from it: members are built in this order and
    // destroyed in reverse.
    MemoryScreen screen { 132, 43 };
    TuiTest::RecordingProgram program { screen };
};

TEST_F(InputDialogsTest, OneLineDialog)
{
    UserInputDialog dialog("Enter PSID for device: X", 32);
    EXPECT_EQ(dialog.size, (Point { 65, 6 }));
    EXPECT_EQ(dialog.title, "User Input Request");
    // The input is queued before the loop starts and handled in this order. Esc and cmCancel come
    // ahead of cmOK, so a result of cmOK means that the dialog let both of them pass.
    screen.PushText("ab-1");
    screen.PushKey(kbEsc);
    screen.PushKey(kbEnter);
    screen.PushEvent(Event::Message(evCommand, cmCancel));
    screen.PushEvent(Event::Message(evCommand, cmOK));
    EXPECT_EQ(program.deskTop->execView(&dialog), cmOK);
    // Without the letters-and-digits rule the dash is taken.
    EXPECT_EQ(dialog.Text(), "ab-1");
}

TEST_F(InputDialogsTest, FormSizesAndMarks)
{
    struct Case {
        const char* what;
        std::vector<UserField> fields;
        Point size;
    };
    // A field 200 long would need more than the 132 columns of the fixture's screen, so the width
    // stops at 132 while the height stays at the 7 rows of a single text field.
    const Case cases[] = {
        { "a text field named with 9 characters, 60 long", { Text(1, "Asset Tag", 60) }, { 83, 7 } },
        { "a drop-down of 7 options", { Choice(1, "Location", 7) }, { 58, 12 } },
        { "a drop-down of 2 and a short text field", { Choice(1, "L", 2), Text(2, "T", 10) }, { 58, 12 } },
        { "wider than the screen: cut to it", { Text(1, "Long", 200) }, { 132, 7 } },
    };
    for (const Case& c : cases) {
        // The dialog is not executed here: its size and title are settled by the constructor.
        CondensedUserInputDialog dialog(Input(c.fields));
        EXPECT_EQ(dialog.size, c.size) << c.what;
        EXPECT_EQ(dialog.title, "Update User Fields");
    }
    CondensedUserInputDialog dialog(Input({ Choice(1, "Location", 7), Text(2, "Owner", 10, true), Text(3, "Note") }));
    // Runs when the queue is empty, by which time the dialog has been drawn. No command is queued,
    // so the endModal call below is what lets execView return.
    screen.onStarved = [&] {
        EXPECT_TRUE(ScreenContains(screen, "Location *"));
        EXPECT_TRUE(ScreenContains(screen, "Owner *"));
        EXPECT_FALSE(ScreenContains(screen, "Note *"));
        EXPECT_TRUE(ScreenContains(screen, "* Denotes required fields"));
        screen.onStarved = nullptr;
        dialog.endModal(cmOK);
    };
    program.deskTop->execView(&dialog);
}

TEST_F(InputDialogsTest, ValuesAreCheckedAndWrittenBack)
{
    struct Case {
        const char* what;
        std::vector<UserField> fields;
        std::vector<std::string> typed; // per text field, in order
        std::string error;              // after the first OK; empty when it closed
        // One entry for each user field, drop-downs included, whereas typed counts text fields
        // alone.
        std::vector<std::string> values;
    };
    // Patterns are searched for, not matched against the whole text: "\d+" finds the 12 in ab12
    // and accepts it, while "^\d+$" refuses it because of the letters. A refused text is not
    // written, so the value stays empty. In the last case both fields have index 4; "first" goes
    // to the first of them and "second" is written nowhere.
    const Case cases[] = {
        { "a required text field left empty",
          { Text(1, "Owner", 20, true) },
          { "" },
          "All required fields need values",
          { "" } },
        { "a drop-down with nothing chosen is accepted", { Choice(1, "Location", 3) }, {}, "", { "" } },
        { "a drop-down's default, matched without case",
          { Choice(1, "Location", 3, "OPTION 2") },
          {},
          "",
          { "Option 2" } },
        { "an anchored pattern refuses ab12",
          { Text(1, "Id", 20, false, "^\\d+$") },
          { "ab12" },
          "Input doesn't match given criteria!",
          { "" } },
        { "an unanchored pattern takes ab12", { Text(1, "Id", 20, false, "\\d+") }, { "ab12" }, "", { "ab12" } },
        { "an invalid pattern takes anything", { Text(1, "Id", 20, false, "([") }, { "x" }, "", { "x" } },
        { "two fields of one index: the first is written",
          { Text(4, "A"), Text(4, "B") },
          { "first", "second" },
          "",
          { "first", "" } },
    };
    for (const Case& c : cases) {
        auto input = Input(c.fields);
        CondensedUserInputDialog dialog(input);
        // The text fields' lines get the typed values, then OK once.
        std::vector<LineEdit*> lines;
        // Labels, drop-downs and buttons are children too; the cast picks out the line edits,
        // which stand in the order of their fields.
        for (View* v : dialog.Children())
            if (auto* line = dynamic_cast<LineEdit*>(v))
                lines.push_back(line);
        for (std::size_t i = 0; i < lines.size() && i < c.typed.size(); ++i)
            lines[i]->SetText(c.typed[i]);
        screen.PushEvent(Event::Message(evCommand, cmOK));
        // Stays true when the first OK ends the dialog; the starved handler clears it, since it
        // runs only if the loop is still waiting for input after that OK.
        bool closed = true;
        // Works in two stages for a refused input. The first call checks the error and queues a
        // command, then installs a second handler that finds the error cleared and ends the dialog
        // from outside, without another check of the values.
        screen.onStarved = [&] {
            closed = false;
            EXPECT_EQ(dialog.ErrorText().toStdString(), c.error) << c.what;
            // Any command clears the line; the dialog stays.
            screen.PushEvent(Event::Message(evCommand, 107));
            screen.onStarved = [&] {
                EXPECT_TRUE(dialog.ErrorText().isEmpty()) << c.what;
                screen.onStarved = nullptr;
                dialog.endModal(cmOK);
            };
        };
        program.deskTop->execView(&dialog);
        EXPECT_EQ(closed, c.error.empty()) << c.what;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(input->UserFields[i].Value, c.values[i]) << c.what << " field " << i;
    }
}

TEST_F(InputDialogsTest, UnsetStartsEmptyAndOnlyOkEnds)
{
    // The stored text "unset" counts as no value: the line starts empty and OK writes back an
    // empty string. Any other stored text, such as "Lab 3", is offered and comes back unchanged.
    UserField f = Text(1, "Owner");
    f.Value = "unset";
    UserField g = Text(2, "Site");
    g.Value = "Lab 3";
    auto input = Input({ f, g });
    CondensedUserInputDialog dialog(input);
    for (const Event& e : { Event::Key(kbEsc), Event::Key(kbEnter), Event::Message(evCommand, cmCancel) })
        screen.PushEvent(e);
    screen.PushEvent(Event::Message(evCommand, cmOK));
    EXPECT_EQ(program.deskTop->execView(&dialog), cmOK);
    EXPECT_EQ(input->UserFields[0].Value, "");
    EXPECT_EQ(input->UserFields[1].Value, "Lab 3");
}

} // namespace
