#include "Device/Actions/PsidRevert.h"

#include "DriveActionFixture.h"

using namespace DriveActionFixture;

namespace {

class PsidRevertTest : public DriveActionTest {};

TEST_F(PsidRevertTest, Outcomes)
{
    struct Case {
        const char* name;
        bool tcg;
        const char* psid;
        bool canceled;
        ErrorCode revert;
        ActionState state;
        ErrorCode error;
        int reverts;
    };
    const Case cases[] = {
        { "no TCG features, PSID set", false, "PSID0123", false, ErrorCode::Success, ActionState::Skipped,
          ErrorCode::NotSupported, 0 },
        { "empty PSID", true, "", false, ErrorCode::Success, ActionState::Failure, ErrorCode::InvalidParameter, 0 },
        { "canceled", true, "PSID0123", true, ErrorCode::Success, ActionState::Canceled, ErrorCode::Canceled, 0 },
        { "reverted", true, "PSID0123", false, ErrorCode::Success, ActionState::Success, ErrorCode::Success, 1 },
        { "wrong PSID", true, "WRONG", false, ErrorCode::AuthorizationFailed, ActionState::Failure,
          ErrorCode::AuthorizationFailed, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device = std::make_shared<ScriptedMemoryDevice>(64);
        device->GetStorageDevice().SupportsTcgFeatures = c.tcg;
        device->GetStorageDevice().PSID = c.psid;
        device->revertResult = c.revert;
        cancel = c.canceled;
        auto action = Make<PsidRevert>();
        EXPECT_EQ(action->Execute(cancel), c.state);
        const auto details = action->GetDetails();
        EXPECT_EQ(details.Error, c.error);
        EXPECT_TRUE(details.FailureReason.empty());
        EXPECT_EQ(details.ActionType, 17u);
        EXPECT_EQ(details.State, 32u);
        EXPECT_EQ(device->reverts, c.reverts);
    }
}

} // namespace
