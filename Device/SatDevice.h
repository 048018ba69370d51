#pragma once

#include "Device/AtaDevice.h"
#include "Device/Commands/AtaCommand.h"

#include <array>
#include <cstddef>
#include <cstdint>

// An ATA drive that Windows presents on a SCSI port: a SATA drive behind a SAS adapter
// or in a USB enclosure, reached through the SCSI/ATA translation layer of the bridge.
// It does everything an AtaDevice does; only the road of one ATA command differs: each
// travels inside ATA PASS-THROUGH (16) (SAT-4 12.2.2) on the SCSI pass-through, and the
// registers the drive returned come back in the sense data.
class SatDevice : public AtaDevice {
public:
    static constexpr std::size_t CdbLength = 16;
    using Cdb = std::array<std::uint8_t, CdbLength>;

    // Where the returned registers were found in the sense data.
    enum class Registers {
        None, // neither an ATA Status Return descriptor nor fixed 70h data: untouched
        Complete,
        // Fixed format of a 48-bit command whose upper bytes were not zero: the lower
        // bytes are filled, the upper ones are lost.
        Incomplete,
        // Fixed format pointing to a log page: untouched.
        InLogPage,
    };

    SatDevice(const Common::DataStructs::StorageDevice& device, bool ignoreDcoSize, bool ignoreAmaxSize);

    // The SCSI layer's failure unchanged (registers untouched); for a command that asked
    // for its registers, the completion check of what came back; else 0.
    ErrorCode Passthrough(Ata::Command& command) override;

    // The ATA PASS-THROUGH (16) block that carries the command.
    static Cdb BuildCdb(const Ata::Command& command);
    // Whether the block asks the bridge for the returned registers (CK_COND).
    static bool WantsRegisters(const Ata::Command& command);
    // Copies the returned registers out of sense data into the command. `logIndex` is
    // the fixed format's LOG INDEX for InLogPage, else 0. Reads only `length` bytes.
    static Registers TakeRegisters(const std::uint8_t* sense, std::size_t length, Ata::Command& command,
                                   std::uint8_t& logIndex);
};
