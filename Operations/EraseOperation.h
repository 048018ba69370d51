#pragma once

#include "Device/IDevice.h"
#include "Device/Platform/LockedVolumes.h"
#include "Operations/SequenceOperation.h"

#include "common/Options.h"
#include "datastructs/Operation.h"

#include <chrono>
#include <memory>

class CompositeAction;
class IAction;
class OperationSummary;
struct SectorRange;

// Erases one drive: builds the action sequence that the erasure standard and the
// options ask for, dismounts the drive's volumes, runs the sequence with the
// operation's cancel flag, and turns what ran into the drive's operation record
// (times, counters, steps, findings, result, NIST and IEEE levels). Run runs on the
// operation's own worker; Cancel and GetProgress come from the polling thread.
class EraseOperation : public SequenceOperation {
public:
    EraseOperation(device_ptr_t device, std::shared_ptr<Common::DataStructs::Operation> record, const Options& options);
    ~EraseOperation() override;

    // How long the volumes are given to settle after the dismount.
    static constexpr std::chrono::seconds SettleTime { 2 };

protected:
    // The action builder's tree for the drive and the options.
    std::unique_ptr<CompositeAction> BuildSequence() override;
    // Dismounts and locks the drive's volumes, then lets them settle.
    void BeforeSequence() override;
    // Steps 12 to 22 of the record: notes, counters, result and levels.
    void Conclude(Common::DataStructs::Operation& record, const OperationSummary& summary,
                  Common::DataStructs::ActionState state) override;
    void AfterRecord() override;
    void AddCounters(Common::DataStructs::WipeProgress& progress, const ActionStatus& status) override;
    void AddRunningDetails(Common::DataStructs::WipeProgress& progress, const ActionStatus& status,
                           const Common::DataStructs::Operation& record) override;

private:
    // Reads the drive's capacity and hidden areas again through the device class; true
    // when it now reports more sectors than the maps were built on.
    bool CapacityGrew();
    // A hidden area the preparation removed that is back after the last pass was not
    // removed after all: the record says so, and claims nothing of its content.
    void RecordReturnedHiddenAreas(Common::DataStructs::Operation& record);
    bool CheckRemappedSectors(Common::DataStructs::Operation& record, const OperationSummary& summary);
    void AddNvmeNotes(Common::DataStructs::Operation& record, const OperationSummary& summary, bool sanitizeDone,
                      bool tcgCryptoDone, bool psidReverted);
    void Classify(Common::DataStructs::Operation& record, const OperationSummary& summary);
    // Whether a check that passed after the erase read sectors of the range: a sample of a
    // verification, the sample marked before a firmware erase or the one drawn after it.
    bool ReadBackReached(const SectorRange& range) const;

    Platform::LockedVolumes m_volumes;
    // The sector count the action maps were built on.
    std::uint64_t m_builtOnSectors = 0;
    bool m_capacityGrew = false;
};
