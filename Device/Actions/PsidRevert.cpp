#include "Device/Actions/PsidRevert.h"

#include "datastructs/ProgressStates.h"

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ErrorCode;

PsidRevert::PsidRevert(device_ptr_t device)
    : DeviceAction(std::move(device))
{
    UpdateDetails([](ActionDetails& details) {
        details.ActionType = Common::DataStructs::ToInt(ActionType::PsidRevert);
        details.State = ProgressStates::PsidRevert;
    });
}

ActionState PsidRevert::Execute(const std::atomic<bool>& cancel)
{
    qCInfo(lcDeviceActions).noquote() << LogTag() << "Executing PsidRevert";
    Start();
    const auto& record = m_device->GetStorageDevice();
    ErrorCode result = ErrorCode::Unknown;
    ActionState state = ActionState::Failure;
    if (!record.SupportsTcgFeatures) {
        result = ErrorCode::NotSupported;
        state = ActionState::Skipped;
    } else if (record.PSID.empty()) {
        result = ErrorCode::InvalidParameter;
    } else if (cancel) {
        result = ErrorCode::Canceled;
        state = ActionState::Canceled;
    } else {
        result = m_device->TcgRevertTperWithPsid();
        state = result == ErrorCode::Success ? ActionState::Success : ActionState::Failure;
    }
    UpdateDetails([&](ActionDetails& details) {
        details.Error = result;
    });
    return Finish(state, {});
}
