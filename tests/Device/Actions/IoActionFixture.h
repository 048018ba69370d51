#pragma once

// Shared set-up of the sector action tests: an in-memory drive, a stepping clock and
// helpers to run an overwrite or a verification over a map.

#include "Device/Actions/OverwriteAction.h"
#include "Device/Actions/SectorMap.h"
#include "Device/Actions/VerifyAction.h"

#include "support/FakeActionClock.h"
#include "support/MemoryDevice.h"

#include <atomic>
#include <memory>

namespace IoActionFixture {

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ErrorCode;

inline std::shared_ptr<SectorMap> AllSectors(const IDevice& device)
{
    auto map = std::make_shared<SectorMap>(device.GetSectorCount(),
                                           device.GetPhysicalSectorSize() / device.GetLogicalSectorSize(), 0, 0);
    map->SelectAll();
    return map;
}

struct IoOptions {
    bool cooling = false;
    bool writeSame = false;
    bool stopOnDirty = false;
    std::int32_t maxDeviceErrors = -1;
};

template <class Action>
std::unique_ptr<Action> Make(const std::shared_ptr<MemoryDevice>& device, std::shared_ptr<SectorMap> map,
                             std::shared_ptr<IBuffer> buffer, const std::shared_ptr<FakeActionClock>& clock,
                             const IoOptions& options = {})
{
    std::unique_ptr<Action> action;
    if constexpr (std::is_same_v<Action, OverwriteAction>) {
        action = std::make_unique<OverwriteAction>(device, std::move(map), std::move(buffer), options.cooling,
                                                   options.writeSame, options.maxDeviceErrors);
    } else {
        action = std::make_unique<VerifyAction>(device, std::move(map), std::move(buffer), options.cooling,
                                                options.stopOnDirty, options.maxDeviceErrors);
    }
    action->SetClock(clock);
    return action;
}

inline ActionState Execute(IAction& action)
{
    std::atomic<bool> cancel { false };
    return action.Execute(cancel);
}

} // namespace IoActionFixture
