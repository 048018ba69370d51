#pragma once

#include "builder/ui/ModalDialog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

// Answers each modal dialog that the step under test runs in its own loop, from a timer
// inside that loop, and keeps the dialogs' titles and texts.
class DialogAnswers {
public:
    explicit DialogAnswers(std::function<void(ModalDialog&)> act)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, act] {
            auto* dialog = qobject_cast<ModalDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->property("answered").toBool())
                return;
            dialog->setProperty("answered", true);
            seen.append(dialog->title() + " | " + dialog->text());
            act(*dialog);
        });
        m_timer.start();
    }
    static void Accept(ModalDialog& dialog) { dialog.accept(); }
    static void Reject(ModalDialog& dialog) { dialog.reject(); }

    QStringList seen;

private:
    QTimer m_timer;
};

// Processes events until the condition holds; false when it did not within the limit.
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 20000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
