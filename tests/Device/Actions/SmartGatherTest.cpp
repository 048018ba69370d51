/*
 * Checks how the SmartGather action reads a drive's SMART data, stores it as the snapshot before
 * or after the wipe, and holds it against optional limits. Snapshot builds the data the scripted
 * device hands out, Limits carries the options, and MakeGather turns them into an action. Execute
 * then gives the state, and GetDetails the reason, error and exceptions. Gathers on the same
 * device share its stored snapshots, so an earlier one can decide the result of a later one.
 */
#include "Device/Actions/SmartGather.h"

#include "DriveActionFixture.h"

#include "datastructs/StatusCodes.h"

using namespace DriveActionFixture;
using Common::DataStructs::Smart;
using Common::DataStructs::SmartAttribute;

namespace {

// Attribute ids are numbered from 1 in the order given, so the cases have to name only the
// attribute and its raw value. Raw values are text, which lets a case hold a number beyond 32
// bits.
Smart Snapshot(std::vector<std::pair<std::string, std::string>> attributes, std::string health = "PASSED")
{
    Smart smart;
    int id = 1;
    for (auto& [name, raw] : attributes) {
        smart.SmartAttributes.emplace_back(std::to_string(id++), name, raw);
    }
    smart.OverallHealth = std::move(health);
    return smart;
}

// The defaults switch all checks off: -1 sets no limit, while 0 is a real limit that allows
// nothing above zero. The cases fill this by position, so a change in the order of the fields
// changes their meaning without an error for fields of like type.
struct Limits {
    bool pre = true;
    bool failOnHealth = false;
    std::int32_t maxRemapped = -1;
    std::int32_t maxErrorLog = -1;
    // Text, not a string: GCC 12 reads a string in every row of a case table as maybe unset.
    const char* attributes = "";
};

class SmartGatherTest : public DriveActionTest {
protected:
    std::unique_ptr<SmartGather> MakeGather(const Limits& limits)
    {
        return Make<SmartGather>(limits.pre, limits.failOnHealth, limits.maxRemapped, limits.maxErrorLog,
                                 std::string(limits.attributes));
    }
};

// A value fails only when it is above its limit: an error log of 10 passes a limit of 10 and 11
// does not. An attribute the drive does not report cannot fail, and the health text is compared
// without regard to case. In the attribute list, items are split by semicolons and hold a name, a
// comma and the highest allowed value. An item without a comma or with an unknown name has no
// effect, and a raw value of 6 passes a limit of 6.
TEST_F(SmartGatherTest, Limits)
{
    struct Case {
        const char* name;
        Smart smart;
        std::uint64_t errorLog;
        Limits limits;
        ActionState state;
        std::string reason;
        std::vector<std::int32_t> exceptions;
    };
    const Case cases[] = {
        { "no reallocated sectors within 0",
          Snapshot({ { "Reallocated_Sector_Ct", "0" } }),
          0,
          { true, false, 0, -1, "" },
          ActionState::Success,
          "",
          {} },
        { "one reallocated sector over 0",
          Snapshot({ { "Reallocated_Sector_Ct", "1" } }),
          0,
          { true, false, 0, -1, "" },
          ActionState::Failure,
          "Smart remapped sector count too high",
          { StatusCodes::RemapThresholdReached } },
        { "no reallocated attribute",
          Snapshot({ { "Power_On_Hours", "10" } }),
          0,
          { true, false, 0, -1, "" },
          ActionState::Success,
          "",
          {} },
        { "failed health",
          Snapshot({}, "FaIlEd"),
          0,
          { true, true, -1, -1, "" },
          ActionState::Failure,
          "Smart health failure",
          {} },
        { "failed health not checked",
          Snapshot({}, "FAILED"),
          0,
          { true, false, -1, -1, "" },
          ActionState::Success,
          "",
          {} },
        { "passed health", Snapshot({}, "PASSED"), 0, { true, true, -1, -1, "" }, ActionState::Success, "", {} },
        { "attribute over its limit",
          Snapshot({ { "Reported_Uncorrect", "6" }, { "Power_On_Hours", "100" } }),
          0,
          { true, false, -1, -1, "Reported_Uncorrect,5;Power_On_Hours,20000" },
          ActionState::Failure,
          "Smart value Reported_Uncorrect was 6. Highest allowed set at 5",
          {} },
        { "items without comma or unknown names",
          Snapshot({ { "Reported_Uncorrect", "6" } }),
          0,
          { true, false, -1, -1, "Reported_Uncorrect;Unknown_Attribute,1; \"Reported_Uncorrect\" , 6 " },
          ActionState::Success,
          "",
          {} },
        { "raw value beyond 32 bits",
          Snapshot({ { "Head_Flying_Hours", "99999999999" } }),
          0,
          { true, false, -1, -1, "Head_Flying_Hours,5" },
          ActionState::Failure,
          "Smart value Head_Flying_Hours was 99999999999. Highest allowed set at 5",
          {} },
        { "error log at its limit", Snapshot({}), 10, { true, false, -1, 10, "" }, ActionState::Success, "", {} },
        { "error log over its limit",
          Snapshot({}),
          11,
          { true, false, -1, 10, "" },
          ActionState::Failure,
          "Smart error log count too high",
          {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The gather stores its snapshot in the device, so a new device keeps one case's data out
        // of the next.
        device = std::make_shared<ScriptedMemoryDevice>(64);
        device->smart = c.smart;
        device->errorLogCount = c.errorLog;
        auto action = MakeGather(c.limits);
        EXPECT_EQ(action->Execute(cancel), c.state);
        const auto details = action->GetDetails();
        EXPECT_EQ(details.FailureReason, c.reason);
        // Whichever limit fails, the error is CanceledByOption; the reason text tells the limits
        // apart. Of these cases, just the remapped sector limit also adds an exception.
        EXPECT_EQ(details.Error, c.state == ActionState::Success ? ErrorCode::Success : ErrorCode::CanceledByOption);
        EXPECT_EQ(ExceptionIds(details), c.exceptions);
        EXPECT_EQ(details.ActionType, 8u);
        EXPECT_EQ(details.State, 20u);
    }
}

// The first option picks where the snapshot goes: true fills PreWipeSmartData, false
// PostWipeSmartData.
TEST_F(SmartGatherTest, StoresTheSnapshotAsPreOrPost)
{
    device->smart = Snapshot({ { "Reallocated_Sector_Ct", "3" } });
    EXPECT_EQ(MakeGather({ true, false, -1, -1, "" })->Execute(cancel), ActionState::Success);
    EXPECT_EQ(device->GetStorageDevice().PreWipeSmartData.GetReallocatedSectorCount(-1), 3);
    EXPECT_FALSE(device->GetStorageDevice().PostWipeSmartData.HasData());

    // The count changes from 3 to 4 so that the second snapshot cannot be mistaken for the first.
    device->smart = Snapshot({ { "Reallocated_Sector_Ct", "4" } });
    EXPECT_EQ(MakeGather({ false, false, -1, -1, "" })->Execute(cancel), ActionState::Success);
    EXPECT_EQ(device->GetStorageDevice().PostWipeSmartData.GetReallocatedSectorCount(-1), 4);
}

// The drive now reports 0, which is within the limit of 1, but the stored earlier snapshot has 5.
// A post gather therefore checks both snapshots, and either can fail it.
TEST_F(SmartGatherTest, PreSnapshotOverALimitFailsThePostGather)
{
    device->GetStorageDevice().PreWipeSmartData = Snapshot({ { "Reallocated_Sector_Ct", "5" } });
    device->smart = Snapshot({ { "Reallocated_Sector_Ct", "0" } });
    Limits limits { false, false, 1, -1, "" };
    EXPECT_EQ(MakeGather(limits)->Execute(cancel), ActionState::Failure);
}

TEST_F(SmartGatherTest, UnreadableSmartIsSkippedWithoutLimits)
{
    device->smartResult = ErrorCode::NotSupported;
    // Together with the zero limits below, this count would fail the gather if limits were
    // checked. The unreadable SMART data comes first, and the drive's own error is kept.
    device->errorLogCount = 100;
    Limits limits { true, true, 0, 0, "Any,0" };
    auto action = MakeGather(limits);
    EXPECT_EQ(action->Execute(cancel), ActionState::Skipped);
    EXPECT_EQ(action->GetDetails().Error, ErrorCode::NotSupported);
}

TEST_F(SmartGatherTest, CanceledBeforeGathering)
{
    // The flag is set before Execute, so the default options and the device's data play no part in
    // the result.
    cancel = true;
    auto action = MakeGather({});
    EXPECT_EQ(action->Execute(cancel), ActionState::Canceled);
    EXPECT_EQ(action->GetDetails().Error, ErrorCode::Canceled);
}

} // namespace
