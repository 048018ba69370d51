#pragma once

#include "Device/Actions/OverwriteAction.h"

// A last overwrite of every usable sector with the pattern the options name, whatever
// sample the erasure worked on before.
class PostOverwritePass : public OverwriteAction {
public:
    PostOverwritePass(device_ptr_t device, std::shared_ptr<IBuffer> buffer, bool cooling, bool useWriteSame,
                      std::int32_t maxDeviceErrors);

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;

private:
    static std::shared_ptr<SectorMap> WholeDevice(const device_ptr_t& device);
};
