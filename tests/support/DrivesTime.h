#pragma once

#include "support/ScaledActionClock.h"

#include <memory>

// While one lives, every action the program makes runs on the emulated drives' time.
class DrivesTime {
public:
    explicit DrivesTime(double speedFactor)
    {
        ActionClock::SetSystem(std::make_shared<ScaledActionClock>(speedFactor));
    }
    ~DrivesTime() { ActionClock::SetSystem(nullptr); }
    DrivesTime(const DrivesTime&) = delete;
    DrivesTime& operator=(const DrivesTime&) = delete;
};
