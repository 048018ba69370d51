#pragma once

#include "Device/Actions/DeviceAction.h"
#include "Device/Actions/Firmware.h"
#include "Device/Actions/ICompletedActionsConsumer.h"

#include "common/Options.h"

#include <memory>
#include <mutex>
#include <vector>

// Reallocated sectors keep their old content out of reach of any overwrite. At the end
// of an erasure this runs a firmware erase that also reaches them, unless one already
// succeeded in the sequence or the drive reports none.
class EnsureRemappedErasure : public DeviceAction, public ICompletedActionsConsumer {
public:
    // The options are copied: the action may outlive the set it was built from.
    EnsureRemappedErasure(device_ptr_t device, const Options& options);

    void SetCompletedActions(const std::vector<Common::DataStructs::ActionDetails>& completed) override;
    // The whole action sequence this action belongs to. Its completed leaf actions,
    // however deeply nested in groups and fall-backs, are what is searched for an
    // earlier erase; without it only the flat list handed over by the group is.
    void SetSequence(const IAction* sequence);
    const IAction* GetSequence() const { return m_sequence; }

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;
    Common::DataStructs::ActionDetails GetDetails() const override;
    bool GetProgress(double& percent, std::int32_t& secondsRemaining) const override;

    // The erase that reaches remapped sectors on this drive's command set, or null
    // when the command set or the options allow none.
    std::unique_ptr<Firmware> CreateRemappedFirmwareAction() const;
    bool WasRemappedErasingFirmwarePerformed() const;

private:
    std::vector<Common::DataStructs::ActionDetails> FinishedLeaves() const;
    std::shared_ptr<Firmware> Inner() const;

    const Options m_options;
    std::vector<Common::DataStructs::ActionDetails> m_completed;
    const IAction* m_sequence = nullptr;
    mutable std::mutex m_innerMutex;
    std::shared_ptr<Firmware> m_firmware;
};
