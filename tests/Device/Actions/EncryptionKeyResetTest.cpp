#include "Device/Actions/EncryptionKeyReset.h"

#include "DriveActionFixture.h"

#include "datastructs/ProgressStates.h"
#include "datastructs/StatusCodes.h"

using namespace DriveActionFixture;
using T = FirmwareEraseType;

namespace {

class EncryptionKeyResetTest : public DriveActionTest {};

TEST_F(EncryptionKeyResetTest, DriveWithoutCryptographicMethodIsSkipped)
{
    device->supported = { T::SecureErase, T::SanitizeBlock };
    auto action = Make<EncryptionKeyReset>(true, true, true);
    EXPECT_EQ(action->Execute(cancel), ActionState::Skipped);
    const auto details = action->GetDetails();
    EXPECT_EQ(details.Error, ErrorCode::NotSupported);
    EXPECT_EQ(details.ActionType, 10u);
    EXPECT_TRUE(device->erased.empty());
}

TEST_F(EncryptionKeyResetTest, EveryAttemptFailingIsSkippedWithItsFindings)
{
    device->supported = { T::SanitizeCrypto, T::TcgCrypto, T::NvmeFormatCrypto };
    for (T type : device->supported) {
        device->eraseResults[type] = ErrorCode::DeviceError;
    }
    device->eraseResults[T::NvmeFormatCrypto] = ErrorCode::CommandAborted;
    auto action = Make<EncryptionKeyReset>(true, true, true);
    EXPECT_EQ(action->Execute(cancel), ActionState::Skipped);
    const auto details = action->GetDetails();
    EXPECT_EQ(details.State, ProgressStates::Failed);
    EXPECT_EQ(details.Error, ErrorCode::CommandAborted);
    EXPECT_EQ(ExceptionIds(details), (std::vector<std::int32_t> { 517, 523, 511 }));
    EXPECT_EQ(device->erased, (std::vector<T> { T::SanitizeCrypto, T::TcgCrypto, T::NvmeFormatCrypto }));
}

TEST_F(EncryptionKeyResetTest, StopsAtTheFirstSuccessAndKeepsItsState)
{
    device->supported = { T::SanitizeCrypto, T::TcgCrypto, T::NvmeFormatCrypto };
    device->eraseResults[T::SanitizeCrypto] = ErrorCode::DeviceError;
    auto action = Make<EncryptionKeyReset>(true, true, true);
    EXPECT_EQ(action->Execute(cancel), ActionState::Success);
    const auto details = action->GetDetails();
    EXPECT_EQ(details.State, ProgressStates::EncryptionKeyReset);
    EXPECT_EQ(ExceptionIds(details), std::vector<std::int32_t> { StatusCodes::CryptoScrambleFailed });
    EXPECT_EQ(device->erased, (std::vector<T> { T::SanitizeCrypto, T::TcgCrypto }));
}

TEST_F(EncryptionKeyResetTest, OnlyAllowedCryptographicMethodsAreTried)
{
    device->supported = { T::SanitizeCrypto, T::TcgCrypto, T::NvmeFormatCrypto, T::SecureErase };
    auto action = Make<EncryptionKeyReset>(false, false, true);
    EXPECT_EQ(action->Execute(cancel), ActionState::Success);
    EXPECT_EQ(device->erased, std::vector<T> { T::NvmeFormatCrypto });
}

TEST_F(EncryptionKeyResetTest, NothingAllowedIsSkippedWithoutCommands)
{
    device->supported = { T::SanitizeCrypto };
    auto action = Make<EncryptionKeyReset>(false, false, false);
    EXPECT_EQ(action->Execute(cancel), ActionState::Skipped);
    EXPECT_EQ(action->GetDetails().State, ProgressStates::Failed);
    EXPECT_TRUE(device->erased.empty());
}

TEST_F(EncryptionKeyResetTest, CancelBeforeAnAttemptStopsIt)
{
    device->supported = { T::SanitizeCrypto, T::TcgCrypto };
    device->eraseResults[T::SanitizeCrypto] = ErrorCode::DeviceError;
    device->onCommand = [this] {
        cancel = true;
    };
    auto action = Make<EncryptionKeyReset>(true, true, true);
    EXPECT_EQ(action->Execute(cancel), ActionState::Canceled);
    EXPECT_EQ(device->erased, std::vector<T> { T::SanitizeCrypto });
}

} // namespace
