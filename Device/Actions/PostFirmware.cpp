#include "Device/Actions/PostFirmware.h"

#include "Device/Actions/ActionCodes.h"

#include <algorithm>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ErrorCode;

PostFirmware::PostFirmware(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap, std::shared_ptr<IBuffer> buffer,
                           bool cooling, bool /*stopOnDirty*/, std::int32_t maxDeviceErrors)
    : VerifyAction(std::move(device), std::move(sectorMap), std::move(buffer), cooling, false, maxDeviceErrors)
{
    UpdateDetails([](ActionDetails& details) {
        details.ActionType = Common::DataStructs::ToInt(ActionType::VerifyPostFirmware);
    });
}

ActionState PostFirmware::Execute(const std::atomic<bool>& cancel)
{
    qCInfo(lcDeviceActions).noquote() << LogTag() << "Executing Post-Firmware Verification";
    Start();
    if (m_device->GetSupportedFirmwareEraseTypes().empty()) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::NotSupported;
        });
        return Finish(ActionState::Failure, {});
    }
    if (cancel) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Canceled;
        });
        return Finish(ActionState::Canceled, {});
    }
    const ErrorCode result = VerifySectors(cancel);
    if (result == ErrorCode::Canceled) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Canceled;
        });
        return Finish(ActionState::Canceled, {});
    }

    const std::uint64_t sampled = m_sectorMap ? m_sectorMap->GetSelectedCount() : 0;
    std::uint64_t readErrors = 0;
    std::uint64_t changed = 0;
    UpdateDetails([&](const ActionDetails& details) {
        readErrors = details.ReadErrors;
        changed = details.DirtySectors;
    });
    const bool compared = result == ErrorCode::Success || result == ErrorCode::VerificationError
        || result == ErrorCode::DeviceError || result == ErrorCode::CanceledByOption;
    if (!compared) {
        UpdateDetails([&](ActionDetails& details) {
            details.Error = result;
        });
        return Finish(ActionState::Failure, Translated(ActionTexts::ReadFailure));
    }
    // The verification counts the sectors that differ from the pattern; here those are
    // the erased ones, and the rest still hold what was written before the erase.
    if (readErrors == 0 && sampled != 0 && changed >= sampled) {
        UpdateDetails([](ActionDetails& details) {
            details.DirtySectors = 0;
            details.Error = ErrorCode::Success;
        });
        return CompareUnmarked(cancel);
    }
    const std::uint64_t unerased = sampled - std::min(changed, sampled);
    UpdateDetails([&](ActionDetails& details) {
        details.DirtySectors = unerased;
        details.Error = ErrorCode::VerificationError;
    });
    return Finish(ActionState::Failure,
                  Translated(readErrors != 0 ? ActionTexts::DirtyOrErrors : ActionTexts::DataNotCorrect));
}

ActionState PostFirmware::CompareUnmarked(const std::atomic<bool>& cancel)
{
    if (!m_unmarked) {
        return Finish(ActionState::Success, {});
    }
    m_unmarked->SetClock(m_clock);
    std::uint64_t unchanged = 0;
    std::uint64_t readErrors = 0;
    const ErrorCode result = m_unmarked->Compare(cancel, unchanged, readErrors);
    if (result == ErrorCode::Canceled) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Canceled;
        });
        return Finish(ActionState::Canceled, {});
    }
    if (result != ErrorCode::Success) {
        UpdateDetails([&](ActionDetails& details) {
            details.Error = result;
        });
        return Finish(ActionState::Failure, Translated(ActionTexts::ReadFailure));
    }
    if (unchanged == 0 && readErrors == 0) {
        return Finish(ActionState::Success, {});
    }
    qCWarning(lcDeviceActions).noquote() << LogTag() << "Sectors the firmware erase left as they were:" << unchanged
                                         << "ReadErrors" << readErrors;
    UpdateDetails([&](ActionDetails& details) {
        details.DirtySectors = unchanged;
        details.ReadErrors += readErrors;
        details.Error = ErrorCode::VerificationError;
    });
    return Finish(ActionState::Failure,
                  Translated(readErrors != 0 ? ActionTexts::DirtyOrErrors : ActionTexts::DataNotCorrect));
}
