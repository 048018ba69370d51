#pragma once

#include "Device/Actions/DeviceAction.h"

// Returns a self-encrypting drive to its factory state with the PSID printed on its
// label, which discards its media key and every user data with it.
class PsidRevert : public DeviceAction {
public:
    explicit PsidRevert(device_ptr_t device);

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;
};
