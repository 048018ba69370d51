#include "Device/Actions/Firmware.h"

#include "DriveActionFixture.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "datastructs/ProgressStates.h"
#include "datastructs/StatusCodes.h"

#include <algorithm>

using namespace DriveActionFixture;
using T = FirmwareEraseType;

namespace {

FirmwareMethodSelection Allow(std::initializer_list<T> types)
{
    FirmwareMethodSelection selection;
    for (T type : types) {
        selection.Set(type, true);
    }
    return selection;
}

class FirmwareTest : public DriveActionTest {
protected:
    std::unique_ptr<Firmware> MakeFirmware(std::initializer_list<T> allowed, bool cryptoFirst = false)
    {
        return Make<Firmware>(Allow(allowed), cryptoFirst);
    }
};

TEST(FirmwareMethodSelectionTest, ReadsEveryMethodFromItsOption)
{
    Options options;
    options.SetBool(Common::OptionNames::UseSanitizeDeviceBlockErase, true);
    options.SetBool(Common::OptionNames::UseTcgUnmap, true);
    const auto selection = FirmwareMethodSelection::FromOptions(options);
    for (const auto& method : FirmwareMethodSelection::Methods()) {
        const bool expected = method.type == T::SanitizeBlock || method.type == T::TcgUnmap;
        EXPECT_EQ(selection.Allows(method.type), expected) << method.option;
    }
    EXPECT_EQ(FirmwareMethodSelection::Describe(T::SanitizeBlock).failureCode, StatusCodes::BlockEraseFailed);
    EXPECT_EQ(FirmwareMethodSelection::Describe(T::TcgBlock).failureCode, 0);
}

TEST_F(FirmwareTest, DeviceWithoutMethodsFailsAtOnce)
{
    auto action = MakeFirmware({ T::SecureErase });
    EXPECT_EQ(action->Execute(cancel), ActionState::Failure);
    const auto details = action->GetDetails();
    EXPECT_EQ(details.Error, ErrorCode::NotSupported);
    EXPECT_EQ(details.FailureReason, "Device doesn't support any firmware-based erasure commands");
    EXPECT_TRUE(device->erased.empty());
    EXPECT_EQ(details.ActionType, 5u);
    EXPECT_EQ(details.TargetSectorsToProcess, 1024u);
}

struct OrderCase {
    const char* name;
    bool cryptoFirst;
    std::vector<T> allowed;
    std::vector<T> supported;
    std::vector<T> failing;
    std::vector<T> tried;
    ActionState result;
    std::uint32_t state;
    std::vector<std::int32_t> exceptions;
};

TEST_F(FirmwareTest, TriesMethodsInOrderUntilOneSucceeds)
{
    const std::vector<T> all { T::TcgCrypto,     T::TcgOverwrite,   T::TcgBlock,         T::TcgResetWritePointers,
                               T::TcgUnmap,      T::SecureErase,    T::Enhanced,         T::SanitizeOverwrite,
                               T::SanitizeBlock, T::SanitizeCrypto, T::NvmeFormatCrypto, T::NvmeFormatUserData,
                               T::ScsiFormatUnit };
    const std::vector<T> fullOrder { T::SanitizeBlock,    T::SanitizeOverwrite, T::SanitizeCrypto,        T::TcgCrypto,
                                     T::NvmeFormatCrypto, T::TcgUnmap,          T::TcgResetWritePointers, T::TcgBlock,
                                     T::TcgOverwrite,     T::ScsiFormatUnit,    T::NvmeFormatUserData,    T::Enhanced,
                                     T::SecureErase };
    std::vector<T> cryptoFirstOrder {
        T::SanitizeCrypto,    T::TcgCrypto,      T::NvmeFormatCrypto,      T::SanitizeBlock,
        T::SanitizeOverwrite, T::TcgUnmap,       T::TcgResetWritePointers, T::TcgBlock,
        T::TcgOverwrite,      T::ScsiFormatUnit, T::NvmeFormatUserData,    T::Enhanced,
        T::SecureErase
    };
    const OrderCase cases[] = {
        { "block erase before crypto",
          false,
          { T::SanitizeCrypto, T::SanitizeBlock },
          { T::SanitizeCrypto, T::SanitizeBlock },
          {},
          { T::SanitizeBlock },
          ActionState::Success,
          ProgressStates::SanitizeBlockErase,
          {} },
        { "crypto first",
          true,
          { T::SanitizeCrypto, T::SanitizeBlock },
          { T::SanitizeCrypto, T::SanitizeBlock },
          {},
          { T::SanitizeCrypto },
          ActionState::Success,
          ProgressStates::SanitizeCryptoScramble,
          {} },
        { "allowed but unsupported skipped",
          false,
          { T::SecureErase, T::Enhanced },
          { T::SecureErase },
          {},
          { T::SecureErase },
          ActionState::Success,
          ProgressStates::SecureErase,
          {} },
        { "supported but not allowed skipped",
          false,
          { T::SecureErase },
          { T::SecureErase, T::Enhanced },
          {},
          { T::SecureErase },
          ActionState::Success,
          ProgressStates::SecureErase,
          {} },
        { "block erase fails, secure erase succeeds",
          false,
          { T::SanitizeBlock, T::SecureErase },
          { T::SanitizeBlock, T::SecureErase },
          { T::SanitizeBlock },
          { T::SanitizeBlock, T::SecureErase },
          ActionState::Success,
          ProgressStates::SecureErase,
          { StatusCodes::BlockEraseFailed } },
        { "tcg failure leaves no finding",
          false,
          { T::TcgBlock, T::ScsiFormatUnit },
          { T::TcgBlock, T::ScsiFormatUnit },
          { T::TcgBlock },
          { T::TcgBlock, T::ScsiFormatUnit },
          ActionState::Success,
          ProgressStates::FormatUnit,
          {} },
        { "all fail",
          false,
          { T::SanitizeBlock, T::SecureErase },
          { T::SanitizeBlock, T::SecureErase },
          { T::SanitizeBlock, T::SecureErase },
          { T::SanitizeBlock, T::SecureErase },
          ActionState::Failure,
          ProgressStates::Failed,
          { StatusCodes::BlockEraseFailed, StatusCodes::SecureEraseFailed } },
        { "full order",
          false,
          all,
          all,
          all,
          fullOrder,
          ActionState::Failure,
          ProgressStates::Failed,
          { 515, 519, 517, 523, 511, 508, 510, 512, 513 } },
        { "full order crypto first",
          true,
          all,
          all,
          all,
          cryptoFirstOrder,
          ActionState::Failure,
          ProgressStates::Failed,
          { 517, 523, 511, 515, 519, 508, 510, 512, 513 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device = std::make_shared<ScriptedMemoryDevice>(1024);
        device->supported = { c.supported.begin(), c.supported.end() };
        for (T type : c.failing) {
            device->eraseResults[type] = ErrorCode::DeviceError;
        }
        FirmwareMethodSelection selection;
        for (T type : c.allowed) {
            selection.Set(type, true);
        }
        auto action = Make<Firmware>(selection, c.cryptoFirst);
        EXPECT_EQ(action->Execute(cancel), c.result);
        EXPECT_EQ(device->erased, c.tried);
        const auto details = action->GetDetails();
        EXPECT_EQ(details.State, c.state);
        EXPECT_EQ(ExceptionIds(details), c.exceptions);
        if (c.result == ActionState::Success) {
            EXPECT_EQ(details.Error, ErrorCode::Success);
            EXPECT_TRUE(details.FailureReason.empty());
            EXPECT_EQ(details.SectorsProcessed, 1024u);
        } else {
            EXPECT_EQ(details.Error, ErrorCode::DeviceError);
            EXPECT_EQ(details.FailureReason,
                      "Unable to successfully issue any of the requested firmware-based erasure commands");
        }
    }
}

TEST_F(FirmwareTest, CancelBeforeStartTriesNothing)
{
    device->supported = { T::SecureErase };
    cancel = true;
    auto action = MakeFirmware({ T::SecureErase });
    EXPECT_EQ(action->Execute(cancel), ActionState::Canceled);
    EXPECT_EQ(action->GetDetails().Error, ErrorCode::Canceled);
    EXPECT_TRUE(device->erased.empty());
}

TEST_F(FirmwareTest, CancelIsCheckedBeforeEachMethod)
{
    device->supported = { T::SanitizeBlock, T::SecureErase };
    device->eraseResults[T::SanitizeBlock] = ErrorCode::DeviceError;
    device->onCommand = [this] {
        cancel = true;
    };
    auto action = MakeFirmware({ T::SanitizeBlock, T::SecureErase });
    EXPECT_EQ(action->Execute(cancel), ActionState::Canceled);
    EXPECT_EQ(device->erased, std::vector<T> { T::SanitizeBlock });
    EXPECT_EQ(action->GetDetails().Error, ErrorCode::Canceled);
}

TEST_F(FirmwareTest, FollowsProgressUntilComplete)
{
    device->supported = { T::SanitizeBlock };
    device->withProgress = { T::SanitizeBlock };
    device->progress = { { ErrorCode::Success, 10 }, { ErrorCode::Success, 60 }, { ErrorCode::Success, 100 } };
    auto action = MakeFirmware({ T::SanitizeBlock });
    double seen = -1;
    int queries = 0;
    device->onCommand = [&] {
        ++queries;
        double percent = 0;
        std::int32_t remaining = 0;
        if (queries == 3 && action->GetProgress(percent, remaining)) {
            seen = percent;
        }
    };
    EXPECT_EQ(action->Execute(cancel), ActionState::Success);
    EXPECT_EQ(queries, 4); // the command and three progress answers
    EXPECT_DOUBLE_EQ(seen, 10.0);
    EXPECT_EQ(clock->SleepCount(std::chrono::milliseconds(500)), 3u);
    EXPECT_EQ(clock->SleepCount(std::chrono::seconds(5)), 1u);
    double percent = 0;
    std::int32_t remaining = 0;
    EXPECT_FALSE(action->GetProgress(percent, remaining));
}

TEST_F(FirmwareTest, ProgressRetriesAfterFailedQueries)
{
    device->supported = { T::SanitizeBlock };
    device->withProgress = { T::SanitizeBlock };
    device->progress = { { ErrorCode::DeviceNotReady, 0 }, { ErrorCode::Success, 40 }, { ErrorCode::Success, 100 } };
    auto action = MakeFirmware({ T::SanitizeBlock });
    EXPECT_EQ(action->Execute(cancel), ActionState::Success);
    EXPECT_EQ(clock->SleepCount(std::chrono::seconds(4)), 1u);
    EXPECT_EQ(clock->SleepCount(std::chrono::seconds(12)), 0u);
    EXPECT_EQ(clock->SleepCount(std::chrono::milliseconds(500)), 2u);
}

TEST_F(FirmwareTest, FailedProgressFallsBackToTheEstimate)
{
    device->supported = { T::SanitizeBlock };
    device->withProgress = { T::SanitizeBlock };
    device->estimates[T::SanitizeBlock] = 100;
    device->progress = { { ErrorCode::DeviceNotReady, 0 },
                         { ErrorCode::DeviceNotReady, 0 },
                         { ErrorCode::DeviceNotReady, 0 },
                         { ErrorCode::DeviceNotReady, 0 },
                         { ErrorCode::Success, 50 } };
    auto action = MakeFirmware({ T::SanitizeBlock });
    EXPECT_EQ(action->Execute(cancel), ActionState::Success);
    const std::vector<std::chrono::milliseconds> expected { std::chrono::seconds(4), std::chrono::seconds(12),
                                                            std::chrono::seconds(36), std::chrono::milliseconds(500),
                                                            std::chrono::seconds(5) };
    EXPECT_EQ(clock->Sleeps(), expected);
    EXPECT_EQ(device->progress.size(), 1u);
}

// A drive whose progress answer says the erase failed ends the method with that failure at
// once, without the read-back wait, and the method's finding stays.
TEST_F(FirmwareTest, ADriveReportingItsEraseFailedEndsTheMethod)
{
    device->supported = { T::SanitizeBlock };
    device->withProgress = { T::SanitizeBlock };
    device->estimates[T::SanitizeBlock] = 100;
    device->progress = { { ErrorCode::Success, 30 }, { ErrorCode::DeviceError, 0 } };
    device->unreadableAfterErase = -1;
    auto action = MakeFirmware({ T::SanitizeBlock });
    EXPECT_EQ(action->Execute(cancel), ActionState::Failure);
    const auto details = action->GetDetails();
    EXPECT_EQ(details.Error, ErrorCode::DeviceError);
    EXPECT_TRUE(std::any_of(details.Exceptions.begin(), details.Exceptions.end(), [](const auto& finding) {
        return finding.Id == StatusCodes::BlockEraseFailed;
    }));
    EXPECT_EQ(clock->SleepCount(std::chrono::seconds(3)), 0u);
    EXPECT_TRUE(device->progress.empty());
}

TEST_F(FirmwareTest, StalledProgressEndsPollingButStillNeedsAReadableDrive)
{
    device->supported = { T::SanitizeBlock };
    device->withProgress = { T::SanitizeBlock };
    device->progress.assign(3000, { ErrorCode::Success, 37 });
    auto action = MakeFirmware({ T::SanitizeBlock });
    EXPECT_EQ(action->Execute(cancel), ActionState::Success);
    // Ten minutes of half-second polls, then the loop gives up.
    EXPECT_EQ(clock->SleepCount(std::chrono::milliseconds(500)), 1200u);
    EXPECT_GT(device->progress.size(), 1000u);

    device = std::make_shared<ScriptedMemoryDevice>(1024);
    device->supported = { T::SanitizeBlock };
    device->withProgress = { T::SanitizeBlock };
    device->progress.assign(3000, { ErrorCode::Success, 37 });
    device->unreadableAfterErase = -1;
    clock = std::make_shared<FakeActionClock>();
    action = MakeFirmware({ T::SanitizeBlock });
    EXPECT_EQ(action->Execute(cancel), ActionState::Failure);
    EXPECT_EQ(action->GetDetails().Error, ErrorCode::Timeout);
    // 600 s of polling, then reads every 3 s until 660 s have passed.
    EXPECT_EQ(clock->SleepCount(std::chrono::seconds(3)), 21u);
}

TEST_F(FirmwareTest, WaitLimitIsEstimatePlusATenth)
{
    struct Case {
        std::uint64_t estimate;
        int unreadable;
        ErrorCode result;
        std::size_t readWaits;
    };
    const Case cases[] = {
        { 5, -1, ErrorCode::Timeout, 3 }, // limit 6 s: reads at 0, 3, 6 and 9 s
        { 5, 2, ErrorCode::Success, 2 },
        { 100, -1, ErrorCode::Timeout, 37 }, // limit 110 s
        { 0, 0, ErrorCode::Success, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.estimate);
        device = std::make_shared<ScriptedMemoryDevice>(1024);
        clock = std::make_shared<FakeActionClock>();
        device->supported = { T::SecureErase };
        device->estimates[T::SecureErase] = c.estimate;
        device->unreadableAfterErase = c.unreadable;
        auto action = MakeFirmware({ T::SecureErase });
        action->Execute(cancel);
        EXPECT_EQ(action->GetDetails().Error, c.result);
        EXPECT_EQ(clock->SleepCount(std::chrono::seconds(3)), c.readWaits);
    }
}

TEST_F(FirmwareTest, TimeBasedProgressPassesTheEstimate)
{
    device->supported = { T::SecureErase };
    device->estimates[T::SecureErase] = 100;
    auto action = MakeFirmware({ T::SecureErase });
    std::vector<std::pair<double, std::int32_t>> seen;
    device->onCommand = [&] {
        for (int step = 0; step < 2; ++step) {
            clock->Advance(std::chrono::seconds(step == 0 ? 50 : 100));
            double percent = 0;
            std::int32_t remaining = 0;
            ASSERT_TRUE(action->GetProgress(percent, remaining));
            seen.emplace_back(percent, remaining);
        }
    };
    EXPECT_EQ(action->Execute(cancel), ActionState::Success);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen[0].first, 50.005, 1e-9);
    EXPECT_EQ(seen[0].second, 50);
    EXPECT_DOUBLE_EQ(seen[1].first, Firmware::OverdueProgress);
    EXPECT_EQ(seen[1].second, -50);
}

TEST_F(FirmwareTest, FailedCommandReportsNoProgress)
{
    device->supported = { T::SecureErase };
    device->eraseResults[T::SecureErase] = ErrorCode::CommandAborted;
    auto action = MakeFirmware({ T::SecureErase });
    double percent = 0;
    std::int32_t remaining = 0;
    EXPECT_FALSE(action->GetProgress(percent, remaining));
    EXPECT_EQ(action->Execute(cancel), ActionState::Failure);
    EXPECT_FALSE(action->GetProgress(percent, remaining));
    EXPECT_EQ(action->GetDetails().Error, ErrorCode::CommandAborted);
}

} // namespace
