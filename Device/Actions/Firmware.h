#pragma once

#include "Device/Actions/DeviceAction.h"
#include "Device/Actions/FirmwareMethodSelection.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

// Makes the drive erase itself with one of its built-in erase commands: the allowed
// and supported methods are tried in a fixed order until one succeeds. The drive's
// progress is followed while the command runs, and the erase counts only once the
// drive answers a read again.
class Firmware : public DeviceAction {
public:
    Firmware(device_ptr_t device, const FirmwareMethodSelection& methods, bool attemptCryptoFirst);

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;
    Common::DataStructs::ActionDetails GetDetails() const override;
    // False unless an erase command is running.
    bool GetProgress(double& percent, std::int32_t& secondsRemaining) const override;

    // Runs one method to its end: 0 when the drive accepted the command, finished it and
    // answers a read again; 19 when it never answers within the wait limit.
    Common::DataStructs::ErrorCode Erase(FirmwareEraseType type);

    const FirmwareMethodSelection& GetMethods() const { return m_methods; }
    // The method whose command succeeded; none before, or when none did.
    std::optional<FirmwareEraseType> GetErasedWith() const { return m_erasedWith; }
    bool AttemptsCryptoFirst() const { return m_attemptCryptoFirst; }

    static constexpr std::chrono::milliseconds PollInterval { 500 };
    static constexpr std::chrono::seconds FirstRetryWait { 4 };
    static constexpr std::chrono::seconds LastRetryWaitFloor { 30 };
    static constexpr std::chrono::minutes StallLimit { 10 };
    static constexpr std::chrono::seconds ReadRetryWait { 3 };
    static constexpr std::chrono::seconds SettleWait { 5 };
    static constexpr std::uint64_t SpeedIterations = 500;
    static constexpr double SpeedCheckSeconds = 1.5;
    // Progress shown once a time estimate is exceeded.
    static constexpr double OverdueProgress = 100.01;

protected:
    using ErrorCode = Common::DataStructs::ErrorCode;

    // Tries each method in turn (cancel checked before each); true when one succeeded.
    // Failed attempts leave their finding; withState shows each method as the State.
    bool TryMethods(const std::vector<FirmwareEraseType>& order, const std::atomic<bool>& cancel, bool withState,
                    bool& canceled);
    bool IsUsable(FirmwareEraseType type) const;

    FirmwareMethodSelection m_methods;
    const bool m_attemptCryptoFirst;
    std::set<FirmwareEraseType> m_supported;
    const std::uint64_t m_targetSectors;
    std::optional<FirmwareEraseType> m_erasedWith;

private:
    std::int64_t ElapsedSeconds() const;
    // Follows a progress-reporting command until it ends, stalls or its progress fails.
    // Success, or the device error of a drive that reports its erase failed.
    ErrorCode PollProgress(FirmwareEraseType type, std::uint64_t totalBytes);
    // Waits until sector 0 reads again; false when the wait limit passed first.
    bool WaitForDrive();
    void UpdateSpeed(std::uint64_t bytes) const;

    std::atomic<bool> m_inProgress { false };
    std::atomic<bool> m_reportsProgress { false };
    std::atomic<std::int64_t> m_estimatedSeconds { 0 };
    mutable std::atomic<double> m_progressPercent { 0.0 };
    std::int64_t m_lastProgressChange = 0;
    // The poll thread shares these with the worker while a command runs.
    mutable std::atomic<std::uint64_t> m_polledSectors { 0 };
    mutable std::atomic<double> m_speed { 0.0 };
    mutable std::mutex m_meterMutex;
    mutable ThroughputMeter m_eraseMeter;
};
