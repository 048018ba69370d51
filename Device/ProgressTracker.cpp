#include "Device/ProgressTracker.h"

#include "datastructs/Ticks.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

using Common::DataStructs::WipeProgress;

namespace {

constexpr std::size_t RateWindow = 45;
// The blend of the shown and the fresh estimate, in tenths: 0.6 and 0.4, taken in whole
// numbers so that the rounding up is exact.
constexpr std::int64_t PreviousTenths = 6;
constexpr std::int64_t FreshTenths = 4;

// Rounded up and held inside the int range, so a tiny rate or a long wait never wraps.
std::int32_t CeilToInt(double value)
{
    const double up = std::ceil(value);
    if (!(up > static_cast<double>(std::numeric_limits<std::int32_t>::min()))) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (up >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(up);
}

} // namespace

ProgressTracker::ProgressTracker(std::uint64_t historyBound, std::shared_ptr<const ActionClock> clock)
    : m_clock(clock ? std::move(clock) : ActionClock::System())
    , m_historyBound(historyBound)
{
}

void ProgressTracker::SetClock(std::shared_ptr<const ActionClock> clock)
{
    m_clock = clock ? std::move(clock) : ActionClock::System();
}

void ProgressTracker::StartClock()
{
    m_sampleTick = m_clock->Now();
}

void ProgressTracker::Push(const WipeProgress& snapshot)
{
    m_history.push_back(snapshot);
    while (m_history.size() > m_historyBound && !m_history.empty()) {
        m_history.pop_front();
    }
    Update();
}

std::int32_t ProgressTracker::Sample(const WipeProgress& result, std::int64_t now)
{
    const std::int64_t elapsed = (now - m_sampleTick) / Common::DataStructs::TicksPerSecond;
    if (elapsed < 1) {
        return m_current.SecondsRemaining;
    }
    m_sampleTick = now;
    m_sampleSeconds = elapsed;
    const std::uint64_t previous = std::exchange(m_sampleWork, result.WorkCompleted);
    // A count that went back (a step skipped or replaced) starts a new baseline only.
    if (result.WorkCompleted <= previous) {
        return m_current.SecondsRemaining;
    }
    const double rate = static_cast<double>(result.WorkCompleted - previous) / static_cast<double>(elapsed);
    m_rates.push_back(rate);
    while (m_rates.size() > RateWindow) {
        m_rates.pop_front();
    }
    const double meanRate = std::accumulate(m_rates.begin(), m_rates.end(), 0.0) / static_cast<double>(m_rates.size());
    if (!(meanRate > 0.0)) {
        return m_current.SecondsRemaining;
    }
    const std::uint64_t left
        = result.EstimatedTotalWork > result.WorkCompleted ? result.EstimatedTotalWork - result.WorkCompleted : 0;
    return CeilToInt(static_cast<double>(left) / meanRate);
}

void ProgressTracker::Update()
{
    if (m_history.empty()) {
        return;
    }
    WipeProgress result = m_history.back();
    std::int32_t fresh = result.SecondsRemaining;

    double speedSum = 0.0;
    for (const WipeProgress& entry : m_history) {
        speedSum += entry.SpeedMbps;
    }
    const double averageSpeed = speedSum / static_cast<double>(m_history.size());

    // Before any work is done there is no rate to measure: the operation's own estimate
    // stands, and the first sample later spans the whole wait.
    if (m_sampleTick != 0 && result.WorkCompleted > 0) {
        fresh = Sample(result, m_clock->Now());
    }

    const std::int64_t tenths = PreviousTenths * m_current.SecondsRemaining + FreshTenths * fresh;
    const std::int32_t smoothed = CeilToInt(static_cast<double>(tenths) / 10.0);
    result.SecondsRemaining = smoothed >= 1 ? smoothed : fresh;
    if (averageSpeed > 0.0) {
        result.SpeedMbps = averageSpeed;
    }
    m_current = std::move(result);
}
