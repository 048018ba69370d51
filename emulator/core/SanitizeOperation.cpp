/*
 * Runs one erasure of the whole medium as a timed state machine. Start records the request and
 * arms the timer, and Update, polled with simulated time, touches the medium once that time is up.
 * The success of that single step decides between Completed and Failed.
 */
#include "emulator/core/SanitizeOperation.h"

#include <algorithm>

namespace emu {

void SanitizeOperation::Start(Method method, double now, double duration, bool failureModeRequested,
                              Overwrite overwrite)
{
    method_ = method;
    overwrite_ = overwrite;
    // A request for 0 passes becomes 1 and one for 20 becomes 16, so Apply can rely on a count in
    // 1..16.
    overwrite_.passes = std::clamp<uint8_t>(overwrite_.passes, 1, 16);
    failureMode_ = failureModeRequested;
    timer_ = TimedOperation(now, duration);
    state_ = State::Running;
}

bool SanitizeOperation::Update(double now, Medium& medium)
{
    if (state_ != State::Running || !timer_.IsDone(now))
        return false;
    // Stopping the timer first means the stored state alone describes the outcome, and the medium
    // is changed once per run.
    timer_.Stop();
    state_ = Apply(medium) ? State::Completed : State::Failed;
    return true;
}

void SanitizeOperation::Fail()
{
    timer_.Stop();
    state_ = State::Failed;
}

bool SanitizeOperation::ClearFailure()
{
    if (state_ != State::Failed || !failureMode_)
        return false;
    state_ = State::Idle;
    return true;
}

void SanitizeOperation::OnPowerCycle()
{
    if (state_ == State::Completed)
        state_ = State::Idle;
}

uint16_t SanitizeOperation::Progress16(double now) const
{
    return state_ == State::Running ? timer_.Progress16(now) : 0xFFFF;
}

bool SanitizeOperation::Apply(Medium& medium) const
{
    switch (method_) {
    case Method::CryptoScramble:
        return medium.ChangeMediaKey();
    case Method::BlockErase:
        return medium.FillZero(0, medium.SizeBytes());
    case Method::Overwrite: {
        // Passes alternate with the inverted pattern; only the last one stays on the medium.
        const bool inverted = overwrite_.invertBetweenPasses && overwrite_.passes % 2 == 0;
        // The first pass writes the pattern as given, so an even count ends inverted: 0x0F0F0F0F
        // leaves 0xF0F0F0F0 after 2 passes and 0x0F0F0F0F after 3.
        const uint32_t value = inverted ? ~overwrite_.pattern : overwrite_.pattern;
        const std::array<uint8_t, 4> bytes { static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24) };
        return medium.FillPattern(0, medium.SizeBytes(), bytes);
    }
    }
    return false;
}

} // namespace emu
