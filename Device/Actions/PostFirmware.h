#pragma once

#include "Device/Actions/VerifyAction.h"

// Reads back the sectors that the pre-firmware overwrite marked and succeeds only when
// every one of them has lost the pattern and every read worked: the proof that the
// firmware erase reached the medium. Any other outcome fails with a data verification
// error, so that a fall-back overwrite runs.
class PostFirmware : public VerifyAction {
public:
    // stopOnDirty is accepted for the verification's signature but not used: the
    // whole sample is always read.
    PostFirmware(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap, std::shared_ptr<IBuffer> buffer,
                 bool cooling, bool stopOnDirty, std::int32_t maxDeviceErrors);

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;
};
