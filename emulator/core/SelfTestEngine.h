#pragma once

#include "emulator/core/SimClock.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace emu {

// A drive's built-in self-test: one test at a time on simulated time, with a log of
// results (newest first) that ATA, SCSI and NVMe each lay out in their own format.
class SelfTestEngine {
public:
    enum class Kind { Short, Extended, Conveyance };

    // Execution status values shared by ATA (byte 363) and SCSI/NVMe self-test results.
    enum class Result : uint8_t {
        CompletedOk = 0,
        AbortedByHost = 1,
        Interrupted = 2,
        FatalError = 3,
        UnknownFailure = 4,
        ElectricalFailure = 5,
        ServoFailure = 6,
        ReadFailure = 7,
        HandlingDamage = 8,
        InProgress = 15,
    };

    struct LogEntry {
        uint8_t code = 0; // how the host started it (ATA subcommand, SCSI code...)
        Kind kind = Kind::Short;
        Result result = Result::CompletedOk;
        uint8_t remainingPercent = 0;
        uint32_t powerOnHours = 0;
        std::optional<uint64_t> failingLba;
    };

    static constexpr size_t kLogEntries = 21;

    // False when a test is already running.
    bool Start(Kind kind, uint8_t code, double now, double duration);
    // Ends a running test with `result` (aborted by host, interrupted by reset).
    void Stop(Result result, double now, uint32_t powerOnHours);
    // Finishes a test whose time is up; `failingLba` turns it into a read failure.
    bool Update(double now, uint32_t powerOnHours, std::optional<uint64_t> failingLba);

    bool IsRunning() const { return running_; }
    double Progress(double now) const { return timer_.Progress(now); }
    // Percent still to do, rounded up to tens as drives report it.
    uint8_t RemainingPercent(double now) const;
    Result LastResult() const { return running_ ? Result::InProgress : last_; }
    Kind RunningKind() const { return kind_; }
    const std::deque<LogEntry>& Log() const { return log_; }
    uint32_t LogWrites() const { return writes_; }

private:
    void Record(Result result, uint8_t remaining, uint32_t powerOnHours, std::optional<uint64_t> failingLba);

    bool running_ = false;
    Kind kind_ = Kind::Short;
    uint8_t code_ = 0;
    TimedOperation timer_;
    Result last_ = Result::CompletedOk;
    std::deque<LogEntry> log_;
    uint32_t writes_ = 0;
};

} // namespace emu
