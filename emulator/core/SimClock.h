#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace emu {

// Simulated time for one machine. It runs at `speedFactor` times real time and can be
// pushed forward by hand, so tests finish hour-long operations without waiting: with
// speed 0 the clock moves only through Advance().
class SimClock {
public:
    explicit SimClock(double speedFactor = 1.0);

    // Seconds of simulated time since the clock was made.
    double Now() const;
    void Advance(double seconds);

    double SpeedFactor() const;
    void SetSpeedFactor(double speedFactor);

private:
    using Steady = std::chrono::steady_clock;

    mutable std::mutex timeLock_;
    Steady::time_point realBase_;
    double simBase_ = 0.0;
    double speed_ = 1.0;
};

// One long-running operation measured on a SimClock: started now, lasting `duration`
// simulated seconds.
class TimedOperation {
public:
    TimedOperation() = default;
    TimedOperation(double startTime, double duration);

    bool IsActive() const { return active_; }
    bool IsDone(double now) const;
    // 0.0 .. 1.0; 0 when inactive.
    double Progress(double now) const;
    // Progress as a fraction of 65536, the unit ATA, SCSI and NVMe all report (0..FFFFh).
    uint16_t Progress16(double now) const;
    double StartTime() const { return start_; }
    double Duration() const { return duration_; }
    void Stop() { active_ = false; }

private:
    double start_ = 0.0;
    double duration_ = 0.0;
    bool active_ = false;
};

} // namespace emu
