#include "Gui/Dialogs/ListDialog.h"

#include "Gui/Dialogs/FileDialog.h"
#include "Gui/Dialogs/SleepDialog.h"
#include "Gui/Dialogs/UserFieldDialog.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "support/TestMachine.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

class ListDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1024, 768);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
};

// Answers the entry dialog that the next add opens with the text, or cancels it.
void AnswerEntry(const QString& text, bool accept, bool& seen)
{
    QTimer::singleShot(0, [=, &seen] {
        auto* entry = dynamic_cast<UserFieldDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(entry, nullptr);
        seen = true;
        entry->Edit()->setText(text);
        accept ? entry->accept() : entry->reject();
    });
}

struct ButtonStates {
    bool del, up, down;
    bool operator==(const ButtonStates&) const = default;
};

ButtonStates State(const ListDialog& dialog)
{
    return { dialog.DeleteButton()->isEnabled(), dialog.UpButton()->isEnabled(), dialog.DownButton()->isEnabled() };
}

} // namespace

TEST_F(ListDialogTest, KeysAndButtons)
{
    ListDialog dialog(&window);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(State(dialog), (ButtonStates { false, false, false }));
    // Minus and Delete on an empty list do nothing; plus and Insert ask for an entry.
    QTest::keyClick(&dialog, Qt::Key_Minus);
    QTest::keyClick(&dialog, Qt::Key_Delete);
    bool seen = false;
    AnswerEntry("10.0.0.1", true, seen);
    QTest::keyClick(&dialog, Qt::Key_Plus);
    EXPECT_TRUE(seen);
    seen = false;
    AnswerEntry("ignored", false, seen);
    QTest::keyClick(&dialog, Qt::Key_Insert);
    EXPECT_TRUE(seen);
    seen = false;
    AnswerEntry("", true, seen);
    QTest::keyClick(&dialog, Qt::Key_Insert);
    EXPECT_EQ(dialog.GetItems(), QStringList({ "10.0.0.1" }));

    dialog.List()->setCurrentRow(0);
    EXPECT_EQ(State(dialog), (ButtonStates { true, false, false }));
    dialog.SetItems({ "10.0.0.2" });
    EXPECT_EQ(dialog.List()->currentRow(), 0);
    EXPECT_EQ(State(dialog), (ButtonStates { true, true, true }));
    // Up on the first row changes nothing; Down swaps and keeps the moved item current.
    dialog.UpButton()->click();
    EXPECT_EQ(dialog.GetItems(), QStringList({ "10.0.0.1", "10.0.0.2" }));
    EXPECT_EQ(dialog.List()->currentRow(), 0);
    dialog.DownButton()->click();
    EXPECT_EQ(dialog.GetItems(), QStringList({ "10.0.0.2", "10.0.0.1" }));
    EXPECT_EQ(dialog.List()->currentRow(), 1);
    dialog.DownButton()->click();
    EXPECT_EQ(dialog.List()->currentRow(), 1);

    dialog.SetItems({ "a", "b", "c" });
    dialog.List()->setCurrentRow(2);
    QTest::keyClick(&dialog, Qt::Key_Minus);
    EXPECT_EQ(dialog.GetItems(), QStringList({ "10.0.0.2", "10.0.0.1", "b", "c" }));
    EXPECT_EQ(dialog.List()->currentRow(), 0);
    QTest::keyClick(&dialog, Qt::Key_Delete);
    EXPECT_EQ(dialog.GetItems(), QStringList({ "10.0.0.1", "b", "c" }));
}

TEST_F(ListDialogTest, SleepDialogStatesTheSecondsAndEscapeSkips)
{
    Options::Global().SetInt(Common::OptionNames::SleepSeconds, 10);
    SleepDialog dialog(Options::Global(), &window);
    QStringList texts;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("To remove possible locks and bounds on the target device(s)\n"
                               "this machine will now be put into sleep mode for 10 seconds."));
    EXPECT_TRUE(texts.contains("To continue without sleeping this machine press 'Skip'"));
    QTimer::singleShot(0, &dialog, [&] {
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    QTimer::singleShot(0, &dialog, [&] {
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == "&Continue") {
                button->click();
            }
        }
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

TEST_F(ListDialogTest, FileDialogAnswersWindowsPathsOfTheDriveFolders)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile("drives/E/reports/old.xml", "<report/>"));
    ASSERT_TRUE(machine.WriteFile("drives/C/Windows/win.ini", ""));
    FileDialog dialog("Select Report Directory", &window);
    dialog.SetFileMode(QFileDialog::Directory);
    dialog.SetOption(QFileDialog::ShowDirsOnly);
    QStringList sidebar;
    for (const QUrl& url : dialog.Inner()->sidebarUrls()) {
        sidebar << QDir(url.toLocalFile()).dirName();
    }
    EXPECT_EQ(sidebar, QStringList({ "C", "E" }));
    QTimer::singleShot(0, &dialog, [&] {
        dialog.Inner()->setDirectory(machine.Path("drives/E"));
        dialog.Inner()->selectFile(machine.Path("drives/E/reports"));
        QMetaObject::invokeMethod(dialog.Inner(), "accept");
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.SelectedFiles(), QStringList({ "E:\\reports" }));
}
