#pragma once

#include "Device/Actions/ActionClock.h"

#include <cstdint>
#include <memory>

// The speed of a pass in megabytes (10^6 bytes) per second, recomputed from the
// amount processed at most once a second. Used by the executing thread only.
class ThroughputMeter {
public:
    explicit ThroughputMeter(std::shared_ptr<const ActionClock> clock = ActionClock::System());

    // Starts timing afresh; the last rate is kept until a new one is computed.
    void Reset();
    // Seconds since the last rate computation or reset.
    double ElapsedSeconds() const;
    // processed is the amount so far (bytes). Recomputes the rate when more than a
    // second and more than 2000 bytes have passed since the last computation; speed
    // receives the current rate either way.
    void Update(std::uint64_t processed, double& speed);
    // At the end of a pass: a pass too short for Update's second is measured over its
    // whole length, so a small drive still shows a speed. Returns whether it computed a
    // rate (none when Update already did in this pass, or too little was processed).
    bool Conclude(std::uint64_t processed, double& speed);

    void SetClock(std::shared_ptr<const ActionClock> clock);

private:
    std::shared_ptr<const ActionClock> m_clock;
    double m_rate = 0.0;
    std::uint64_t m_lastCount = 0;
    std::int64_t m_lastTime = 0;
    std::int64_t m_startTime = 0;
};
