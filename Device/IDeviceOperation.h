#pragma once

#include "datastructs/WipeProgress.h"

#include <array>
#include <cstdint>

// Who asked a device operation to stop.
enum class CancelSource : std::int32_t {
    Unspecified = 0,
    // The user, a console request or a workflow.
    User = 1,
    // The system took the device away.
    DeviceRemoved = 2,
};

// One long piece of work on one device (an erasure, a self-test, a re-imaging) that the
// device operation manager runs on a worker thread of its own. Cancel, IsCancelled and
// GetProgress are called from other threads while Run runs.
class IDeviceOperation {
public:
    // One counter per byte value.
    using ByteDistribution = std::array<std::uint64_t, 256>;

    virtual ~IDeviceOperation() = default;

    // The whole work on the calling thread; returns when it is over, however it ended.
    virtual void Run() = 0;
    // Sets the cancel flag and records who set it; returns the flag's previous value.
    virtual bool Cancel(CancelSource source) = 0;
    virtual bool IsCancelled() const = 0;
    // A fresh snapshot of the operation's progress.
    virtual Common::DataStructs::WipeProgress GetProgress() = 0;
    // An operation that counts byte values fills the table; others leave it alone.
    virtual void GetByteDistributionStats(ByteDistribution& counters) = 0;
};
