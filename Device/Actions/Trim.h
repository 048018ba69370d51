#pragma once

#include "Device/Actions/DeviceAction.h"

// Tells the drive that the data of every sector may be discarded. Never fails an
// erasure: a drive that cannot trim is skipped.
class Trim : public DeviceAction {
public:
    explicit Trim(device_ptr_t device);

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;
};
