#include "Gui/Dialogs/MessageDialog.h"

#include "Gui/Widgets/IconButton.h"
#include "Gui/Widgets/RichTextField.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the dialog; once it shows, the action plays the user's part.
int RunMessageDialog(MessageDialog& dialog, const std::function<void()>& action)
{
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        action();
    });
    return dialog.exec();
}

QList<QPushButton*> Buttons(const MessageDialog& dialog)
{
    QList<QPushButton*> buttons;
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (!qobject_cast<IconButton*>(b)) {
            buttons << b;
        }
    }
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
        return a->x() < b->x();
    });
    return buttons;
}

QStringList Texts(const QList<QPushButton*>& buttons)
{
    QStringList texts;
    for (const QPushButton* b : buttons) {
        texts << b->text();
    }
    return texts;
}

class MessageDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1024, 768);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
};

TEST_F(MessageDialogTest, ButtonTable)
{
    struct Case {
        int buttons;
        QStringList order;
        QString defaultText;
    };
    const Case cases[] = {
        { MessageDialog::Ok, { "&OK" }, "&OK" },
        { MessageDialog::Yes | MessageDialog::No, { "&Yes", "&No" }, "&No" },
        { 15, { "&OK", "&Yes", "&Cancel", "&No" }, "&No" },
        { MessageDialog::Ok | MessageDialog::Cancel, { "&OK", "&Cancel" }, "&Cancel" },
        { 0, {}, "" },
    };
    for (const Case& c : cases) {
        MessageDialog dialog("Header", "Message", MessageDialog::Info, c.buttons, &window, -1);
        int result = RunMessageDialog(dialog, [&] {
            const QList<QPushButton*> buttons = Buttons(dialog);
            EXPECT_EQ(Texts(buttons), c.order) << c.buttons;
            QPushButton* defaultButton = nullptr;
            for (QPushButton* b : buttons) {
                if (b->isDefault()) {
                    EXPECT_EQ(defaultButton, nullptr);
                    defaultButton = b;
                }
            }
            EXPECT_EQ(defaultButton ? defaultButton->text() : QString(), c.defaultText) << c.buttons;
            if (defaultButton) {
                EXPECT_TRUE(defaultButton->hasFocus()) << c.buttons;
                EXPECT_EQ(defaultButton->objectName(), "Secondary");
            }
            dialog.done(99);
        });
        EXPECT_EQ(result, 99);
    }
}

TEST_F(MessageDialogTest, KeysAndClicksGiveTheButtonFlag)
{
    struct Case {
        const char* name;
        std::function<void(MessageDialog&)> act;
        int expected;
    };
    const Case cases[] = {
        { "Enter",
          [](MessageDialog& d) {
              QTest::keyClick(d.focusWidget(), Qt::Key_Return);
          },
          MessageDialog::No },
        { "click Yes",
          [](MessageDialog& d) {
              QTest::mouseClick(Buttons(d).first(), Qt::LeftButton);
          },
          MessageDialog::Yes },
        { "Escape",
          [](MessageDialog& d) {
              QTest::keyClick(d.focusWidget(), Qt::Key_Escape);
          },
          0 },
    };
    for (const Case& c : cases) {
        MessageDialog dialog("Erase?", "All data is lost.", MessageDialog::Warning, 6, &window, -1);
        EXPECT_EQ(RunMessageDialog(dialog,
                                   [&] {
                                       c.act(dialog);
                                   }),
                  c.expected)
            << c.name;
    }
}

TEST_F(MessageDialogTest, CountdownTicksDownAndAccepts)
{
    MessageDialog dialog("", "Going away", MessageDialog::Success, MessageDialog::Ok, &window, 5);
    QLabel* countdown = nullptr;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->objectName() == "Small") {
            countdown = label;
        }
    }
    ASSERT_NE(countdown, nullptr);
    QStringList seen { countdown->text() };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (seen.last() != countdown->text()) {
            seen << countdown->text();
        }
    });
    watch.start(20);
    QElapsedTimer clock;
    clock.start();
    const int result = dialog.exec();
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_GE(clock.elapsed(), 4800);
    EXPECT_EQ(
        seen,
        QStringList({ "Dismissing in 5 second(s)...", "Dismissing in 4 second(s)...", "Dismissing in 3 second(s)...",
                      "Dismissing in 2 second(s)...", "Dismissing in 1 second(s)..." }));
}

TEST_F(MessageDialogTest, NoCountdownForZeroOrNegative)
{
    for (int seconds : { 0, -1 }) {
        MessageDialog dialog("", "Stays", MessageDialog::Info, MessageDialog::Ok, &window, seconds);
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            EXPECT_NE(label->objectName(), "Small") << seconds;
        }
        const int result = RunMessageDialog(dialog, [&] {
            QTest::qWait(1300);
            EXPECT_TRUE(dialog.isVisible()) << seconds;
            dialog.done(7);
        });
        EXPECT_EQ(result, 7);
    }
}

TEST_F(MessageDialogTest, DoctypeInAnyCaseGivesRichText)
{
    struct Case {
        const char* message;
        bool rich;
    };
    const Case cases[] = {
        { "<!doctype html><html><body><b>bold</b></body></html>", true },
        { "<!DOCTYPE HTML><html><body>x</body></html>", true },
        { "<b>markup without the marker</b>", false },
    };
    for (const Case& c : cases) {
        MessageDialog dialog("", c.message, MessageDialog::Info, MessageDialog::Ok, &window, -1);
        EXPECT_EQ(dialog.findChild<RichTextField*>() != nullptr, c.rich) << c.message;
        if (c.rich) {
            RunMessageDialog(dialog, [&] {
                EXPECT_LE(dialog.findChild<RichTextField*>()->width(), 360);
                dialog.done(0);
            });
        }
    }
}

TEST_F(MessageDialogTest, HeaderWrapsOnlyWhenWiderThanThePanel)
{
    MessageDialog shortHeader("Short", "m", MessageDialog::Info, MessageDialog::Ok, &window, -1);
    QLabel* header = shortHeader.findChild<QLabel*>("Header");
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->wordWrap());
    EXPECT_EQ(header->minimumWidth(), 460);

    MessageDialog longHeader(QString("Very long header ").repeated(20), "m", MessageDialog::Info, MessageDialog::Ok,
                             &window, -1);
    EXPECT_TRUE(longHeader.findChild<QLabel*>("Header")->wordWrap());

    MessageDialog noHeader("", "m", MessageDialog::Info, MessageDialog::Ok, &window, -1);
    EXPECT_EQ(noHeader.findChild<QLabel*>("Header"), nullptr);
}

TEST_F(MessageDialogTest, TypeOutsideTheKindsHasNoIcon)
{
    for (int type : { 0, 1, 2, 3, 4, -1 }) {
        MessageDialog dialog("", "m", type, MessageDialog::Ok, &window, -1);
        bool hasPicture = false;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            hasPicture = hasPicture || !label->pixmap().isNull();
        }
        EXPECT_EQ(hasPicture, type >= 0 && type <= 3) << type;
    }
}

} // namespace
