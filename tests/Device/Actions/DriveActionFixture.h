#pragma once

// Shared set-up of the tests of the actions that ask the drive itself to act: a
// scripted in-memory drive, a stepping clock and a cancel flag.

#include "Device/Actions/DeviceAction.h"

#include "datastructs/OperationException.h"

#include "support/FakeActionClock.h"
#include "support/ScriptedMemoryDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace DriveActionFixture {

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ErrorCode;

class DriveActionTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedMemoryDevice> device = std::make_shared<ScriptedMemoryDevice>(1024);
    std::shared_ptr<FakeActionClock> clock = std::make_shared<FakeActionClock>();
    std::atomic<bool> cancel { false };

    template <class Action, class... Args>
    std::unique_ptr<Action> Make(Args&&... args)
    {
        auto action = std::make_unique<Action>(device, std::forward<Args>(args)...);
        action->SetClock(clock);
        return action;
    }

    // Seconds the clock has run since the test began.
    std::int64_t Elapsed() const { return (clock->Now() - m_start) / 10'000'000; }

private:
    std::int64_t m_start = clock->Now();
};

inline std::vector<std::int32_t> ExceptionIds(const ActionDetails& details)
{
    std::vector<std::int32_t> ids;
    for (const auto& exception : details.Exceptions) {
        ids.push_back(exception.Id);
    }
    return ids;
}

} // namespace DriveActionFixture
