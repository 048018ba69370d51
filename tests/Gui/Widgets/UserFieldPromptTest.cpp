/*
 * Checks how UserFieldPrompt and UserFieldEditorPrompt build an editor from a UserField, read its
 * value back and validate it. Text fields get a line edit and single-choice fields a combo box,
 * while multi-select values travel as comma-separated text. Validate returns the verdict and also
 * updates the error label, the visibility of the error row and the editor's "error" property. The
 * stored word "unset" is treated as no value throughout.
 */
#include "Gui/Widgets/UserFieldPrompt.h"

#include "Gui/Widgets/MultiSelectComboBox.h"
#include "Gui/Widgets/UserFieldEditorPrompt.h"
#include "support/LogCapture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using Common::DataStructs::UserField;

namespace {

// Index 3 is a fixed value that a later test reads back. An empty pattern leaves the field without
// a format check.
UserField TextField(const std::string& value, bool required = false, const std::string& pattern = {})
{
    UserField field;
    field.Index = 3;
    field.Name = "Asset";
    field.Value = value;
    field.Required = required;
    field.ValidationPattern = pattern;
    return field;
}

// For a multi-select field the value is a comma-separated list of options, such as "North,East".
UserField ListField(const std::string& value, bool multi, bool required = false)
{
    UserField field;
    field.Name = "Site";
    field.IsTextField = false;
    field.IsMultiSelect = multi;
    field.Required = required;
    field.PromptOptions = { "North", "South", "East" };
    field.Value = value;
    return field;
}

} // namespace

TEST(UserFieldPromptTest, ValidationTable)
{
    struct Case {
        const char* what;
        // A factory lets each prompt be built inside the loop, after the log capture has started,
        // and lets a case return the derived editor prompt through the base pointer.
        std::function<std::unique_ptr<UserFieldPrompt>()> make;
        bool valid;
        QString error;
    };
    const Case cases[] = {
        { "required and empty",
          [] {
              return std::make_unique<UserFieldPrompt>(TextField("", true));
          },
          false, "This field is required and cannot be empty!" },
        { "unset reads empty",
          [] {
              return std::make_unique<UserFieldPrompt>(TextField("unset", true));
          },
          false, "This field is required and cannot be empty!" },
        { "pattern found inside",
          [] {
              // The pattern is searched for, not matched against the whole text: \d+ finds "12" in
              // "ab12". A field that must consist of digits needs the anchors used in the next
              // case.
              return std::make_unique<UserFieldPrompt>(TextField("ab12", false, "\\d+"));
          },
          true, "" },
        { "anchored pattern",
          [] {
              return std::make_unique<UserFieldPrompt>(TextField("ab12", false, "^\\d+$"));
          },
          false, "Input doesn't match given criteria!" },
        { "invalid pattern ignored",
          [] {
              // The expression does not compile, so it cannot reject anything. The log must name
              // the pattern but never the value the user entered.
              return std::make_unique<UserFieldPrompt>(TextField("secretvalue", false, "(["));
          },
          true, "" },
        { "multi-select nothing checked",
          [] {
              return std::make_unique<UserFieldPrompt>(ListField("unset", true, true));
          },
          false, "This field is required and cannot be empty!" },
        { "single choice given",
          [] {
              return std::make_unique<UserFieldPrompt>(ListField("South", false, true));
          },
          true, "" },
        { "single choice empty",
          [] {
              return std::make_unique<UserFieldPrompt>(ListField("", false, true));
          },
          false, "This field is required and cannot be empty!" },
        { "editor row without name",
          [] {
              UserField field = TextField("value");
              field.Name.clear();
              return std::make_unique<UserFieldEditorPrompt>(field, true);
          },
          false, "This field must have a name!" },
        { "editor row valid",
          [] {
              return std::make_unique<UserFieldEditorPrompt>(TextField("value"), false);
          },
          true, "" },
    };
    for (const Case& c : cases) {
        LogCapture log;
        std::unique_ptr<UserFieldPrompt> prompt = c.make();
        // A child of a hidden widget always reports itself as not visible, so the check of the
        // error row only means something once the prompt is shown.
        prompt->show();
        EXPECT_EQ(prompt->Validate(), c.valid) << c.what;
        EXPECT_EQ(prompt->ErrorLabel()->text(), c.error) << c.what;
        EXPECT_EQ(prompt->ErrorRow()->isVisible(), !c.valid) << c.what;
        if (std::string(c.what) == "invalid pattern ignored") {
            EXPECT_TRUE(log.Contains("Ignoring invalid user field regex pattern: (["));
            EXPECT_EQ(log.Count("secretvalue"), 0);
        }
    }
}

