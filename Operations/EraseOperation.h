#pragma once

#include "Device/Actions/ActionClock.h"
#include "Device/IDevice.h"
#include "Device/ProgressTracker.h"
#include "Operations/CancellableOperation.h"

#include "common/Options.h"
#include "datastructs/Operation.h"
#include "datastructs/WipeProgress.h"

#include <atomic>
#include <memory>
#include <mutex>

class CompositeAction;
class OperationSummary;

// Erases one drive: builds the action sequence that the erasure standard and the
// options ask for, dismounts the drive's volumes, runs the sequence with the
// operation's cancel flag, and turns what ran into the drive's operation record
// (times, counters, steps, findings, result, NIST and IEEE levels). Run runs on the
// operation's own worker; Cancel and GetProgress come from the polling thread.
class EraseOperation : public CancellableOperation {
public:
    EraseOperation(device_ptr_t device, std::shared_ptr<Common::DataStructs::Operation> record, const Options& options);
    ~EraseOperation() override;

    EraseOperation(const EraseOperation&) = delete;
    EraseOperation& operator=(const EraseOperation&) = delete;

    void Run() override;
    Common::DataStructs::WipeProgress GetProgress() override;

    // The clock of the settling wait, the record's times and the progress estimate.
    void SetClock(std::shared_ptr<ActionClock> clock);

    // How long the volumes are given to settle after the dismount.
    static constexpr std::chrono::seconds SettleTime { 2 };

protected:
    // The action builder's tree for the drive and the options.
    virtual std::unique_ptr<CompositeAction> BuildSequence();

    const device_ptr_t& GetDevice() const { return m_device; }
    const Options& GetOptions() const { return m_options; }

private:
    // Steps 12 to 22 of the record: notes, counters, result and levels.
    void Conclude(Common::DataStructs::Operation& record, const OperationSummary& summary,
                  Common::DataStructs::ActionState state);
    bool CheckRemappedSectors(Common::DataStructs::Operation& record, const OperationSummary& summary);
    void AddNvmeNotes(Common::DataStructs::Operation& record, const OperationSummary& summary, bool sanitizeDone,
                      bool tcgCryptoDone, bool psidReverted);
    void Classify(Common::DataStructs::Operation& record, const OperationSummary& summary);

    Options m_options;
    device_ptr_t m_device;
    std::shared_ptr<ActionClock> m_clock;
    ProgressTracker m_tracker;
    // Guards the sequence pointer against a poll while Run replaces it.
    std::mutex m_sequenceMutex;
    std::unique_ptr<CompositeAction> m_sequence;
    std::atomic<bool> m_sequenceReturned { false };
    Common::DataStructs::WipeProgress m_progress;
    // Guards the record's times and findings, which the poll copies while Run runs.
    std::mutex m_recordMutex;
    std::shared_ptr<Common::DataStructs::Operation> m_record;
};
