#pragma once

#include "Device/Actions/ActionClock.h"
#include "Device/IDevice.h"
#include "Device/ProgressTracker.h"
#include "Operations/CancellableOperation.h"

#include "common/Options.h"
#include "datastructs/Enumerations.h"
#include "datastructs/Operation.h"
#include "datastructs/WipeProgress.h"

#include <atomic>
#include <memory>
#include <mutex>

class CompositeAction;

// Runs one SMART self-test on one drive and records its outcome; erases nothing. Shaped
// like the erase operation, without dismount, device notes or classification.
class SelfTestOperation : public CancellableOperation {
public:
    SelfTestOperation(device_ptr_t device, std::shared_ptr<Common::DataStructs::Operation> record,
                      const Options& options, Common::DataStructs::SelfTestType type);
    ~SelfTestOperation() override;

    SelfTestOperation(const SelfTestOperation&) = delete;
    SelfTestOperation& operator=(const SelfTestOperation&) = delete;

    void Run() override;
    Common::DataStructs::WipeProgress GetProgress() override;

    // The clock of the record's times and the progress estimate.
    void SetClock(std::shared_ptr<ActionClock> clock);

protected:
    // The action builder's self-test tree for the drive, the options and the type.
    virtual std::unique_ptr<CompositeAction> BuildSequence();

    const device_ptr_t& GetDevice() const { return m_device; }
    const Options& GetOptions() const { return m_options; }
    Common::DataStructs::SelfTestType GetType() const { return m_type; }

private:
    Options m_options;
    device_ptr_t m_device;
    std::shared_ptr<ActionClock> m_clock;
    ProgressTracker m_tracker;
    // Guards the sequence pointer against a poll while Run replaces it.
    std::mutex m_sequenceMutex;
    std::unique_ptr<CompositeAction> m_sequence;
    std::atomic<bool> m_sequenceReturned { false };
    Common::DataStructs::WipeProgress m_progress;
    // Guards the record against the poll while Run writes it.
    std::mutex m_recordMutex;
    std::shared_ptr<Common::DataStructs::Operation> m_record;
    const Common::DataStructs::SelfTestType m_type;
};
