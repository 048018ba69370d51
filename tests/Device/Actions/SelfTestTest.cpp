/*
 * Runs the SelfTest action against a scripted drive and a fake clock, so a 90 minute test needs no
 * real waiting. A test sets the drive's answers on device, builds the action with Make, runs it
 * with Execute and reads the outcome from GetDetails. The clock's sleep callback is the way to act
 * in the middle of a run, since Execute does not return until the action has ended. Settings on
 * device and cancel stay in force for later runs in the same test, so their order matters.
 */
#include "Device/Actions/SelfTest.h"

#include "DriveActionFixture.h"

#include "datastructs/StatusCodes.h"

using namespace DriveActionFixture;
using Common::DataStructs::SelfTestType;

namespace {

class SelfTestTest : public DriveActionTest {
protected:
    // Conveyance is left out on purpose of the list: SkippedAndFailedStarts needs one type the
    // drive does not offer.
    SelfTestTest() { device->selfTests = { SelfTestType::Short, SelfTestType::Extended }; }
};

// Nothing is executed here, so state and weight must be right from construction, even for types
// the drive does not list. The targets equal 20, 60 and 30 percent of the 1024 device sectors,
// rounded down: 204.8 gives 204, 614.4 gives 614 and 307.2 gives 307.
TEST_F(SelfTestTest, StateAndWeightByType)
{
    struct Case {
        SelfTestType type;
        std::uint32_t state;
        std::uint64_t target;
    };
    const Case cases[] = {
        { SelfTestType::Short, 28, 204 },   { SelfTestType::Extended, 29, 614 }, { SelfTestType::Conveyance, 30, 307 },
        { SelfTestType::Selective, 31, 0 }, { SelfTestType::Abort, 18, 0 },      { SelfTestType::Offline, 18, 0 },
    };
    for (const auto& c : cases) {
        const auto details = Make<SelfTest>(c.type, false)->GetDetails();
        EXPECT_EQ(details.State, c.state);
        EXPECT_EQ(details.TargetSectorsToProcess, c.target);
        EXPECT_EQ(details.DeviceSectors, 1024u);
        EXPECT_EQ(details.ActionType, 9u);
    }
}

TEST_F(SelfTestTest, WaitsTheAnnouncedTimeThenPolls)
{
    device->selfTestMinutes = 90;
    auto test = Make<SelfTest>(SelfTestType::Extended, false);
    // Starting at 0 makes the lower bound below fail if the callback never meets second 2702.
    double atHalf = 0;
    // Progress is read from inside a sleep, while Execute is still running. 2702 of 5403 seconds
    // is 50.01 percent, which fits between the two bounds.
    clock->OnSleep([&](std::chrono::milliseconds) {
        std::int32_t remaining = 0;
        if (Elapsed() == 2702) {
            test->GetProgress(atHalf, remaining);
        }
    });
    EXPECT_EQ(test->Execute(cancel), ActionState::Success);
    EXPECT_GT(atHalf, 50.0);
    EXPECT_LT(atHalf, 50.1);
    // 90 minutes are 5400 sleeps of one second; the run takes three more.
    EXPECT_EQ(clock->SleepCount(std::chrono::seconds(1)), 5403u);
    EXPECT_EQ(ExceptionIds(test->GetDetails()), std::vector<std::int32_t> { StatusCodes::SelfTestCompleted });
}

// The status answers are used up in order. Pending costs a 15 second wait, an unreadable answer
// (NotSupported or InvalidBuffer) a 3 second wait, and the third unreadable one ends the run as
// Skipped, its own wait included. DeviceError ends the run at once as a failed test.
TEST_F(SelfTestTest, StatusAnswers)
{
    struct Case {
        const char* name;
        std::deque<ErrorCode> status;
        ActionState state;
        ErrorCode error;
        const char* reason;
        std::size_t runningWaits;
        std::size_t unreadableWaits;
        std::vector<std::int32_t> exceptions;
    };
    const Case cases[] = {
        { "running twice",
          { ErrorCode::Pending, ErrorCode::Pending, ErrorCode::Success },
          ActionState::Success,
          ErrorCode::Success,
          "",
          2,
          0,
          { StatusCodes::SelfTestCompleted } },
        { "drive reports the test failed",
          { ErrorCode::DeviceError },
          ActionState::Failure,
          ErrorCode::DeviceError,
          "Self-test failed",
          0,
          0,
          {} },
        { "unreadable three times",
          { ErrorCode::NotSupported, ErrorCode::InvalidBuffer, ErrorCode::NotSupported },
          ActionState::Skipped,
          ErrorCode::NotSupported,
          "Self-test result could not be read from the drive",
          0,
          3,
          {} },
        { "unreadable twice then ended",
          { ErrorCode::NotSupported, ErrorCode::NotSupported, ErrorCode::Success },
          ActionState::Success,
          ErrorCode::Success,
          "",
          0,
          2,
          { StatusCodes::SelfTestCompleted } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sleep counts add up on a clock, so a case needs a new one before its action is built.
        clock = std::make_shared<FakeActionClock>();
        device->selfTestStatus = c.status;
        auto test = Make<SelfTest>(SelfTestType::Short, false);
        EXPECT_EQ(test->Execute(cancel), c.state);
        const auto details = test->GetDetails();
        EXPECT_EQ(details.Error, c.error);
        EXPECT_EQ(details.FailureReason, c.reason);
        EXPECT_EQ(clock->SleepCount(std::chrono::seconds(15)), c.runningWaits);
        EXPECT_EQ(clock->SleepCount(std::chrono::seconds(3)), c.unreadableWaits);
        EXPECT_EQ(ExceptionIds(details), c.exceptions);
    }
}

TEST_F(SelfTestTest, CancelAbortsTheTestOnTheDrive)
{
    clock->OnSleep([&](std::chrono::milliseconds) {
        if (Elapsed() == 10) {
            cancel = true;
        }
    });
    auto test = Make<SelfTest>(SelfTestType::Short, false);
    EXPECT_EQ(test->Execute(cancel), ActionState::Canceled);
    // An assertion that stops the test, because the next line indexes the second start. The first
    // start is the self-test itself, the second the abort sent to the drive.
    ASSERT_EQ(device->selfTestStarts.size(), 2u);
    EXPECT_EQ(device->selfTestStarts[1], std::make_pair(SelfTestType::Abort, false));
    const auto details = test->GetDetails();
    EXPECT_EQ(details.Error, ErrorCode::Canceled);
    EXPECT_EQ(ExceptionIds(details), std::vector<std::int32_t> { StatusCodes::SelfTestCanceled });
    // No further wait follows once the flag is seen.
    EXPECT_EQ(Elapsed(), 10);
}

// A captive start returns when the test is over, so there is nothing to wait for or to poll. With
// command set 3 the same request goes out as not captive, and the waiting is back.
TEST_F(SelfTestTest, CaptiveModeWaitsInsideTheCommand)
{
    auto test = Make<SelfTest>(SelfTestType::Short, true);
    EXPECT_EQ(test->Execute(cancel), ActionState::Success);
    EXPECT_EQ(device->selfTestStarts.front(), std::make_pair(SelfTestType::Short, true));
    EXPECT_TRUE(clock->Sleeps().empty());
    EXPECT_EQ(device->statusQueries, 0);

    // Cleared so that front() below is the start of the second run. The clock can stay, as it was
    // just shown to hold no sleeps.
    device->selfTestStarts.clear();
    device->commandSet = 3;
    test = Make<SelfTest>(SelfTestType::Short, true);
    EXPECT_EQ(test->Execute(cancel), ActionState::Success);
    EXPECT_EQ(device->selfTestStarts.front(), std::make_pair(SelfTestType::Short, false));
    EXPECT_FALSE(clock->Sleeps().empty());
}

TEST_F(SelfTestTest, SkippedAndFailedStarts)
{
    cancel = false;
    auto unsupported = Make<SelfTest>(SelfTestType::Conveyance, false);
    EXPECT_EQ(unsupported->Execute(cancel), ActionState::Skipped);
    EXPECT_EQ(unsupported->GetDetails().Error, ErrorCode::NotSupported);

    device->selfTestMinutes = 0;
    auto noDuration = Make<SelfTest>(SelfTestType::Short, false);
    EXPECT_EQ(noDuration->Execute(cancel), ActionState::Skipped);
    // Neither skipped run may have sent a start; this has to be checked before the next action
    // sends one.
    EXPECT_TRUE(device->selfTestStarts.empty());

    // A duration above zero is needed to get past the skip and reach the refused start.
    device->selfTestMinutes = 2;
    device->selfTestStartResult = ErrorCode::CommandAborted;
    auto failed = Make<SelfTest>(SelfTestType::Short, false);
    EXPECT_EQ(failed->Execute(cancel), ActionState::Failure);
    EXPECT_EQ(failed->GetDetails().FailureReason, "Failed to execute self test");
    EXPECT_EQ(failed->GetDetails().Error, ErrorCode::CommandAborted);

    // The drive still refuses starts, so Canceled instead of Failure shows that the flag is looked
    // at first.
    cancel = true;
    auto canceled = Make<SelfTest>(SelfTestType::Short, false);
    EXPECT_EQ(canceled->Execute(cancel), ActionState::Canceled);
}

} // namespace
