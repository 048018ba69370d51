#pragma once

#include "Device/IDevice.h"
#include "Device/IDeviceOperation.h"

#include "common/Options.h"
#include "datastructs/Operation.h"

#include <atomic>
#include <memory>
#include <mutex>

// The re-imaging of the computer, run on a thread of its own; it chooses its target disk
// itself. Re-imaging is not part of this build: the run ends at once with a failed result
// and says why in the record.
class ReimageOperation : public IDeviceOperation {
public:
    // device may be null: the operation picks the disk.
    ReimageOperation(device_ptr_t device, std::shared_ptr<Common::DataStructs::Operation> record,
                     const Options& options);

    void Run() override;
    bool Cancel(CancelSource source) override;
    bool IsCancelled() const override;
    Common::DataStructs::WipeProgress GetProgress() override;
    void GetByteDistributionStats(ByteDistribution&) override {}

private:
    device_ptr_t m_device;
    std::shared_ptr<Common::DataStructs::Operation> m_record;
    Options m_options;
    std::atomic<bool> m_cancel { false };
    // Guards m_state.
    mutable std::mutex m_lock;
    std::uint32_t m_state;
};
