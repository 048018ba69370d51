/*
 * Turns real elapsed time into simulated seconds and measures operations against it.
 * TimedOperation holds no clock, so callers pass in a time taken from SimClock::Now.
 */
#include "emulator/core/SimClock.h"

#include <algorithm>
#include <cstdint>

namespace emu {

SimClock::SimClock(double speedFactor)
    : realBase_(Steady::now())
    , speed_(std::max(0.0, speedFactor))
{
}

double SimClock::Now() const
{
    std::lock_guard lock(timeLock_);
    const std::chrono::duration<double> real = Steady::now() - realBase_;
    return simBase_ + real.count() * speed_;
}

void SimClock::Advance(double seconds)
{
    if (seconds <= 0)
        return;
    std::lock_guard lock(timeLock_);
    simBase_ += seconds;
}

double SimClock::SpeedFactor() const
{
    std::lock_guard lock(timeLock_);
    return speed_;
}

void SimClock::SetSpeedFactor(double speedFactor)
{
    std::lock_guard lock(timeLock_);
    // Rebase so a change of speed does not move the present.
    const auto now = Steady::now();
    // Time elapsed so far is banked at the old speed: 10 real seconds at speed 60 add 600 to
    // simBase_, and the new speed counts from now on.
    const std::chrono::duration<double> real = now - realBase_;
    simBase_ += real.count() * speed_;
    realBase_ = now;
    speed_ = std::max(0.0, speedFactor);
}

TimedOperation::TimedOperation(double startTime, double duration)
    : start_(startTime)
    , duration_(std::max(0.0, duration))
    , active_(true)
{
}

bool TimedOperation::IsDone(double now) const
{
    // A zero duration is done at its start time; a stopped operation is never done.
    return active_ && now - start_ >= duration_;
}

double TimedOperation::Progress(double now) const
{
    if (!active_)
        return 0.0;
    if (duration_ <= 0.0)
        return 1.0;
    return std::clamp((now - start_) / duration_, 0.0, 1.0);
}

uint16_t TimedOperation::Progress16(double now) const
{
    // Full progress would give 65536, which wraps to 0 in 16 bits, so it is capped at 65535; half
    // gives 32768.
    return static_cast<uint16_t>(std::min(65535.0, Progress(now) * 65536.0));
}

} // namespace emu
