#include "Device/Actions/PostOverwritePass.h"

#include "datastructs/ProgressStates.h"

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;

std::shared_ptr<SectorMap> PostOverwritePass::WholeDevice(const device_ptr_t& device)
{
    const std::uint64_t sectors = device ? device->GetSectorCount() : 0;
    const std::uint32_t logical = device ? device->GetLogicalSectorSize() : 0;
    const std::uint64_t block = logical != 0 ? device->GetPhysicalSectorSize() / logical : 1;
    auto map = std::make_shared<SectorMap>(sectors, block, 0, 0);
    map->SelectAll();
    return map;
}

PostOverwritePass::PostOverwritePass(device_ptr_t device, std::shared_ptr<IBuffer> buffer, bool cooling,
                                     bool useWriteSame, std::int32_t maxDeviceErrors)
    : OverwriteAction(device, WholeDevice(device), std::move(buffer), cooling, useWriteSame, maxDeviceErrors)
{
    UpdateDetails([](ActionDetails& details) {
        details.ActionType = Common::DataStructs::ToInt(ActionType::PostOverwritePass);
        details.State = ProgressStates::Erase;
    });
}

ActionState PostOverwritePass::Execute(const std::atomic<bool>& cancel)
{
    qCInfo(lcDeviceActions).noquote() << LogTag() << "Executing Overwrite Zero Pass";
    m_sectorMap->SelectAll();
    return OverwriteAction::Execute(cancel);
}
