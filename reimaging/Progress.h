#pragma once

#include <cstdint>
#include <functional>

namespace tov::imaging {

// The stages a restore reports, by value; the values are not in running order (the
// recovery environment, 6, is set up before the drivers, 5).
enum class RestoreStage : std::int32_t {
    Initializing = 0,
    Partitioning = 1,
    Analyzing = 2,
    Applying = 3,
    InstallingBootloader = 4,
    InstallingDrivers = 5,
    InstallingRecovery = 6,
    Finalizing = 7,
    Done = 8,
};

// One progress report; what a reporter does not set stays 0 (false).
struct ProgressInfo {
    std::int32_t stage = 0;           // a RestoreStage value
    std::uint64_t bytesProcessed = 0; // file bytes written so far (Applying only)
    std::uint64_t bytesPerSecond = 0; // throughput (Applying only)
    double percent = 0;               // 0 to 100, of the current stage
    std::int64_t msRemaining = 0;     // estimate for the current stage (Applying only)
    bool busy = false;                // the stage has no measurable completion
};

// true to go on, false to cancel the restore. An empty callback reports nothing and
// cannot cancel.
using ProgressCallback = std::function<bool(const ProgressInfo&)>;

} // namespace tov::imaging
