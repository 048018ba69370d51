#pragma once

#include "Device/Actions/DeviceAction.h"

#include <string>

// Reads the drive's SMART data into its record, before (pre) or after the erasure, and
// fails when a configured limit is exceeded: a failed health verdict, too many
// reallocated sectors or logged errors, or an attribute above its highest allowed value.
class SmartGather : public DeviceAction {
public:
    // Negative limits mean none. attributeLimits: "name,limit" items separated by ";".
    SmartGather(device_ptr_t device, bool pre, bool failOnHealth, std::int32_t maxRemapped, std::int32_t maxErrorLog,
                std::string attributeLimits);

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;

    // Gathers the data from before the erasure (else from after it).
    bool IsPreErasure() const { return m_pre; }

private:
    // The failure text of the first limit exceeded, or empty.
    std::string CheckLimits();
    std::string CheckAttributeLimits(const Common::DataStructs::Smart& pre,
                                     const Common::DataStructs::Smart& post) const;

    const bool m_pre;
    const bool m_failOnHealth;
    const std::int32_t m_maxRemapped;
    const std::int32_t m_maxErrorLog;
    const std::string m_attributeLimits;
};
