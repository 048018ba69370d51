/*
 * Pins down how two visitors turn a plan of device actions into figures: ActionStatus into live
 * progress, OperationSummary into an end-of-run tally. Step builds the details of one action,
 * FixedAction freezes them behind IAction, and Accept hands that action to the visitor under test.
 * Poll does this for a list of steps with a single ActionStatus, so results build up in list
 * order. Time is passed in as ticks instead of being read from a clock, which keeps the expected
 * values exact.
 */
#include "Device/Actions/ActionStatus.h"

#include "Device/Actions/CompositeAction.h"
#include "Device/Actions/IAction.h"
#include "Device/Actions/OperationSummary.h"

#include "datastructs/ProgressStates.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ToInt;

namespace {

// Drive size shared by the tests. Target shares, processed counts and the summary's drive size are
// all based on it, so expected values written as literals, such as percentages and seconds, depend
// on the ratios to it staying the same.
constexpr std::uint64_t Sectors = 1'000'000;
constexpr std::int64_t TicksPerSecond = 10'000'000;

// An action frozen in one state, reporting a fixed progress.
class FixedAction : public IAction {
public:
    FixedAction(ActionDetails details, double percent = 0.0, std::int32_t seconds = 0)
        : m_details(std::move(details))
        , m_percent(percent)
        , m_seconds(seconds)
    {
    }
    ActionState GetState() const override { return m_details.ActionState; }
    ActionDetails GetDetails() const override { return m_details; }
    ActionState Execute(const std::atomic<bool>&) override { return m_details.ActionState; }
    ActionState Accept(IActionVisitor& visitor) const override { return visitor.Visit(*this); }
    // Always reports progress as available, even for pending or finished states. Percent and
    // seconds are whatever the test supplied and need not agree with the sector counts in the
    // details, which lets a test tell which source a result came from.
    bool GetProgress(double& percent, std::int32_t& seconds) const override
    {
        percent = m_percent;
        seconds = m_seconds;
        return true;
    }

private:
    ActionDetails m_details;
    double m_percent;
    std::int32_t m_seconds;
};

// Fields not set here keep the defaults of ActionDetails, so a test adds sector counts, errors,
// speed or times afterwards. targetShare is a fraction of the drive: 0.1 gives 100,000 target
// sectors. progressState selects the method within a type, such as which self-test or which
// firmware erase.
ActionDetails Step(ActionType type, ActionState state, double targetShare, std::uint32_t progressState = 0)
{
    ActionDetails details;
    details.ActionType = ToInt(type);
    details.ActionState = state;
    details.State = progressState;
    details.DeviceSectors = Sectors;
    details.TargetSectorsToProcess = static_cast<std::uint64_t>(targetShare * Sectors);
    return details;
}

// One action as a poll sees it. The defaults let a test give details alone when the action's own
// percent and estimate don't matter.
struct Visited {
    ActionDetails details;
    double percent = 0.0;
    std::int32_t seconds = 0;
};

// Plays one poll at the time now, in ticks, 100 s by default. The order of steps matters, since
// the current step and the speed depend on what was visited before. Each action lives for one loop
// pass, and the status is returned by value.
ActionStatus Poll(const std::vector<Visited>& steps, std::int64_t now = 100 * TicksPerSecond)
{
    ActionStatus status(now);
    for (const auto& step : steps) {
        FixedAction action(step.details, step.percent, step.seconds);
        action.Accept(status);
    }
    return status;
}

// Sector work weighs its share of the drive with a floor: a share of 0.001 counts as 0.01.
// Self-tests have no target sectors here, so their weight comes from the progress state. Trim
// weighs nothing even with the whole drive as its target.
TEST(ActionStatusTest, WeightsFollowTheShareOfTheDriveAndTheSelfTestKind)
{
    struct Case {
        ActionDetails details;
        double weight;
    } cases[] = {
        { Step(ActionType::Overwrite, ActionState::Pending, 1.0), 1.0 },
        { Step(ActionType::PartialVerify, ActionState::Pending, 0.1), 0.1 },
        { Step(ActionType::FullVerify, ActionState::Pending, 0.001), 0.01 },
        { Step(ActionType::SelfTest, ActionState::Pending, 0, ProgressStates::SmartTestExtended), 0.6 },
        { Step(ActionType::SelfTest, ActionState::Pending, 0, ProgressStates::SmartTestConveyance), 0.3 },
        { Step(ActionType::SelfTest, ActionState::Pending, 0, ProgressStates::SmartTestShort), 0.2 },
        { Step(ActionType::Trim, ActionState::Pending, 1.0), 0.0 },
    };
    for (const auto& c : cases) {
        // The type printed on failure is the same for the three self-test rows, so compare the
        // expected weight to see which one failed.
        EXPECT_DOUBLE_EQ(ActionStatus::Weight(c.details), c.weight) << c.details.ActionType;
    }
}

TEST(ActionStatusTest, PendingVerifyCountsAgainstTheOverallPercent)
{
    auto status = Poll({ { Step(ActionType::Overwrite, ActionState::Success, 1.0) },
                         { Step(ActionType::PartialVerify, ActionState::Pending, 0.1) } });
    // The finished overwrite gives 1.0 * 100, and the pending verify adds 0.1 to the divisor but
    // nothing to the sum: 100 / 1.1, about 90.9.
    EXPECT_NEAR(status.OverallPercent, 100.0 / 1.1, 1e-9);
    EXPECT_EQ(status.Visited, 2);
}

TEST(ActionStatusTest, SkippedActionNeitherAddsNorTakes)
{
    auto running = Step(ActionType::PartialVerify, ActionState::InProgress, 0.1);
    // 50,000 of the 100,000 target sectors, matching the 50 percent passed in below.
    running.SectorsProcessed = Sectors / 20;
    auto status = Poll({ { Step(ActionType::Overwrite, ActionState::Success, 1.0) },
                         { Step(ActionType::PartialVerify, ActionState::Skipped, 0.1) },
                         { running, 50.0, 7 } });
    // 1.0 * 100 + 0.1 * 50 = 105 over a total weight of 1.1. Had the skipped verify counted, the
    // divisor would be 1.2. It still takes up a position, so the running action is step 3.
    EXPECT_NEAR(status.OverallPercent, 105.0 / 1.1, 1e-9);
    EXPECT_EQ(status.CurrentStep, 3);
    EXPECT_DOUBLE_EQ(status.StepPercent, 50.0);
}

TEST(ActionStatusTest, RunningExtendedSelfTestReportsItsOwnRemainingTime)
{
    auto status = Poll(
        { { Step(ActionType::SelfTest, ActionState::InProgress, 0, ProgressStates::SmartTestExtended), 50.0, 1234 } });
    // 0.6 * 50 = 30. The sum is not divided by the lone weight of 0.6, which would give 50: a plan
    // weighing less than 1 is not scaled up to fill the bar.
    EXPECT_DOUBLE_EQ(status.OverallPercent, 30.0);
    EXPECT_EQ(status.SecondsRemaining, 1234);
}

TEST(ActionStatusTest, NothingProcessedKeepsTheActionsEstimate)
{
    // With no sectors processed there is no rate to extrapolate from, so the 99 s given by the
    // action must come through.
    auto status = Poll({ { Step(ActionType::Overwrite, ActionState::InProgress, 1.0), 0.0, 99 } });
    EXPECT_DOUBLE_EQ(status.OverallPercent, 0.0);
    EXPECT_EQ(status.SecondsRemaining, 99);
}

TEST(ActionStatusTest, RemainingTimeScalesTheElapsedTimeInFloatingPoint)
{
    auto running = Step(ActionType::Overwrite, ActionState::InProgress, 1.0);
    running.StartTime = 0;
    running.SectorsProcessed = Sectors / 4;
    running.ReadErrors = 2;
    running.WriteErrors = 3;
    running.DirtySectors = 4;
    // 30 s for a quarter: 90 s for the other three quarters.
    auto status = Poll({ { running, 25.0, 5 } }, 30 * TicksPerSecond);
    EXPECT_EQ(status.SecondsRemaining, 90);
    EXPECT_DOUBLE_EQ(status.OverallPercent, 25.0);
    EXPECT_EQ(status.ReadErrors, 2u);
    EXPECT_EQ(status.WriteErrors, 3u);
    EXPECT_EQ(status.DirtySectors, 4u);
}

// A pre-firmware pass is visited like other steps, but its 5 write errors must stay out of the
// total.
TEST(ActionStatusTest, CompanionPassesDoNotAddErrors)
{
    auto pre = Step(ActionType::OverwritePreFirmware, ActionState::Success, 0.1);
    pre.WriteErrors = 5;
    auto status = Poll({ { pre } });
    EXPECT_EQ(status.WriteErrors, 0u);
}

TEST(OperationSummaryTest, CountsFinishedActionsByMethod)
{
    auto pass = Step(ActionType::Overwrite, ActionState::Success, 1.0, ProgressStates::Erase);
    // Ten sectors more than the drive holds, to exercise the cap checked below.
    pass.SectorsProcessed = Sectors + 10;
    pass.WriteErrors = 10;
    auto verify = Step(ActionType::FullVerify, ActionState::Success, 1.0, ProgressStates::Verify);
    verify.SectorsProcessed = Sectors;
    verify.ReadErrors = 1;
    verify.DirtySectors = 2;
    auto failed = Step(ActionType::FirmwareErase, ActionState::Failure, 1.0, ProgressStates::SanitizeBlockErase);
    failed.FailureReason = "first";
    // Visited after the failed erase, so its reason and state are the ones that must remain.
    auto canceled = Step(ActionType::Trim, ActionState::Canceled, 0, ProgressStates::Trim);
    canceled.FailureReason = "second";

    const std::vector<ActionDetails> steps {
        pass,
        verify,
        Step(ActionType::OverwritePreFirmware, ActionState::Success, 0.1, ProgressStates::PreFirmwareErase),
        Step(ActionType::FirmwareErase, ActionState::Success, 1.0, ProgressStates::EnhancedSecureErase),
        Step(ActionType::FirmwareErase, ActionState::Success, 1.0, ProgressStates::SanitizeCryptoScramble),
        Step(ActionType::FirmwareErase, ActionState::Success, 1.0, ProgressStates::SanitizeOverwrite),
        Step(ActionType::FirmwareErase, ActionState::Success, 1.0, ProgressStates::FormatCryptoErase),
        Step(ActionType::FirmwareErase, ActionState::Success, 1.0, ProgressStates::FormatUserDataErase),
        Step(ActionType::FirmwareErase, ActionState::Success, 1.0, ProgressStates::TcgCryptoErase),
        Step(ActionType::FirmwareErase, ActionState::Success, 1.0, ProgressStates::TcgUnmap),
        Step(ActionType::Trim, ActionState::Success, 0, ProgressStates::Trim),
        Step(ActionType::SelfTest, ActionState::Success, 0, ProgressStates::SmartTestConveyance),
        failed,
        canceled,
        Step(ActionType::Overwrite, ActionState::Pending, 1.0),
        Step(ActionType::Overwrite, ActionState::InProgress, 1.0),
    };
    // Visited one by one: a group stops its visit at the first failed child.
    OperationSummary summary(Sectors);
    for (const auto& s : steps) {
        FixedAction(s).Accept(summary);
    }

    // 14 of the 16 steps are kept; the pending and the running overwrite are left out. Failed and
    // canceled steps are recorded too, though they add no pass.
    EXPECT_EQ(summary.Details.size(), steps.size() - 2);
    EXPECT_EQ(summary.OverwritePasses, 8); // the pass and seven firmware erasures, not the pre-firmware pass
    EXPECT_EQ(summary.EnhancedSecureErasePasses, 1);
    EXPECT_EQ(summary.SanitizeBlockErasePasses, 0);
    EXPECT_EQ(summary.SanitizeCryptoPasses, 1);
    EXPECT_EQ(summary.SanitizeOverwritePasses, 1);
    EXPECT_EQ(summary.FormatPasses, 2);
    // Stays true although a user data erase follows the crypto erase; a later plain format must
    // not clear it. TcgCrypto behaves the same way with the unmap that follows.
    EXPECT_TRUE(summary.CryptographicFormat);
    EXPECT_EQ(summary.TcgFirmwarePasses, 2);
    EXPECT_TRUE(summary.TcgCrypto);
    EXPECT_EQ(summary.TrimPasses, 1);
    EXPECT_EQ(summary.SelfTestType, ToInt(Common::DataStructs::SelfTestType::Conveyance));
    EXPECT_EQ(summary.SelfTestState, ActionState::Success);
    EXPECT_EQ(summary.FailureReason, "second");
    EXPECT_EQ(summary.LastFailingState, ActionState::Canceled);
    // The processed count is capped at the drive size before the 10 write errors come off:
    // 1,000,010 becomes 1,000,000, then 999,990. Without the cap the errors would be hidden.
    EXPECT_EQ(summary.SectorsOverwritten, Sectors - 10);
    // Only the read error is subtracted; the two dirty sectors were read, so they still count as
    // verified.
    EXPECT_EQ(summary.SectorsVerified, Sectors - 1);
    EXPECT_EQ(summary.ReadErrors, 1u);
    EXPECT_EQ(summary.WriteErrors, 10u);
    EXPECT_EQ(summary.DirtySectors, 2u);
}

TEST(OperationSummaryTest, NothingFinishedLeavesEverythingEmpty)
{
    // Goes through a CompositeAction, so this also covers a summary reaching a child by way of its
    // group. The group takes ownership of the children.
    std::vector<std::unique_ptr<IAction>> children;
    children.push_back(std::make_unique<FixedAction>(Step(ActionType::Overwrite, ActionState::Pending, 1.0)));
    CompositeAction root(std::move(children));
    OperationSummary summary(Sectors);
    root.Accept(summary);
    EXPECT_TRUE(summary.Details.empty());
    EXPECT_EQ(summary.OverwritePasses, 0);
    EXPECT_EQ(summary.SectorsOverwritten, 0u);
    EXPECT_TRUE(summary.FailureReason.empty());
}

// The speed shown is the running pass's once it has one, else the last finished pass's:
// passes shorter than a speed reading (small drives) still show what the drive does.
TEST(ActionStatusTest, SpeedIsTheRunningPassesOrElseTheLastFinishedOnes)
{
    const auto pass = [](ActionState state, double speed) {
        ActionDetails details = Step(ActionType::Overwrite, state, 1.0);
        details.Speed = speed;
        // Percent and seconds stay at zero, since these cases look at speed alone. A speed of 0.0
        // stands for not measured.
        return Visited { details };
    };
    struct Case {
        const char* name;
        std::vector<Visited> steps;
        double speed;
    };
    const Case cases[] = {
        { "running pass measured", { pass(ActionState::Success, 80.0), pass(ActionState::InProgress, 120.0) }, 120.0 },
        { "running pass not yet measured",
          { pass(ActionState::Success, 80.0), pass(ActionState::InProgress, 0.0) },
          80.0 },
        { "the latest finished pass counts",
          { pass(ActionState::Success, 80.0), pass(ActionState::Success, 95.0), pass(ActionState::InProgress, 0.0) },
          95.0 },
        { "a finished step without a speed keeps the one before",
          { pass(ActionState::Success, 80.0), pass(ActionState::Success, 0.0), pass(ActionState::InProgress, 0.0) },
          80.0 },
        { "nothing measured yet", { pass(ActionState::InProgress, 0.0) }, 0.0 },
    };
    for (const Case& c : cases) {
        // Adds the case name to a failure message, as the speeds alone repeat between rows.
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(Poll(c.steps).Speed, c.speed);
    }
}

} // namespace
