#include "FakeActionClock.h"

#include <algorithm>
#include <utility>

std::int64_t FakeActionClock::Now() const
{
    std::lock_guard lock(m_mutex);
    return m_ticks;
}

std::int64_t FakeActionClock::SteadyNanoseconds() const
{
    std::lock_guard lock(m_mutex);
    return m_steady;
}

void FakeActionClock::Advance(std::chrono::nanoseconds duration)
{
    std::lock_guard lock(m_mutex);
    m_ticks += duration.count() / 100;
    m_steady += duration.count();
}

void FakeActionClock::Sleep(std::chrono::milliseconds duration)
{
    std::function<void(std::chrono::milliseconds)> hook;
    {
        std::lock_guard lock(m_mutex);
        m_sleeps.push_back(duration);
        hook = m_hook;
    }
    Advance(duration);
    if (hook) {
        hook(duration);
    }
}

void FakeActionClock::OnSleep(std::function<void(std::chrono::milliseconds)> hook)
{
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

std::vector<std::chrono::milliseconds> FakeActionClock::Sleeps() const
{
    std::lock_guard lock(m_mutex);
    return m_sleeps;
}

std::size_t FakeActionClock::SleepCount(std::chrono::milliseconds duration) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count(m_sleeps.begin(), m_sleeps.end(), duration));
}
