#pragma once

#include "Device/Actions/OverwriteAction.h"

// Writes a known pattern over sampled sectors just before a firmware erase, so that the
// check after it can tell whether the erase reached them.
class PreFirmware : public OverwriteAction {
public:
    PreFirmware(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap, std::shared_ptr<IBuffer> buffer,
                bool cooling, bool useWriteSame, std::int32_t maxDeviceErrors);

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;
};
