#pragma once

#include "Device/Actions/ActionClock.h"

#include <chrono>
#include <cstdint>

// A clock that runs speedFactor times as fast as the real one, as an emulated machine's
// drives do: a sleep lasts its duration divided by the factor, and both readings move on
// by the real time passed times the factor. Actions on it wait for emulated drives (a
// self-test, a sanitize) about as long as the drives take, not as long as real ones would.
class ScaledActionClock : public ActionClock {
public:
    explicit ScaledActionClock(double speedFactor);

    std::int64_t Now() const override;
    std::int64_t SteadyNanoseconds() const override;
    void Sleep(std::chrono::milliseconds duration) override;

private:
    std::int64_t ScaledNanoseconds() const;

    double m_speedFactor;
    std::int64_t m_startTicks;
    std::int64_t m_startSteady;
    std::chrono::steady_clock::time_point m_start;
};
