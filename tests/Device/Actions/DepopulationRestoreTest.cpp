#include "Device/Actions/DepopulationRestore.h"

#include "DriveActionFixture.h"

#include "datastructs/DeviceNotification.h"
#include "datastructs/StatusCodes.h"

using namespace DriveActionFixture;

namespace {

class DepopulationRestoreTest : public DriveActionTest {
protected:
    DepopulationRestoreTest()
    {
        device->depopulationSupported = true;
        device->GetStorageDevice().DepopulatedElementCount = 2;
        device->GetStorageDevice().Notifications.emplace_back(DepopulationRestore::DepopulationNotification);
        device->depopulationStatus = { ErrorCode::Pending, ErrorCode::Pending };
    }
};

TEST_F(DepopulationRestoreTest, NothingToRestore)
{
    device->GetStorageDevice().DepopulatedElementCount = 0;
    auto action = Make<DepopulationRestore>();
    EXPECT_EQ(action->Execute(cancel), ActionState::Skipped);
    EXPECT_EQ(action->GetDetails().Error, ErrorCode::Success);
    EXPECT_EQ(device->restores, 0);

    device->depopulationSupported = false;
    action = Make<DepopulationRestore>();
    EXPECT_EQ(action->Execute(cancel), ActionState::Skipped);
    EXPECT_EQ(action->GetDetails().Error, ErrorCode::NotSupported);
}

TEST_F(DepopulationRestoreTest, RestoreCompletesAndClearsTheNotification)
{
    auto action = Make<DepopulationRestore>();
    EXPECT_EQ(action->Execute(cancel), ActionState::Success);
    EXPECT_EQ(device->depopulationChecks, 3);
    EXPECT_EQ(Elapsed(), 180);
    EXPECT_FALSE(device->GetStorageDevice().HasNotification(DepopulationRestore::DepopulationNotification));
    EXPECT_TRUE(action->GetDetails().Exceptions.empty());
}

TEST_F(DepopulationRestoreTest, ElementsLeftAreReported)
{
    device->elementsLeft = 1;
    auto action = Make<DepopulationRestore>();
    EXPECT_EQ(action->Execute(cancel), ActionState::Success);
    EXPECT_EQ(ExceptionIds(action->GetDetails()), std::vector<std::int32_t> { StatusCodes::DepopulatedAreasLeft });
    EXPECT_TRUE(device->GetStorageDevice().HasNotification(DepopulationRestore::DepopulationNotification));
}

TEST_F(DepopulationRestoreTest, DefaultTimeoutDrivesTheProgress)
{
    device->depopulationStatusAfter = ErrorCode::Pending;
    auto action = Make<DepopulationRestore>();
    double half = 0;
    clock->OnSleep([&](std::chrono::milliseconds) {
        if (Elapsed() == 43200) {
            std::int32_t remaining = 0;
            action->GetProgress(half, remaining);
            EXPECT_EQ(remaining, 43200);
            device->depopulationStatusAfter = ErrorCode::Success;
        }
    });
    EXPECT_EQ(action->Execute(cancel), ActionState::Success);
    EXPECT_DOUBLE_EQ(half, 50.0);
}

TEST_F(DepopulationRestoreTest, TimesOutInItsOwnLoopWithoutPolling)
{
    device->depopulationTimeout = 60;
    device->depopulationStatusAfter = ErrorCode::Pending;
    auto action = Make<DepopulationRestore>();
    EXPECT_EQ(action->Execute(cancel), ActionState::Failure);
    const auto details = action->GetDetails();
    EXPECT_EQ(details.Error, ErrorCode::Timeout);
    EXPECT_EQ(details.FailureReason, "Depopulation restore operation timed out");
    EXPECT_GT(Elapsed(), 36060);
    EXPECT_LE(Elapsed(), 36060 + 60);
}

TEST_F(DepopulationRestoreTest, ProgressPollDeclaresTheTimeout)
{
    device->depopulationTimeout = 60;
    device->depopulationStatusAfter = ErrorCode::Pending;
    auto action = Make<DepopulationRestore>();
    clock->OnSleep([&](std::chrono::milliseconds) {
        if (Elapsed() == 36090) {
            double percent = 0;
            std::int32_t remaining = 0;
            action->GetProgress(percent, remaining);
            EXPECT_DOUBLE_EQ(percent, 100.0);
        }
    });
    EXPECT_EQ(action->Execute(cancel), ActionState::Failure);
    EXPECT_EQ(action->GetDetails().Error, ErrorCode::Timeout);
    EXPECT_EQ(Elapsed(), 36120);
}

TEST_F(DepopulationRestoreTest, FailuresAndCancel)
{
    device->restoreResult = ErrorCode::CommandAborted;
    auto action = Make<DepopulationRestore>();
    EXPECT_EQ(action->Execute(cancel), ActionState::Failure);
    EXPECT_EQ(action->GetDetails().FailureReason, "Failed to execute depopulation restore command");

    device->restoreResult = ErrorCode::Success;
    device->depopulationStatus = { ErrorCode::Pending, ErrorCode::DeviceError };
    action = Make<DepopulationRestore>();
    EXPECT_EQ(action->Execute(cancel), ActionState::Failure);
    EXPECT_EQ(action->GetDetails().FailureReason, "Depopulation restore operation encountered an error");
    EXPECT_EQ(action->GetDetails().Error, ErrorCode::DeviceError);

    device->depopulationStatusAfter = ErrorCode::Pending;
    clock = std::make_shared<FakeActionClock>();
    const std::int64_t start = clock->Now();
    clock->OnSleep([&](std::chrono::milliseconds) {
        if ((clock->Now() - start) / 10'000'000 == 150) {
            cancel = true;
        }
    });
    action = Make<DepopulationRestore>();
    EXPECT_EQ(action->Execute(cancel), ActionState::Canceled);
    EXPECT_EQ(action->GetDetails().Error, ErrorCode::Canceled);
    EXPECT_EQ((clock->Now() - start) / 10'000'000, 150);
}

} // namespace
