#include "ScaledActionClock.h"

#include <thread>

ScaledActionClock::ScaledActionClock(double speedFactor)
    : m_speedFactor(speedFactor)
    , m_startTicks(ActionClock::Now())
    , m_startSteady(ActionClock::SteadyNanoseconds())
    , m_start(std::chrono::steady_clock::now())
{
}

std::int64_t ScaledActionClock::ScaledNanoseconds() const
{
    const auto real = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - m_start);
    return static_cast<std::int64_t>(real.count() * m_speedFactor);
}

std::int64_t ScaledActionClock::Now() const
{
    return m_startTicks + ScaledNanoseconds() / 100;
}

std::int64_t ScaledActionClock::SteadyNanoseconds() const
{
    return m_startSteady + ScaledNanoseconds();
}

void ScaledActionClock::Sleep(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(duration.count() / m_speedFactor));
}
