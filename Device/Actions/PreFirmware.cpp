#include "Device/Actions/PreFirmware.h"

#include "Device/Actions/ActionCodes.h"

#include "datastructs/ProgressStates.h"

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ErrorCode;

PreFirmware::PreFirmware(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap, std::shared_ptr<IBuffer> buffer,
                         bool cooling, bool useWriteSame, std::int32_t maxDeviceErrors)
    : OverwriteAction(std::move(device), std::move(sectorMap), std::move(buffer), cooling, useWriteSame,
                      maxDeviceErrors)
{
    UpdateDetails([](ActionDetails& details) {
        details.ActionType = Common::DataStructs::ToInt(ActionType::OverwritePreFirmware);
        details.State = ProgressStates::PreFirmwareErase;
    });
}

ActionState PreFirmware::Execute(const std::atomic<bool>& cancel)
{
    qCInfo(lcDeviceActions).noquote() << LogTag() << "Executing Pre-Firmware Overwrite";
    Start();
    if (m_device->GetSupportedFirmwareEraseTypes().empty()) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::NotSupported;
        });
        return Finish(ActionState::Failure, Translated(ActionTexts::NoFirmwareMethod));
    }
    if (cancel) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Canceled;
        });
        return Finish(ActionState::Canceled, {});
    }
    const ErrorCode result = OverwriteSectors(cancel);
    UpdateDetails([&](ActionDetails& details) {
        details.Error = result;
    });
    switch (result) {
    case ErrorCode::Success:
        return Finish(ActionState::Success, {});
    case ErrorCode::Canceled:
        return Finish(ActionState::Canceled, {});
    case ErrorCode::CanceledByOption:
        return Finish(ActionState::Canceled, Translated(ActionTexts::ErrorThreshold));
    default:
        return Finish(ActionState::Failure, Translated(ActionTexts::WriteFailure));
    }
}
