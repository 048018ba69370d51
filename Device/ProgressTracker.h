#pragma once

#include "Device/Actions/ActionClock.h"

#include "datastructs/WipeProgress.h"

#include <cstdint>
#include <deque>
#include <memory>

// Smooths the progress an operation publishes: the speed is averaged over the last
// snapshots, and the remaining time comes from the work done per second, sampled at
// most once a second, averaged over the last samples and blended with the value shown
// before, so that it changes gradually. Used from the polling thread only.
class ProgressTracker {
public:
    explicit ProgressTracker(std::uint64_t historyBound,
                             std::shared_ptr<const ActionClock> clock = ActionClock::System());

    // Rate samples are measured from now on.
    void StartClock();
    void Push(const Common::DataStructs::WipeProgress& snapshot);
    Common::DataStructs::WipeProgress GetCurrent() const { return m_current; }

    void SetClock(std::shared_ptr<const ActionClock> clock);

private:
    void Update();
    // The fresh remaining-time estimate of a new rate sample taken for result.
    std::int32_t Sample(const Common::DataStructs::WipeProgress& result, std::int64_t now);

    std::shared_ptr<const ActionClock> m_clock;
    std::uint64_t m_historyBound;
    std::deque<Common::DataStructs::WipeProgress> m_history;
    Common::DataStructs::WipeProgress m_current;
    std::int64_t m_sampleTick = 0;
    std::int64_t m_sampleSeconds = 0;
    std::uint64_t m_sampleWork = 0;
    std::deque<double> m_rates;
};
