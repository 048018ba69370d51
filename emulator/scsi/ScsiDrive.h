#pragma once

#include "emulator/core/EmulatedDrive.h"
#include "emulator/core/SanitizeOperation.h"
#include "emulator/core/SelfTestEngine.h"
#include "emulator/core/StorageElements.h"
#include "emulator/scsi/ScsiOptions.h"

#include <optional>
#include <vector>

namespace emu {

// A SCSI direct-access block device (SPC-4/SBC-4), as a SAS drive presents itself:
// inquiry and VPD pages, capacity, mode pages with a settable block count, log pages,
// reads and writes, write same and unmap, FORMAT UNIT and SANITIZE in the background
// with progress in REQUEST SENSE, self-tests, element depopulation and the security
// protocols.
class ScsiDrive : public EmulatedDrive {
public:
    ScsiDrive(DriveSpec spec, std::shared_ptr<Medium> medium, std::shared_ptr<SimClock> clock);

    const ScsiOptions& Options() const { return options_; }

    struct Sense {
        uint8_t key = 0;
        uint8_t asc = 0;
        uint8_t ascq = 0;
    };

protected:
    ScsiReply DoExecuteScsi(std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection direction) override;
    void Tick(double now) override;
    uint64_t DoAccessibleSectors() const override;
    IoStatus MediaAccess(bool write) const override;
    bool DoIsBusy() const override;
    void OnPowerCycle() override;
    void OnHardReset() override;
    bool DescriptorSense() const override { return options_.descriptorSense; }

private:
    ScsiReply Dispatch(std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection direction);
    ScsiReply Check(uint8_t key, uint8_t asc, uint8_t ascq) const;
    ScsiReply Check(const Sense& sense) const { return Check(sense.key, sense.asc, sense.ascq); }
    ScsiReply InvalidField() const;
    ScsiReply InvalidParameter() const;
    ScsiReply Data(std::span<uint8_t> data, std::span<const uint8_t> reply, size_t allocation) const;
    // Why media commands cannot run now (a background operation, a failed one), if so.
    std::optional<Sense> NotReadySense() const;
    ScsiReply FromIo(const IoResult& io, bool write);

    ScsiReply TestUnitReady();
    ScsiReply RequestSense(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    ScsiReply Inquiry(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    std::optional<std::vector<uint8_t>> VpdPage(uint8_t page) const;
    ScsiReply ReadCapacity(std::span<const uint8_t> cdb, std::span<uint8_t> data, bool sixteen);
    ScsiReply ReadWrite(std::span<const uint8_t> cdb, std::span<uint8_t> data, bool write);
    ScsiReply WriteSame(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    ScsiReply Unmap(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    ScsiReply ModeSense(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    ScsiReply ModeSelect(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    ScsiReply LogSense(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    std::optional<std::vector<uint8_t>> LogPage(uint8_t page, uint8_t subpage) const;
    ScsiReply FormatUnit(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    ScsiReply Sanitize(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    ScsiReply SendDiagnostic(std::span<const uint8_t> cdb);
    ScsiReply ReportOpcodes(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    ScsiReply ReportLuns(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    ScsiReply ElementStatus(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    ScsiReply RemoveElement(std::span<const uint8_t> cdb);
    ScsiReply RestoreElements();

    bool BlocksRange(uint64_t lba, uint64_t count, bool write) const;
    uint32_t PowerOnHours() const;
    void LoadSavedCapacity();
    void SaveCapacity() const;

    ScsiOptions options_;
    SanitizeOperation sanitize_;
    std::vector<uint8_t> sanitizePattern_; // SCSI patterns may be longer than the core's four bytes
    bool sanitizeInvert_ = false;
    uint8_t sanitizePasses_ = 1;
    TimedOperation format_;
    bool formatFailed_ = false;
    SelfTestEngine selfTest_;
    StorageElements elements_;
    uint64_t savedBlocks_ = 0;   // MODE SELECT with SP: survives power cycles (and the machine)
    uint64_t currentBlocks_ = 0; // the block count in effect now
    std::optional<Sense> unitAttention_;
    double bornAt_ = 0;
};

} // namespace emu
