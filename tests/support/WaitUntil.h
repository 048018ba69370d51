#pragma once

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <functional>

// Runs the event loop until the condition holds; false once the deadline has passed, which
// only a failing test reaches.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Runs the event loop for a while, for checks that something does not happen.
inline void Spin(std::chrono::milliseconds duration)
{
    WaitUntil(
        [] {
            return false;
        },
        duration);
}