TEST(UserFieldPromptTest, AFixedErrorClearsOnTheNextValidation)
{
    UserFieldPrompt prompt(TextField("", true));
    prompt.show();
    EXPECT_FALSE(prompt.Validate());
    EXPECT_TRUE(prompt.ValueEditor()->property("error").toBool());
    // Typing alone is not expected to clear the error. The next call to Validate does that.
    QTest::keyClicks(prompt.ValueEditor(), "A-17");
    EXPECT_TRUE(prompt.Validate());
    EXPECT_FALSE(prompt.ErrorRow()->isVisible());
    EXPECT_FALSE(prompt.ValueEditor()->property("error").toBool());
    EXPECT_EQ(prompt.GetValue(), "A-17");
    EXPECT_EQ(prompt.GetIndex(), 3);
    // The prompt's field keeps the value it was created with. What the user typed is available
    // only from GetValue.
    EXPECT_EQ(prompt.GetUserField().Value, "");
}

TEST(UserFieldPromptTest, EditorsStartFromValueOrDefault)
{
    UserField single = ListField("unset", false);
    // "unset" counts as no value, so the default is chosen. With neither, as in the next prompt,
    // nothing is preselected.
    single.DefaultValue = "East";
    UserFieldPrompt withDefault(single);
    EXPECT_EQ(withDefault.GetValue(), "East");

    UserFieldPrompt placeholder(ListField("", false));
    auto* box = qobject_cast<QComboBox*>(placeholder.ValueEditor());
    ASSERT_NE(box, nullptr);
    // Index -1 makes the combo box show its placeholder. Index 0 would silently answer "North" for
    // the user.
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(box->placeholderText(), "-- No Selection --");

    UserField empty = ListField("", false);
    empty.PromptOptions.clear();
    UserFieldPrompt noChoices(empty);
    EXPECT_EQ(qobject_cast<QComboBox*>(noChoices.ValueEditor())->count(), 0);

    UserFieldPrompt multi(ListField("North,East", true));
    EXPECT_EQ(multi.GetValue(), "North,East");

    UserField text = TextField("unset");
    text.MaxLength = 12;
    text.PatternHint = "Letters";
    UserFieldPrompt limited(text);
    auto* edit = qobject_cast<QLineEdit*>(limited.ValueEditor());
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(edit->maxLength(), 12);
    // The tooltip joins the pattern hint with the length limit.
    EXPECT_EQ(edit->toolTip(), "Letters (12 characters maximum)");
}

TEST(UserFieldPromptTest, LockedEditorRowIsDisabled)
{
    UserField field = ListField("South", false);
    field.Locked = true;
    UserFieldEditorPrompt row(field, true);
    EXPECT_FALSE(row.NameEditor()->isEnabled());
    EXPECT_FALSE(row.ValueEditor()->isEnabled());
    EXPECT_EQ(row.NameEditor()->toolTip(), "This field is currently locked and cannot be edited!");
    // Locking only disables the editors. The value and the name must still be readable, or saving
    // would lose them.
    EXPECT_EQ(row.GetValue(), "South");
    EXPECT_EQ(row.GetName(), "Site");
}
