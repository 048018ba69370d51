#include "Device/Actions/CompositeAction.h"
#include "Device/Actions/EnsureRemappedErasure.h"
#include "Device/Actions/FallbackAction.h"

#include "DriveActionFixture.h"

#include "common/Options/OptionNames.h"
#include "datastructs/ProgressStates.h"
#include "datastructs/StatusCodes.h"

using namespace DriveActionFixture;
using Common::DataStructs::Smart;
using T = FirmwareEraseType;
namespace Names = Common::OptionNames;

namespace {

Smart Remapped(const char* raw)
{
    Smart smart;
    smart.SmartAttributes.emplace_back("5", "Reallocated_Sector_Ct", raw);
    return smart;
}

ActionDetails Completed(ActionState state, std::uint32_t progressState)
{
    ActionDetails details;
    details.ActionState = state;
    details.State = progressState;
    return details;
}

class EnsureRemappedErasureTest : public DriveActionTest {
protected:
    EnsureRemappedErasureTest()
    {
        device->GetStorageDevice().PostWipeSmartData = Remapped("8");
        device->supported = { T::SanitizeBlock, T::Enhanced, T::ScsiFormatUnit, T::SecureErase };
    }

    std::unique_ptr<EnsureRemappedErasure> MakeEnsure() { return Make<EnsureRemappedErasure>(options); }

