#pragma once

#include "emulator/core/Medium.h"
#include "emulator/core/SimClock.h"

#include <array>
#include <cstdint>

namespace emu {

// The sanitize state machine common to ATA, SCSI and NVMe: idle, in progress on simulated
// time, then completed or failed. The method's effect on the medium is applied when it
// completes; until then the drive keeps host I/O away.
class SanitizeOperation {
public:
    enum class Method { CryptoScramble, BlockErase, Overwrite };
    enum class State { Idle, Running, Completed, Failed };

    struct Overwrite {
        uint32_t pattern = 0; // written little-endian, repeated
        uint8_t passes = 1;   // 1..16
        bool invertBetweenPasses = false;
    };

    void Start(Method method, double now, double duration, bool failureModeRequested, Overwrite overwrite);
    // Completes a running operation whose time has come; true when it just finished.
    bool Update(double now, Medium& medium);
    // Ends a running operation as failed (e.g. an injected fault).
    void Fail();
    // Leaves the failed state when the failed command allowed it (ACS "failure mode").
    bool ClearFailure();
    // After a power cycle a completed state is no longer reported; a failure persists.
    void OnPowerCycle();

    State GetState() const { return state_; }
    bool IsRunning() const { return state_ == State::Running; }
    Method GetMethod() const { return method_; }
    double Progress(double now) const { return timer_.Progress(now); }
    uint16_t Progress16(double now) const; // FFFFh when none is in progress
    bool FailureModeRequested() const { return failureMode_; }
    const TimedOperation& Timer() const { return timer_; }

private:
    bool Apply(Medium& medium) const;

    State state_ = State::Idle;
    Method method_ = Method::BlockErase;
    Overwrite overwrite_;
    bool failureMode_ = false;
    TimedOperation timer_;
};

} // namespace emu
