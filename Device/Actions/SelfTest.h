#pragma once

#include "Device/Actions/DeviceAction.h"

#include <chrono>

// Runs one of the drive's built-in self-tests and waits for its end: inside the command
// (captive) or by sleeping through the announced time and then polling the status.
// Cancelling aborts the test on the drive.
class SelfTest : public DeviceAction {
public:
    SelfTest(device_ptr_t device, Common::DataStructs::SelfTestType type, bool captive);

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;
    bool GetProgress(double& percent, std::int32_t& secondsRemaining) const override;

    Common::DataStructs::SelfTestType GetType() const { return m_type; }
    bool IsCaptive() const { return m_captive; }

    // Status answers: the test has ended, or it is still running. A drive that
    // reports the test as failed answers DeviceError; anything else is unreadable.
    static constexpr auto Finished = Common::DataStructs::ErrorCode::Success;
    static constexpr auto Running = Common::DataStructs::ErrorCode::Pending;
    static constexpr auto TestFailed = Common::DataStructs::ErrorCode::DeviceError;

    static constexpr int StatusTries = 3;
    static constexpr std::int64_t StartupSeconds = 3;
    static constexpr std::chrono::seconds RunningWait { 15 };
    static constexpr std::chrono::seconds UnreadableWait { 3 };

private:
    Common::DataStructs::ActionState Abort();
    std::int64_t ElapsedSeconds() const;

    const Common::DataStructs::SelfTestType m_type;
    bool m_captive;
    mutable std::atomic<std::int64_t> m_expectedSeconds { 120 };
};
