#pragma once

#include "Device/Actions/DeviceAction.h"

// Writes zeros over the first logical sector, where the master boot record lives.
class ZeroFirstSector : public DeviceAction {
public:
    explicit ZeroFirstSector(device_ptr_t device);

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;
};
