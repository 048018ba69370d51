/*
 * Drives two input dialogs with synthetic clicks and key presses, then checks their labels, their
 * results and the values they store. Most tests fill a shared record, hand it to a dialog parented
 * to the fixture window and run that dialog through RunDialog. The result is compared with a
 * QDialog code, or with -1 where the dialog must refuse to close. Because the record is shared,
 * the tests read the stored values straight from it after each run.
 */
#include "Gui/Dialogs/CondensedUserInputDialog.h"
#include "GuiDialogsTestSupport.h"

#include "Gui/Dialogs/UserFieldDialog.h"
#include "Gui/Widgets/UserFieldPrompt.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using Common::DataStructs::CondensedInput;
using Common::DataStructs::UserField;

namespace {

UserField InputField(int index, const std::string& name, const std::string& value, bool required = false)
{
    UserField field;
    field.Index = index;
    field.Name = name;
    field.Value = value;
    field.Required = required;
    return field;
}

using GuiDialogsTestSupport::Button;
using GuiDialogsTestSupport::RunDialog;

// The search goes through the whole child tree by ownership, not by visibility, so texts of hidden
// labels are returned too. Empty labels are left out.
QStringList LabelTexts(QWidget& dialog)
{
    QStringList texts;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts << label->text();
        }
    }
    return texts;
}

class CondensedUserInputDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1024, 768);
        window.show();
        // A fatal failure in SetUp makes gtest skip the test body, so no dialog is run over a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Parent of the dialogs. They are locals of the test body and are destroyed before this
    // member, so the parent never deletes them a second time.
    QWidget window;
};

} // namespace

TEST_F(CondensedUserInputDialogTest, TitleByJobNumberAndCaption)
{
    auto record = std::make_shared<CondensedInput>();
    record->Title = "Demo SATA SSD 256 S/N 42";
    // Without a job number the heading is the general one, and the record's title appears in
    // brackets.
    CondensedUserInputDialog unbound(record, &window);
    EXPECT_TRUE(LabelTexts(unbound).contains("Enter Custom Field Information"));
    EXPECT_TRUE(LabelTexts(unbound).contains("[Demo SATA SSD 256 S/N 42]"));

    auto bare = std::make_shared<CondensedInput>();
    CondensedUserInputDialog zero(bare, &window, 0);
    // Zero counts as a real job number here, not as "no job". The record has no title, so no
    // bracketed label may appear, not even an empty "[]".
    EXPECT_TRUE(LabelTexts(zero).contains("Enter Information For Job 0"));
    for (const QString& text : LabelTexts(zero)) {
        EXPECT_FALSE(text.startsWith('[')) << text.toStdString();
    }
    // No fields: OK and Escape close at once.
    EXPECT_EQ(RunDialog(zero,
                        [&] {
                            Button(zero, "&OK")->click();
                        }),
              QDialog::Accepted);
    CondensedUserInputDialog again(bare, &window, 3);
    EXPECT_EQ(RunDialog(again,
                        [&] {
                            QTest::keyClick(&again, Qt::Key_Escape);
                        }),
              QDialog::Rejected);
}

