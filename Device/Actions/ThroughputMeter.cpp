#include "Device/Actions/ThroughputMeter.h"

#include <utility>

namespace {

constexpr double NanosecondsPerSecond = 1e9;
constexpr double MinimumSeconds = 1.0;
// Below this a rate would mostly measure the clock.
constexpr double MinimumBytes = 2000.0;
constexpr double BytesPerMegabyte = 1e6;

} // namespace

ThroughputMeter::ThroughputMeter(std::shared_ptr<const ActionClock> clock)
    : m_clock(std::move(clock))
{
    m_lastTime = m_clock->SteadyNanoseconds();
    m_startTime = m_lastTime;
}

void ThroughputMeter::SetClock(std::shared_ptr<const ActionClock> clock)
{
    m_clock = std::move(clock);
    Reset();
}

void ThroughputMeter::Reset()
{
    m_lastCount = 0;
    m_lastTime = m_clock->SteadyNanoseconds();
    m_startTime = m_lastTime;
}

double ThroughputMeter::ElapsedSeconds() const
{
    const std::int64_t elapsed = m_clock->SteadyNanoseconds() - m_lastTime;
    return elapsed > 0 ? static_cast<double>(elapsed) / NanosecondsPerSecond : 0.0;
}

void ThroughputMeter::Update(std::uint64_t processed, double& speed)
{
    const std::int64_t now = m_clock->SteadyNanoseconds();
    const double seconds = now > m_lastTime ? static_cast<double>(now - m_lastTime) / NanosecondsPerSecond : 0.0;
    // An amount below the last one (a pass that started over) counts as no progress.
    const double bytes = processed > m_lastCount ? static_cast<double>(processed - m_lastCount) : 0.0;
    if (seconds > MinimumSeconds && bytes > MinimumBytes) {
        m_rate = bytes / (seconds * BytesPerMegabyte);
        m_lastTime = now;
        m_lastCount = processed;
    }
    speed = m_rate;
}

bool ThroughputMeter::Conclude(std::uint64_t processed, double& speed)
{
    speed = m_rate;
    const std::int64_t now = m_clock->SteadyNanoseconds();
    if (m_lastTime != m_startTime || now <= m_startTime || processed <= MinimumBytes) {
        return false;
    }
    const double seconds = static_cast<double>(now - m_startTime) / NanosecondsPerSecond;
    m_rate = static_cast<double>(processed) / (seconds * BytesPerMegabyte);
    m_lastTime = now;
    m_lastCount = processed;
    speed = m_rate;
    return true;
}