    Options options;
};

TEST_F(EnsureRemappedErasureTest, SmartDecidesWhetherItRuns)
{
    struct Case {
        const char* name;
        Smart pre;
        Smart post;
        ActionState state;
        const char* reason;
    };
    Smart other;
    other.OverallHealth = "PASSED";
    const Case cases[] = {
        { "no SMART at all", {}, {}, ActionState::Skipped, "SMART data not available" },
        { "post without the attribute", {}, other, ActionState::Skipped, "No remapped sectors detected" },
        { "post with none remapped", Remapped("4"), Remapped("0"), ActionState::Skipped,
          "No remapped sectors detected" },
        { "post missing, pre has some", Remapped("4"), {}, ActionState::Success, "" },
        { "post has some", {}, Remapped("2"), ActionState::Success, "" },
    };
    options.SetBool(Names::UseSanitizeDeviceBlockErase, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device->erased.clear();
        device->GetStorageDevice().PreWipeSmartData = c.pre;
        device->GetStorageDevice().PostWipeSmartData = c.post;
        auto action = MakeEnsure();
        EXPECT_EQ(action->Execute(cancel), c.state);
        EXPECT_EQ(action->GetDetails().FailureReason, c.reason);
        EXPECT_EQ(device->erased.empty(), c.state == ActionState::Skipped);
    }
}

TEST_F(EnsureRemappedErasureTest, AnEarlierRemappedErasingFirmwareEraseIsEnough)
{
    options.SetBool(Names::UseSanitizeDeviceBlockErase, true);
    struct Case {
        std::int32_t commandSet;
        std::vector<ActionDetails> completed;
        bool performed;
    };
    const Case cases[] = {
        { 1, { Completed(ActionState::Success, ProgressStates::SanitizeBlockErase) }, true },
        { 1, { Completed(ActionState::Success, ProgressStates::SecureErase) }, false },
        { 1, { Completed(ActionState::Failure, ProgressStates::SanitizeBlockErase) }, false },
        { 2, { Completed(ActionState::Success, ProgressStates::FormatUnit) }, true },
        { 2, { Completed(ActionState::Success, ProgressStates::SanitizeBlockErase) }, false },
        { 4, { Completed(ActionState::Success, ProgressStates::EnhancedSecureErase) }, true },
    };
    for (const auto& c : cases) {
        device->commandSet = c.commandSet;
        auto action = MakeEnsure();
        action->SetCompletedActions(c.completed);
        EXPECT_EQ(action->WasRemappedErasingFirmwarePerformed(), c.performed) << c.commandSet;
    }
}

TEST_F(EnsureRemappedErasureTest, FindsAFirmwareEraseNestedInAFallback)
{
    options.SetBool(Names::UseSanitizeDeviceBlockErase, true);
    FirmwareMethodSelection selection;
    selection.Set(T::SanitizeBlock, true);
    auto firmware = Make<Firmware>(selection, false);
    std::vector<std::unique_ptr<IAction>> primary;
    primary.push_back(std::move(firmware));
    auto fallbackGroup = std::make_unique<CompositeAction>(std::vector<std::unique_ptr<IAction>> {});
    auto fallback = std::make_unique<FallbackAction>(std::make_unique<CompositeAction>(std::move(primary)),
                                                     std::move(fallbackGroup));
    auto ensure = MakeEnsure();
    EnsureRemappedErasure* ensurePointer = ensure.get();
    std::vector<std::unique_ptr<IAction>> children;
    children.push_back(std::move(fallback));
    children.push_back(std::move(ensure));
    CompositeAction root(std::move(children));
    ensurePointer->SetSequence(&root);

    EXPECT_EQ(root.Execute(cancel), ActionState::Skipped);
    EXPECT_EQ(device->erased, std::vector<T> { T::SanitizeBlock });
    EXPECT_EQ(ensurePointer->GetDetails().FailureReason, "Remapped-erasing firmware already performed");
}

TEST_F(EnsureRemappedErasureTest, CommandSetChoosesTheMethods)
{
    struct Case {
        const char* name;
        std::int32_t commandSet;
        std::vector<const char*> allowed;
        ActionState state;
        std::vector<T> tried;
        std::vector<std::int32_t> exceptions;
    };
    const Case cases[] = {
        { "ATA block erase",
          1,
          { Names::UseSanitizeDeviceBlockErase, Names::UseSecureErase },
          ActionState::Success,
          { T::SanitizeBlock },
          { StatusCodes::RemappedAreaErased } },
        { "ATA plain secure erase never",
          1,
          { Names::UseSecureErase },
          ActionState::Failure,
          {},
          { StatusCodes::RemappedErasureUnsupported } },
        { "ATA nothing allowed", 1, {}, ActionState::Failure, {}, { StatusCodes::RemappedErasureUnsupported } },
        { "SCSI format unit",
          2,
          { Names::UseScsiFormatUnit },
          ActionState::Success,
          { T::ScsiFormatUnit },
          { StatusCodes::RemappedAreaErased } },
        { "MMC enhanced",
          4,
          { Names::UseEnhancedSecureErase },
          ActionState::Success,
          { T::Enhanced },
          { StatusCodes::RemappedAreaErased } },
        { "NVMe never",
          3,
          { Names::UseNvmeFormatUserDataErase, Names::UseSanitizeDeviceBlockErase },
          ActionState::Failure,
          {},
          { StatusCodes::RemappedErasureUnsupported } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device->erased.clear();
        device->commandSet = c.commandSet;
        Options set;
        for (const char* name : c.allowed) {
            set.SetBool(name, true);
        }
        auto action = Make<EnsureRemappedErasure>(set);
        EXPECT_EQ(action->Execute(cancel), c.state);
        EXPECT_EQ(device->erased, c.tried);
        const auto details = action->GetDetails();
        EXPECT_EQ(ExceptionIds(details), c.exceptions);
        if (c.tried.empty()) {
            EXPECT_EQ(details.FailureReason, "No suitable firmware command available to erase remapped sectors");
        }
        EXPECT_EQ(details.State, ProgressStates::EnsuringRemappedErasure);
    }
}

TEST_F(EnsureRemappedErasureTest, FailedAndCanceledInnerErase)
{
    options.SetBool(Names::UseSanitizeDeviceBlockErase, true);
    options.SetBool(Names::UseEnhancedSecureErase, true);
    device->eraseResults[T::SanitizeBlock] = ErrorCode::DeviceError;
    device->eraseResults[T::Enhanced] = ErrorCode::DeviceError;
    auto action = MakeEnsure();
    EXPECT_EQ(action->Execute(cancel), ActionState::Failure);
    auto details = action->GetDetails();
    EXPECT_EQ(details.Error, ErrorCode::DeviceError);
    EXPECT_EQ(details.FailureReason, "Failed to execute remapped-erasing firmware command");
    EXPECT_EQ(ExceptionIds(details), std::vector<std::int32_t> { StatusCodes::RemappedErasureFailed });

    device->erased.clear();
    device->onCommand = [this] {
        cancel = true;
    };
    action = MakeEnsure();
    EXPECT_EQ(action->Execute(cancel), ActionState::Canceled);
    EXPECT_EQ(action->GetDetails().FailureReason, "Operation was cancelled");
    EXPECT_EQ(device->erased, std::vector<T> { T::SanitizeBlock });
}

TEST_F(EnsureRemappedErasureTest, KeepsItsOwnOptionsAndRelabelsTheRunningErase)
{
    auto set = std::make_unique<Options>();
    set->SetBool(Names::UseSanitizeDeviceBlockErase, true);
    auto action = Make<EnsureRemappedErasure>(*set);
    set.reset();
    device->estimates[T::SanitizeBlock] = 100;
    bool seen = false;
    device->onCommand = [&] {
        const auto details = action->GetDetails();
        EXPECT_EQ(details.State, ProgressStates::EnsuringRemappedErasure);
        EXPECT_EQ(details.ActionType, 5u);
        EXPECT_EQ(details.ActionState, ActionState::InProgress);
        double percent = 0;
        std::int32_t remaining = 0;
        seen = action->GetProgress(percent, remaining);
    };
    EXPECT_EQ(action->Execute(cancel), ActionState::Success);
    EXPECT_TRUE(seen);
    EXPECT_EQ(device->erased, std::vector<T> { T::SanitizeBlock });
}

} // namespace