TEST_F(CondensedUserInputDialogTest, OkAndEscapeStoreEveryRowAndCloseOnlyWhenValid)
{
    auto record = std::make_shared<CondensedInput>();
    // The editor for the value "unset" comes up empty, so the required first row starts out
    // unfilled. The last two fields share Index 2 to show how duplicates are stored.
    record->UserFields
        = { InputField(1, "Asset", "unset", true), InputField(2, "Owner", "Ann"), InputField(2, "Shadow", "old") };
    CondensedUserInputDialog dialog(record, &window);
    ASSERT_EQ(dialog.Rows().size(), 3);

    // The required row is empty: OK stays open but the record already holds every value.
    EXPECT_EQ(RunDialog(dialog,
                        [&] {
                            EXPECT_EQ(QApplication::focusWidget(), dialog.Rows()[0]->ValueEditor());
                            // Whatever this key makes of "Ann" is lost when the rows are stored,
                            // because the Shadow row writes "old" to the same field afterwards.
                            QTest::keyClicks(dialog.Rows()[1]->ValueEditor(), "e");
                            Button(dialog, "&OK")->click();
                        }),
              -1);
    EXPECT_EQ(record->UserFields[0].Value, "");
    // Two rows with Index 2 both write the first field; the later row wins.
    EXPECT_EQ(record->UserFields[1].Value, "old");
    EXPECT_EQ(record->UserFields[2].Value, "old");

    // A second dialog on the same record starts from what the refused OK stored, so Asset is empty
    // again and the first Escape is refused as well.
    CondensedUserInputDialog escape(record, &window);
    EXPECT_EQ(RunDialog(escape,
                        [&] {
                            QTest::keyClick(&escape, Qt::Key_Escape);
                            // Lets any pending close take effect before the visibility check,
                            // which could otherwise pass too early.
                            QApplication::processEvents();
                            EXPECT_TRUE(escape.isVisible());
                            QTest::keyClicks(escape.Rows()[0]->ValueEditor(), "A-17");
                            QTest::keyClick(&escape, Qt::Key_Escape);
                        }),
              QDialog::Rejected);
    EXPECT_EQ(record->UserFields[0].Value, "A-17");
}

TEST_F(CondensedUserInputDialogTest, ARequiredListWithoutChoicesDoesNotHoldTheWorker)
{
    // Must exist before the dialog is built, since the message is counted right after construction
    // and before the dialog runs.
    LogCapture log;
    auto record = std::make_shared<CondensedInput>();
    UserField list = InputField(4, "Rack", "", true);
    // Turns the field into a list and adds no choices, so the user could never fill it although it
    // is required. The flag has to be set before the field is copied into the record below.
    list.IsTextField = false;
    record->UserFields = { list, InputField(5, "Asset", "A-1", true) };
    CondensedUserInputDialog dialog(record, &window);
    EXPECT_EQ(log.Count("Required custom field Rack offers no choices"), 1);
    EXPECT_EQ(RunDialog(dialog,
                        [&] {
                            Button(dialog, "&OK")->click();
                        }),
              QDialog::Accepted);
    EXPECT_EQ(record->UserFields[0].Value, "");
    EXPECT_EQ(record->UserFields[1].Value, "A-1");
}

TEST_F(CondensedUserInputDialogTest, UserFieldDialogLimitsAndPattern)
{
    UserFieldDialog dialog(&window);
    dialog.SetFieldName("PSID");
    EXPECT_TRUE(LabelTexts(dialog).contains("Enter PSID"));
    dialog.SetDescription("");
    EXPECT_TRUE(dialog.Description()->isHidden());
    dialog.SetDescription("On the drive's label");
    EXPECT_FALSE(dialog.Description()->isHidden());

    // Zero means no limit: the editor goes back to 32767, the QLineEdit default, and the hint
    // label is hidden.
    dialog.SetMaxLength(0);
    EXPECT_EQ(dialog.Edit()->maxLength(), 32767);
    EXPECT_TRUE(dialog.MaxLengthLabel()->isHidden());
    dialog.SetMaxLength(32);
    EXPECT_EQ(dialog.Edit()->maxLength(), 32);
    EXPECT_EQ(dialog.MaxLengthLabel()->text(), "(32 characters maximum)");

    // An empty pattern removes the validator. A validator built from it would accept nothing but
    // empty text.
    dialog.SetValidationPattern("");
    EXPECT_EQ(dialog.Edit()->validator(), nullptr);
    dialog.SetValidationPattern("[a-zA-Z0-9]*");
    EXPECT_EQ(RunDialog(dialog,
                        [&] {
                            // The keys arrive one by one and the validator drops each bad one
                            // without stopping the rest: "-", the space, "_" and "%" vanish, which
                            // leaves "Ab19z".
                            QTest::keyClicks(dialog.Edit(), "Ab-1 _9%z");
                            Button(dialog, "&OK")->click();
                        }),
              QDialog::Accepted);
    EXPECT_EQ(dialog.GetValue(), "Ab19z");
}
