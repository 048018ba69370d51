#include "Device/Actions/EncryptionKeyReset.h"

#include "datastructs/ProgressStates.h"

#include <algorithm>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ErrorCode;

FirmwareMethodSelection EncryptionKeyReset::Selection(bool sanitizeCryptoScramble, bool tcgCryptoErase,
                                                      bool nvmeFormatCrypto)
{
    FirmwareMethodSelection selection;
    selection.Set(FirmwareEraseType::SanitizeCrypto, sanitizeCryptoScramble);
    selection.Set(FirmwareEraseType::TcgCrypto, tcgCryptoErase);
    selection.Set(FirmwareEraseType::NvmeFormatCrypto, nvmeFormatCrypto);
    return selection;
}

EncryptionKeyReset::EncryptionKeyReset(device_ptr_t device, bool sanitizeCryptoScramble, bool tcgCryptoErase,
                                       bool nvmeFormatCrypto)
    : Firmware(std::move(device), Selection(sanitizeCryptoScramble, tcgCryptoErase, nvmeFormatCrypto), false)
{
    UpdateDetails([](ActionDetails& details) {
        details.ActionType = Common::DataStructs::ToInt(ActionType::EncryptionKeyReset);
        details.State = ProgressStates::EncryptionKeyReset;
    });
}

ActionState EncryptionKeyReset::Execute(const std::atomic<bool>& cancel)
{
    qCInfo(lcDeviceActions).noquote() << LogTag() << "Executing Encryption Key Reset";
    Start();
    if (cancel) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Canceled;
        });
        return Finish(ActionState::Canceled, {});
    }
    using T = FirmwareEraseType;
    m_supported = m_device->GetSupportedFirmwareEraseTypes();
    const std::vector<T> order { T::SanitizeCrypto, T::TcgCrypto, T::NvmeFormatCrypto };
    const bool anyCrypto = std::any_of(order.begin(), order.end(), [&](T type) {
        return m_supported.count(type) != 0;
    });
    if (!anyCrypto) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::NotSupported;
        });
        return Finish(ActionState::Skipped, {});
    }
    bool canceled = false;
    if (TryMethods(order, cancel, false, canceled)) {
        return Finish(ActionState::Success, {});
    }
    if (canceled) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Canceled;
        });
        return Finish(ActionState::Canceled, {});
    }
    // No key was reset: that must not read as done, but the overwrite passes still run.
    UpdateDetails([](ActionDetails& details) {
        details.State = ProgressStates::Failed;
    });
    return Finish(ActionState::Skipped, {});
}
