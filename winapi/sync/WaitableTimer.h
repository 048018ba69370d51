#pragma once

#ifndef _WIN32

#include "winapi/sync/Waitable.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace winapi {

// A waitable timer. It fires on this host's clock; a simulated suspend that sleeps
// until the timer is due fires it at once (the machine slept through the wait).
class WaitableTimer : public Waitable {
public:
    WaitableTimer(QString name, bool manualReset);
    ~WaitableTimer() override;

    QString Name() const { return m_name; }

    // dueTime as SetWaitableTimer takes it (100 ns units, negative = relative).
    void Set(long long dueTime, bool resume);
    void Cancel();
    void Fire();
    DWORD Wait(DWORD milliseconds) override;

    // The relative due time it was last set with (100 ns units), while armed.
    std::optional<long long> ArmedDueTime() const;
    bool WakesMachine() const;

    // The armed timers that may wake the machine, earliest first.
    static std::vector<std::shared_ptr<WaitableTimer>> WakeTimers();

private:
    using Clock = std::chrono::steady_clock;

    QString m_name;
    bool m_manualReset;
    mutable std::mutex m_timerLock;
    std::condition_variable m_changed;
    bool m_signalled = false;
    bool m_armed = false;
    bool m_resume = false;
    long long m_dueTime = 0;
    Clock::time_point m_due;
};

} // namespace winapi

#endif
