#pragma once

#include "Device/IDeviceOperation.h"

#include <atomic>
#include <cstdint>

// The cancel flag that the erase and the self-test operation hand to their action
// sequence, and who set it first.
class CancellableOperation : public IDeviceOperation {
public:
    // The first cancel names the source; later ones only see the flag set.
    bool Cancel(CancelSource source) override;
    bool IsCancelled() const override;
    void GetByteDistributionStats(ByteDistribution&) override {}

protected:
    const std::atomic<bool>& CancelFlag() const { return m_cancel; }
    CancelSource GetCancelSource() const;

private:
    std::atomic<bool> m_cancel { false };
    std::atomic<std::int32_t> m_cancelSource { 0 };
};
