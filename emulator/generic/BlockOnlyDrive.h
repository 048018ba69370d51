#pragma once

#include "emulator/core/EmulatedDrive.h"

namespace emu {

// A drive reached only through reads and writes: a USB stick behind a bridge that
// carries no pass-through, or a RAID controller's virtual disk. ATA pass-through is
// refused; SCSI answers the few commands such a bridge translates and rejects the rest,
// ATA PASS-THROUGH included, with ILLEGAL REQUEST.
class BlockOnlyDrive : public EmulatedDrive {
public:
    using EmulatedDrive::EmulatedDrive;

protected:
    ScsiReply DoExecuteScsi(std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection direction) override;
};

} // namespace emu
