#pragma once

#include "Device/Actions/ActionClock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// A clock that only moves when told to or when slept on: a sleep returns at once and
// advances both readings by its duration, so waits of minutes take no time. A hook
// can act on each sleep (cool a drive, set a cancel flag) from the sleeping thread.
class FakeActionClock : public ActionClock {
public:
    std::int64_t Now() const override;
    std::int64_t SteadyNanoseconds() const override;
    void Sleep(std::chrono::milliseconds duration) override;
    void Yield() override {}

    void Advance(std::chrono::nanoseconds duration);
    // Called after each sleep with its duration.
    void OnSleep(std::function<void(std::chrono::milliseconds)> hook);

    // Every sleep so far, in order.
    std::vector<std::chrono::milliseconds> Sleeps() const;
    // How many sleeps lasted exactly this long.
    std::size_t SleepCount(std::chrono::milliseconds duration) const;

private:
    mutable std::mutex m_mutex;
    // 2026-01-01 in 100-ns ticks, so wall-clock readings look real.
    std::int64_t m_ticks = 17'671'968'000'000'000;
    std::int64_t m_steady = 1'000'000'000;
    std::vector<std::chrono::milliseconds> m_sleeps;
    std::function<void(std::chrono::milliseconds)> m_hook;
};
