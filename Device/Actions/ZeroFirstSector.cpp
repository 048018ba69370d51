#include "Device/Actions/ZeroFirstSector.h"

#include "Device/Actions/ActionCodes.h"
#include "Device/Buffers/AlignedBuffer.h"

#include "datastructs/ProgressStates.h"

#include <cstring>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ErrorCode;

ZeroFirstSector::ZeroFirstSector(device_ptr_t device)
    : DeviceAction(std::move(device))
{
    UpdateDetails([](ActionDetails& details) {
        details.ActionType = Common::DataStructs::ToInt(ActionType::ZeroFirstSector);
        details.State = ProgressStates::ResetMasterBootRecord;
    });
}

ActionState ZeroFirstSector::Execute(const std::atomic<bool>& cancel)
{
    qCInfo(lcDeviceActions).noquote() << LogTag() << "Executing Zero First Sector";
    Start();
    if (cancel) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Canceled;
        });
        return Finish(ActionState::Canceled, {});
    }
    AlignedBuffer sector;
    ErrorCode result = ErrorCode::OutOfMemory;
    if (sector.Resize(m_device->GetLogicalSectorSize())) {
        std::memset(sector.Data(), 0, sector.Size());
        sector.SetFirstSector(0);
        sector.SetSectorCount(1);
        result = m_device->Write(sector);
    }
    UpdateDetails([&](ActionDetails& details) {
        details.Error = result;
    });
    if (result != ErrorCode::Success) {
        return Finish(ActionState::Failure, Translated(ActionTexts::WriteFailure));
    }
    return Finish(ActionState::Success, {});
}
