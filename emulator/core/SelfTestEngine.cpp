/*
 * Tracks a single self-test and its history. Start arms the timer, then either Update at expiry or
 * Stop before it ends the test, and both go through Record, which fills the log.
 */
#include "emulator/core/SelfTestEngine.h"

#include <cmath>

namespace emu {

bool SelfTestEngine::Start(Kind kind, uint8_t code, double now, double duration)
{
    if (running_)
        return false;
    running_ = true;
    kind_ = kind;
    code_ = code;
    timer_ = TimedOperation(now, duration);
    return true;
}

uint8_t SelfTestEngine::RemainingPercent(double now) const
{
    if (!running_)
        return 0;
    const double remaining = (1.0 - timer_.Progress(now)) * 100.0;
    // A test 42% done has 58% left and reports 60; the cap makes a fresh test report 90 instead of
    // 100.
    return static_cast<uint8_t>(std::min(90.0, std::ceil(remaining / 10.0) * 10.0));
}

void SelfTestEngine::Stop(Result result, double now, uint32_t powerOnHours)
{
    if (!running_)
        return;
    // Must be read before running_ is cleared, because RemainingPercent returns 0 for an idle
    // engine.
    const uint8_t remaining = RemainingPercent(now);
    running_ = false;
    timer_.Stop();
    Record(result, remaining, powerOnHours, std::nullopt);
}

bool SelfTestEngine::Update(double now, uint32_t powerOnHours, std::optional<uint64_t> failingLba)
{
    if (!running_ || !timer_.IsDone(now))
        return false;
    running_ = false;
    timer_.Stop();
    Record(failingLba ? Result::ReadFailure : Result::CompletedOk, failingLba ? 10 : 0, powerOnHours, failingLba);
    return true;
}

void SelfTestEngine::Record(Result result, uint8_t remaining, uint32_t powerOnHours, std::optional<uint64_t> failingLba)
{
    last_ = result;
    log_.push_front(LogEntry { code_, kind_, result, remaining, powerOnHours, failingLba });
    // The oldest entry drops out beyond 21, while writes_ goes on counting.
    if (log_.size() > kLogEntries)
        log_.pop_back();
    ++writes_;
}

} // namespace emu
