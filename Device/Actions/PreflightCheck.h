#pragma once

#include "Device/Actions/DeviceAction.h"

#include "common/Options.h"

#include <chrono>
#include <string>

// Looks at the drive before anything is written: password and TCG locks, a frozen
// security state, a hybrid drive, and hidden areas that are still in place. Then it
// measures how fast the drive takes sequential writes over its first sectors, for
// the duration estimate of a firmware erase.
class PreflightCheck : public DeviceAction {
public:
    // Level 1 runs every check and the benchmark; any other level only the lock checks.
    PreflightCheck(device_ptr_t device, const Options& options, std::int32_t checkLevel);

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;
    Common::DataStructs::ErrorCode RunCheck(const std::atomic<bool>& cancel, std::string& message);

    static constexpr std::uint64_t BenchmarkBytes = 64ull * 1024 * 1024;
    static constexpr std::uint32_t BenchmarkChunkSectors = 1024;
    static constexpr int BenchmarkRetries = 3;
    static constexpr std::chrono::milliseconds ReopenWait { 30'000 };
    static constexpr std::chrono::milliseconds RetryWait { 500 };
    // Sequential writes near the start of a drive are faster than its average.
    static constexpr double BenchmarkShare = 0.6;

private:
    using ErrorCode = Common::DataStructs::ErrorCode;

    void Note(std::int32_t type, std::int32_t code);
    ErrorCode Benchmark(const std::atomic<bool>& cancel, std::uint64_t target, std::string& message);

    const Options m_options;
    const std::int32_t m_checkLevel;
};
