#pragma once

#include "Gui/Dialogs/MessageDialog.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QTimer>

#include <gtest/gtest.h>

// Answers the message dialogs a test opens, as the user would, and reads the wait cursor.
namespace DialogAnswers {

struct Shown {
    QString header;
    QString text;
    int cursorDepth = -1;
};

// Reads the message dialog and presses its OK button (or rejects it).
inline void Answer(MessageDialog* dialog, Shown& shown)
{
    QStringList labels;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->text().isEmpty() && label->pixmap().isNull()) {
            labels << QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        }
    }
    ASSERT_GE(labels.size(), 2);
    shown.header = labels[0];
    shown.text = labels[1];
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == "&OK" || button->text() == "OK" || button->text() == "&Ok") {
            button->click();
            return;
        }
    }
    dialog->reject();
}

// Answers the next modal dialog with its OK button and says what it showed.
inline void AnswerNextDialog(Shown& shown)
{
    QTimer::singleShot(0, [&shown] {
        auto* dialog = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        Answer(dialog, shown);
    });
}

// The same for a dialog that opens later, on an answer from another thread; the watch
// ends with its context.
inline void AnswerDialogWhenShown(Shown& shown, QObject* context)
{
    auto* poll = new QTimer(context);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &shown] {
        if (auto* dialog = qobject_cast<MessageDialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            Answer(dialog, shown);
        }
    });
    poll->start();
}

inline int CursorDepth()
{
    int depth = 0;
    QList<QCursor> popped;
    while (QApplication::overrideCursor()) {
        popped << *QApplication::overrideCursor();
        QApplication::restoreOverrideCursor();
        ++depth;
    }
    for (auto it = popped.rbegin(); it != popped.rend(); ++it) {
        QApplication::setOverrideCursor(*it);
    }
    return depth;
}

} // namespace DialogAnswers
