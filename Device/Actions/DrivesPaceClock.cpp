#include "Device/Actions/DrivesPaceClock.h"

#include <thread>

DrivesPaceClock::DrivesPaceClock(double speedFactor)
    : m_speedFactor(speedFactor > 1.0 ? speedFactor : 1.0)
{
}

void DrivesPaceClock::Sleep(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(duration.count() / m_speedFactor));
}
