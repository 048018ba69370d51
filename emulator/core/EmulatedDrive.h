#pragma once

#include "emulator/core/Commands.h"
#include "emulator/core/DriveSpec.h"
#include "emulator/core/FaultPlan.h"
#include "emulator/core/Medium.h"
#include "emulator/core/SecurityProtocolHandler.h"
#include "emulator/core/SimClock.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace emu {

// One emulated drive. The storage stand-in calls the public entry points; each runs under
// the drive's lock, first lets background operations catch up with simulated time, and
// then hands the command to the personality's model (the protected Do* methods).
// A personality overrides only the command sets it speaks; the rest are refused.
class EmulatedDrive {
public:
    EmulatedDrive(DriveSpec spec, std::shared_ptr<Medium> medium, std::shared_ptr<SimClock> clock);
    virtual ~EmulatedDrive();
    EmulatedDrive(const EmulatedDrive&) = delete;
    EmulatedDrive& operator=(const EmulatedDrive&) = delete;

    const DriveSpec& Spec() const { return spec_; }
    Personality GetPersonality() const { return spec_.personality; }
    std::shared_ptr<Medium> GetMedium() const { return medium_; }
    std::shared_ptr<SimClock> Clock() const { return clock_; }

    // ATA task file in, registers out. Refused on drives that are not ATA.
    AtaReply ExecuteAta(const AtaTaskFile& in, std::span<uint8_t> data, DataDirection direction);
    // A CDB in; status, sense and data out. Refused on drives without a SCSI front.
    ScsiReply ExecuteScsi(std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection direction);
    NvmeReply ExecuteNvmeAdmin(const NvmeCommand& command, std::span<uint8_t> data, DataDirection direction);
    NvmeReply ExecuteNvmeIo(const NvmeCommand& command, std::span<uint8_t> data, DataDirection direction);

    // Host reads and writes of user data by byte offset; offset and length must be
    // whole logical sectors.
    IoResult Read(uint64_t offset, std::span<uint8_t> out);
    IoResult Write(uint64_t offset, std::span<const uint8_t> data);

    // Pulled out: every entry point answers NotPresent until Reinsert().
    void Remove();
    // Plugged back in: a power-on.
    void Reinsert();
    bool IsPresent() const;
    // Power loss and power-on (volatile settings revert, security locks).
    void PowerCycle();
    // Hard reset of the interface.
    void HardReset();

    // Capacity the host sees now (after hidden areas, truncation and similar limits).
    uint64_t AccessibleSectors();
    uint64_t CapacityBytes();
    uint32_t LogicalSectorSize() const { return medium_->LogicalSectorSize(); }
    uint32_t PhysicalSectorSize() const { return medium_->PhysicalSectorSize(); }
    // True while a long operation keeps the medium busy.
    bool IsBusy();

    FaultPlan Faults() const;
    void SetFaults(const FaultPlan& faults);
    void SetSecurityProtocolHandler(std::shared_ptr<SecurityProtocolHandler> handler);

protected:
    virtual AtaReply DoExecuteAta(const AtaTaskFile& in, std::span<uint8_t> data, DataDirection direction);
    virtual ScsiReply DoExecuteScsi(std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection direction);
    virtual NvmeReply DoExecuteNvmeAdmin(const NvmeCommand& command, std::span<uint8_t> data, DataDirection direction);
    virtual NvmeReply DoExecuteNvmeIo(const NvmeCommand& command, std::span<uint8_t> data, DataDirection direction);

    // Lets background operations catch up with `now` (simulated seconds).
    virtual void Tick(double now);
    virtual uint64_t DoAccessibleSectors() const;
    // Whether the host may read or write user data now, before range and fault checks.
    virtual IoStatus MediaAccess(bool write) const;
    virtual bool DoIsBusy() const { return false; }
    virtual void OnPowerCycle() {}
    virtual void OnHardReset() {}
    // Whether the SCSI front answers in descriptor (72h) rather than fixed (70h) sense.
    virtual bool DescriptorSense() const { return false; }

