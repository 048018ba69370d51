#pragma once

#include "Device/Actions/UnmarkedSample.h"
#include "Device/Actions/VerifyAction.h"

// Reads back the sectors that the pre-firmware overwrite marked and succeeds only when
// every one of them has lost the pattern, every read worked and, where the marking pass
// kept the sectors beside the pattern (an unmarked sample), none of them that held data
// still holds it: the proof that the firmware erase reached the medium, and not only the
// sectors written just before it. Any other outcome fails with a data verification
// error, so that a fall-back overwrite runs.
class PostFirmware : public VerifyAction {
public:
    // stopOnDirty is accepted for the verification's signature but not used: the
    // whole sample is always read.
    PostFirmware(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap, std::shared_ptr<IBuffer> buffer,
                 bool cooling, bool stopOnDirty, std::int32_t maxDeviceErrors);

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;

    // The sample the marking pass read beside its pattern (the same object); none by default.
    void SetUnmarkedSample(std::shared_ptr<UnmarkedSample> sample) { m_unmarked = std::move(sample); }

private:
    // After the marked sample passed: compares the unmarked one and finishes the action.
    Common::DataStructs::ActionState CompareUnmarked(const std::atomic<bool>& cancel);

    std::shared_ptr<UnmarkedSample> m_unmarked;
};
