/*
 * Runs the Trim action through its outcomes on a scripted device and checks state, error and the
 * number of trims sent. Trimming is optional for the caller: a drive that lacks it or fails it
 * gives Skipped, not Failure, with the error kept in the details.
 */
#include "Device/Actions/Trim.h"

#include "DriveActionFixture.h"

using namespace DriveActionFixture;

namespace {

class TrimTest : public DriveActionTest {};

TEST_F(TrimTest, Outcomes)
{
    struct Case {
        const char* name;
        bool supported;
        bool canceled;
        ErrorCode trim;
        ActionState state;
        ErrorCode error;
        int trims;
    };
    // Support is checked before the cancel flag, so an unsupported drive is Skipped even when
    // canceled. Both checks come before the command, hence zero trims.
    const Case cases[] = {
        { "unsupported even when canceled", false, true, ErrorCode::Success, ActionState::Skipped,
          ErrorCode::NotSupported, 0 },
        { "canceled", true, true, ErrorCode::Success, ActionState::Canceled, ErrorCode::Canceled, 0 },
        { "trimmed", true, false, ErrorCode::Success, ActionState::Success, ErrorCode::Success, 1 },
        { "trim failing is skipped", true, false, ErrorCode::DeviceError, ActionState::Skipped, ErrorCode::DeviceError,
          1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device starts its trim count at zero for the case.
        device = std::make_shared<ScriptedMemoryDevice>(64);
        device->trimSupported = c.supported;
        device->trimResult = c.trim;
        cancel = c.canceled;
        auto action = Make<Trim>();
        EXPECT_EQ(action->Execute(cancel), c.state);
        const auto details = action->GetDetails();
        EXPECT_EQ(details.Error, c.error);
        EXPECT_TRUE(details.FailureReason.empty());
        EXPECT_EQ(details.ActionType, 6u);
        EXPECT_EQ(details.State, 17u);
        EXPECT_EQ(device->trims, c.trims);
    }
}

} // namespace
