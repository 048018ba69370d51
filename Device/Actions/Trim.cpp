#include "Device/Actions/Trim.h"

#include "datastructs/ProgressStates.h"

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ErrorCode;

Trim::Trim(device_ptr_t device)
    : DeviceAction(std::move(device))
{
    UpdateDetails([](ActionDetails& details) {
        details.ActionType = Common::DataStructs::ToInt(ActionType::Trim);
        details.State = ProgressStates::Trim;
    });
}

ActionState Trim::Execute(const std::atomic<bool>& cancel)
{
    qCInfo(lcDeviceActions).noquote() << LogTag() << "Executing Trim";
    Start();
    if (!m_device->SupportsTrim()) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::NotSupported;
        });
        return Finish(ActionState::Skipped, {});
    }
    if (cancel) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Canceled;
        });
        return Finish(ActionState::Canceled, {});
    }
    const ErrorCode result = m_device->Trim();
    UpdateDetails([&](ActionDetails& details) {
        details.Error = result;
    });
    return Finish(result == ErrorCode::Success ? ActionState::Success : ActionState::Skipped, {});
}
