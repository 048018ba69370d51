#include "startup/tasks/Shutdown.h"

#include <QCoreApplication>
#include <QThread>

Shutdown::Shutdown()
{
    m_skippable = false;
    m_retriable = false;
}

void Shutdown::start()
{
    const QString text = tr("Shutting down to Out of Box Experience (OOBE) in %1 seconds...");
    int counter = CountdownSeconds;
    emit started(text.arg(counter));
    while (!m_cancelled.load()) {
        if (!waitOneSecond())
            break;
        if (--counter == 0)
            break;
        emit update(text.arg(counter), QString());
    }
    if (!m_cancelled.load())
        emit finished();
}

bool Shutdown::waitOneSecond()
{
    for (int step = 0; step < 1000 / StepMs; ++step) {
        if (m_cancelled.load())
            return false;
        QThread::msleep(StepMs);
        QCoreApplication::processEvents();
    }
    return !m_cancelled.load();
}
