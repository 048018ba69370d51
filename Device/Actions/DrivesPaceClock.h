#pragma once

#include "Device/Actions/ActionClock.h"

#include <chrono>

// The clock of a program whose drives are all emulated and run speedFactor times as fast as
// real ones: its waits for a drive (a reopen, a retry, a self-test's poll) last their duration
// divided by the factor, as long as the drive itself takes; its readings stay the real ones,
// so the times in records and reports are true.
class DrivesPaceClock : public ActionClock {
public:
    explicit DrivesPaceClock(double speedFactor);

    void Sleep(std::chrono::milliseconds duration) override;

    double SpeedFactor() const { return m_speedFactor; }

private:
    double m_speedFactor;
};
