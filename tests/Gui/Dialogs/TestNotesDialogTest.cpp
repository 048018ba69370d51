/*
 * Checks the dialog that shows one test's result and takes the operator's comment of up to 255
 * characters. Dialogs are built from hand-made results, and the text box is driven with real key
 * presses and the clipboard, so the limit is tested along the same path a user takes. After each
 * step the box, the counter and the counter's "error" property must agree.
 */
#include "Gui/Dialogs/TestNotesDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using Common::DataStructs::TestNote;
using Common::DataStructs::TestResultInfo;

namespace {

TestResultInfo Result(int code, std::vector<TestNote> notes = {})
{
    TestResultInfo result;
    result.Result = code;
    result.Notes = std::move(notes);
    return result;
}

// Compares the whole text and searches nested children too, so a label with extra words does not
// match.
bool HasLabel(QWidget& dialog, const QString& text)
{
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == text) {
            return true;
        }
    }
    return false;
}

class TestNotesDialogTest : public ::testing::Test {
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

TEST_F(TestNotesDialogTest, ResultTextsAndPlaceholder)
{
    // Code 7 has no text of its own and falls back to the one for code 3.
    const std::pair<int, const char*> cases[]
        = { { 0, "Pass" },          { 1, "Failed" },        { 2, "Skipped" },
            { 3, "Not Performed" }, { 4, "Not Supported" }, { 7, "Not Performed" } };
    for (const auto& [code, text] : cases) {
        TestNotesDialog dialog("Keyboard", Result(code), &window);
        EXPECT_TRUE(HasLabel(dialog, QString("Result: %1").arg(text))) << code;
        EXPECT_TRUE(HasLabel(dialog, "Keyboard Test")) << code;
        EXPECT_TRUE(dialog.CommentBox()->placeholderText().isEmpty());
    }
    // Of the two notes just the one named "Hint" becomes the placeholder.
    TestNotesDialog noted("Speaker", Result(0, { { "Hint", "Both channels heard" }, { "Other", "not shown" } }),
                          &window);
    EXPECT_EQ(noted.CommentBox()->placeholderText(), "Both channels heard");
}

TEST_F(TestNotesDialogTest, CounterAndTheCutAtTheLimit)
{
    TestNotesDialog dialog("Keyboard", Result(0), &window);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTextEdit* box = dialog.CommentBox();
    EXPECT_EQ(dialog.Counter()->text(), "255 characters left");

    box->setPlainText(QString(254, 'a'));
    EXPECT_EQ(dialog.Counter()->text(), "1 characters left");
    EXPECT_FALSE(dialog.Counter()->property("error").toBool());
    // setPlainText leaves the cursor at the start, so it is moved before typing at the end.
    box->moveCursor(QTextCursor::End);
    QTest::keyClicks(box, "b");
    EXPECT_EQ(dialog.Counter()->text(), "0 characters left");
    // The error mark is already set at exactly 255 characters, when nothing is left, and not first
    // on an overrun.
    EXPECT_TRUE(dialog.Counter()->property("error").toBool());
    // Typing at the end of a full text drops the character.
    QTest::keyClicks(box, "c");
    EXPECT_EQ(box->toPlainText(), QString(254, 'a') + "b");
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(dialog.Counter()->text(), "1 characters left");
    // The property must be gone altogether, not merely false, hence isValid() here.
    EXPECT_FALSE(dialog.Counter()->property("error").isValid());

    // A pasted text of 300 keeps its first 255 with the cursor at the end; typing in the
    // middle of a full text keeps the new letter and drops the last one.
    box->clear();
    QApplication::clipboard()->setText(QString(150, 'x') + QString(150, 'y'));
    box->paste();
    EXPECT_EQ(box->toPlainText(), QString(150, 'x') + QString(105, 'y'));
    EXPECT_EQ(box->textCursor().position(), 255);
    QTextCursor middle = box->textCursor();
    middle.setPosition(10);
    box->setTextCursor(middle);
    QTest::keyClicks(box, "M");
    // Inserting at 10 makes 256 characters; the last "y" is cut, so 105 of them become 104. The
    // cursor ends at 255, not at 11 behind the new letter.
    EXPECT_EQ(box->toPlainText(), QString(10, 'x') + "M" + QString(140, 'x') + QString(104, 'y'));
    EXPECT_EQ(box->textCursor().position(), 255);
    EXPECT_EQ(dialog.GetComments().size(), 255);
}
