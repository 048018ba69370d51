#pragma once

#include "emulator/ata/AtaDrive.h"

namespace emu {

// An ATA drive behind a SCSI/ATA translation layer (SAT-4): a SAS adapter or bridge that
// presents the drive as a SCSI logical unit. ATA commands reach it only inside ATA
// PASS-THROUGH (12/16); the bridge's options choose the sense format, whether CK_COND is
// honoured, and whether pass-through is translated at all.
class SatDrive : public AtaDrive {
public:
    using AtaDrive::AtaDrive;

protected:
    AtaReply DoExecuteAta(const AtaTaskFile& in, std::span<uint8_t> data, DataDirection direction) override;
    ScsiReply DoExecuteScsi(std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection direction) override;

private:
    ScsiReply AtaPassThrough(std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection direction);
    ScsiReply Inquiry(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    ScsiReply ReadCapacity(std::span<const uint8_t> cdb, std::span<uint8_t> data, bool sixteen);
    ScsiReply ReadWrite(std::span<const uint8_t> cdb, std::span<uint8_t> data, bool write, bool sixteen);
    ScsiReply Check(uint8_t key, uint8_t asc, uint8_t ascq) const;
    // Sense carrying the ATA registers (SAT-4 12.2.2.6): descriptor 09h or the fixed layout.
    std::vector<uint8_t> RegisterSense(uint8_t key, uint8_t asc, uint8_t ascq, const AtaRegisters& registers,
                                       bool extend) const;

    AtaRegisters lastRegisters_;
    bool lastExtend_ = false;
};

} // namespace emu
