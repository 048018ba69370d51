#pragma once

#include "Device/Actions/DeviceAction.h"

#include <chrono>

// Brings back the storage elements that the drive took out of service, so that its
// whole capacity is erased, and waits (possibly for hours) until the drive is done.
class DepopulationRestore : public DeviceAction {
public:
    explicit DepopulationRestore(device_ptr_t device);

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;
    bool GetProgress(double& percent, std::int32_t& secondsRemaining) const override;

    static constexpr std::int64_t DefaultTimeoutSeconds = 86'400;
    // How long past the drive's own time-out the wait goes on.
    static constexpr std::int64_t GraceSeconds = 36'000;
    static constexpr std::chrono::seconds CheckWait { 30 };
    static constexpr std::int32_t DepopulationNotification = 2;

private:
    std::int64_t ElapsedSeconds() const;
    bool PastDeadline(std::int64_t elapsed) const;

    std::atomic<std::int64_t> m_timeoutSeconds { 0 };
    mutable std::atomic<bool> m_waiting { false };
    mutable std::atomic<bool> m_timedOut { false };
};
