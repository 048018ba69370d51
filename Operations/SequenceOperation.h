#pragma once

#include "Device/Actions/ActionClock.h"
#include "Device/IDevice.h"
#include "Device/IDeviceOperation.h"
#include "Device/ProgressTracker.h"

#include "common/Options.h"
#include "datastructs/Enumerations.h"
#include "datastructs/Operation.h"
#include "datastructs/WipeProgress.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class ActionStatus;
class CompositeAction;
class OperationSummary;

// What every operation that runs one action sequence on one drive shares: the cancel
// flag and who set it first, the sequence and its guard, the progress snapshot, the
// record's start and end times, and the bracketing of the run. Subclasses build the
// sequence and turn what ran into their record; the hooks say what else differs.
class SequenceOperation : public IDeviceOperation {
public:
    ~SequenceOperation() override;

    SequenceOperation(const SequenceOperation&) = delete;
    SequenceOperation& operator=(const SequenceOperation&) = delete;

    void Run() override;
    Common::DataStructs::WipeProgress GetProgress() override;

    // The first cancel names the source; later ones only see the flag set.
    bool Cancel(CancelSource source) override;
    bool IsCancelled() const override;
    void GetByteDistributionStats(ByteDistribution&) override {}

    // The clock of the record's times, the progress estimate and any wait of the run.
    void SetClock(std::shared_ptr<ActionClock> clock);

protected:
    // `kind` names the operation in the log line of its finished record.
    SequenceOperation(device_ptr_t device, std::shared_ptr<Common::DataStructs::Operation> record,
                      const Options& options, Common::DataStructs::OperationType type, const char* kind);

    // The action tree to run; null runs nothing.
    virtual std::unique_ptr<CompositeAction> BuildSequence() = 0;
    // Before the clock starts: what the drive needs before the sequence may run.
    virtual void BeforeSequence() {}
    // Turns what ran into the record; its times and the steps' findings are already in.
    virtual void Conclude(Common::DataStructs::Operation& record, const OperationSummary& summary,
                          Common::DataStructs::ActionState state)
        = 0;
    // After the finished record is handed over.
    virtual void AfterRecord() {}
    // The counters an operation shows while running and at its end, from the poll's status.
    virtual void AddCounters(Common::DataStructs::WipeProgress&, const ActionStatus&) {}
    // What a running operation's snapshot shows beyond the steps and the estimate; the
    // record is read under its guard.
    virtual void AddRunningDetails(Common::DataStructs::WipeProgress&, const ActionStatus&,
                                   const Common::DataStructs::Operation&)
    {
    }

    const device_ptr_t& GetDevice() const { return m_device; }
    const Options& GetOptions() const { return m_options; }
    const std::shared_ptr<ActionClock>& GetClock() const { return m_clock; }
    const std::atomic<bool>& CancelFlag() const { return m_cancel; }
    CancelSource GetCancelSource() const;
    // The tree Run built and runs, whichever override built it; for the run's own thread.
    const CompositeAction* GetSequence() const { return m_sequence.get(); }

private:
    // A copy of the shared record, taken under its guard.
    Common::DataStructs::Operation RecordCopy();

    Options m_options;
    device_ptr_t m_device;
    std::shared_ptr<ActionClock> m_clock;
    ProgressTracker m_tracker;
    const char* m_kind;
    std::atomic<bool> m_cancel { false };
    std::atomic<std::int32_t> m_cancelSource { 0 };
    // Guards the sequence pointer against a poll while Run replaces it.
    std::mutex m_sequenceMutex;
    std::unique_ptr<CompositeAction> m_sequence;
    std::atomic<bool> m_sequenceReturned { false };
    Common::DataStructs::WipeProgress m_progress;
    // Guards the record, which the poll copies while Run runs.
    std::mutex m_recordMutex;
    std::shared_ptr<Common::DataStructs::Operation> m_record;
};
