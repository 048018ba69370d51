#pragma once

#include "Integrations/CorvaneManagementConsole.h"

#include <QDateTime>

#include <mutex>

// A console client whose clock the test sets, recording the settings it was given.
class FakeConsole : public CorvaneManagementConsole {
public:
    QDateTime GetTime() override
    {
        std::lock_guard<std::mutex> guard(lock);
        ++timeRequests;
        return time;
    }
    void SetTime(const QDateTime& value)
    {
        std::lock_guard<std::mutex> guard(lock);
        time = value;
    }
    int TimeRequests()
    {
        std::lock_guard<std::mutex> guard(lock);
        return timeRequests;
    }

private:
    std::mutex lock;
    QDateTime time;
    int timeRequests = 0;
};
