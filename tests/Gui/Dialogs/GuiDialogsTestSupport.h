#pragma once

// Helpers the dialogs' tests share: a button found by its text, a dialog run with the
// user's part.

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace GuiDialogsTestSupport {

inline QPushButton* Button(QWidget& dialog, const QString& text)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// Runs the dialog; once it shows, the action plays the user's part. The dialog's result,
// or -1 when the action left it open (it is then closed by force).
inline int RunDialog(QDialog& dialog, const std::function<void()>& action)
{
    bool open = false;
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        action();
        QApplication::processEvents();
        open = dialog.isVisible();
        if (open) {
            dialog.done(7);
        }
    });
    const int result = dialog.exec();
    return open ? -1 : result;
}

} // namespace GuiDialogsTestSupport