    // The shared user-data path of Read/Write and of the models' read and write
    // commands: range, access state, locking ranges, short transfers, failing sectors,
    // slow media, then the medium. `bytes` holds count whole sectors.
    IoResult TransferSectors(uint64_t lba, std::span<uint8_t> bytes, bool write);

    // Applies a "remove during <operation>" fault; true if the drive just dropped out.
    bool CheckRemovalFault(const char* operation, double progress);

    // Runs a firmware erasure ("security-erase", "sanitize", "format", "tcg") and returns what
    // it returns; under a "keptByErasure" fault for that kind the medium afterwards holds
    // what it held before, everywhere or in the fault's ranges; under an "erasesOnlyWritten"
    // fault only the sectors written since the last erasure are cleared; under an
    // "erasesOnlyAccessed" fault the erasure reaches only the sectors read or written since
    // power-on; under a "copiesIntoWritten" fault it copies the medium's own data into what
    // the host wrote and noise into what it only read.
    bool EraseByFirmware(const char* operation, const std::function<bool()>& erase);

    double Now() const { return clock_->Now(); }

    DriveSpec spec_;
    std::shared_ptr<Medium> medium_;
    std::shared_ptr<SimClock> clock_;
    FaultPlan faults_;
    std::shared_ptr<SecurityProtocolHandler> protocolHandler_;

private:
    // The lying-drive faults of the user-data path.
    void StoreWrite(uint64_t lba, std::span<const uint8_t> sectors);
    void ServeRead(uint64_t lba, std::span<uint8_t> sectors);
    // The medium's sectors into the host's buffer, but for those an "undeliveredReads" fault
    // leaves as they were; false when the image cannot be read.
    bool DeliverRead(uint64_t lba, std::span<uint8_t> sectors);
    void ForgetVolatileState();

    // Guards all drive state: one command at a time, as on a real drive's queue of one.
    mutable std::recursive_mutex driveLock_;
    uint64_t writeCommands_ = 0;
    // Dropped writes a "cached" fault still answers reads with, and the first data each
    // sector of a "stuckReads" fault returned; both by LBA, both lost at a power cycle.
    std::map<uint64_t, std::vector<uint8_t>> volatileCache_;
    std::map<uint64_t, std::vector<uint8_t>> firstReads_;
    // A firmware erasure ran since power-on (an "undeliveredReads" fault "afterErasure").
    bool erasedSincePowerOn_ = false;
    // Under an "erasesOnlyWritten" fault: the sectors written since the last firmware erasure,
    // as runs (first LBA to one past the last) that neither overlap nor touch.
    std::map<uint64_t, uint64_t> writtenRuns_;
    // Under an "erasesOnlyAccessed" fault: the sectors read or written since power-on, alike.
    std::map<uint64_t, uint64_t> accessedRuns_;
    // Under a "copiesIntoWritten" fault: the sectors written since the drive was loaded, alike
    // (and those read or written since power-on in accessedRuns_).
    std::map<uint64_t, uint64_t> everWrittenRuns_;
    static void NoteRun(std::map<uint64_t, uint64_t>& runs, uint64_t lba, uint64_t count);
    static bool InRuns(const std::map<uint64_t, uint64_t>& runs, uint64_t lba);
    bool EraseOnlyWritten(const std::function<bool()>& erase);
    bool EraseOnlyAccessed(const std::function<bool()>& erase);
    bool EraseCopyingIntoWritten(const std::function<bool()>& erase);
    // The first sector from lba on (wrapping once) at lba's place in a record of `record`
    // sectors that the host has not touched since power-on.
    std::optional<uint64_t> NextUntouched(uint64_t lba, uint64_t record) const;
    std::atomic<bool> present_ { true };
};

} // namespace emu
