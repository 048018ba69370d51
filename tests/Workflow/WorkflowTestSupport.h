#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

// Runs work on a pool thread, as the back end's tasks do, while this (the main) thread
// serves its event loop, so blocking queued calls to the main thread get through.
template <class Work>
void OnPoolThread(Work work)
{
    QFuture<void> done = QtConcurrent::run(work);
    QElapsedTimer clock;
    clock.start();
    while (!done.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (clock.elapsed() > 60000) {
            ADD_FAILURE() << "pool task did not end within 60 s";
            break;
        }
    }
    done.waitForFinished();
}
