#pragma once

#include "emulator/core/Commands.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace winapi::storage {

// What answers for one \\.\PhysicalDriveN: an emulated drive model or a real Linux block
// device or image file. Requests arrive already decoded from their Windows structures;
// replies use the emulator's small command interface, which both kinds speak.
class DriveBackend {
public:
    virtual ~DriveBackend() = default;

    virtual bool Present() const = 0;
    // The accessible capacity in bytes; it follows HPA/AMAX limits on drives that have them.
    virtual std::uint64_t CapacityBytes() const = 0;
    virtual std::uint32_t LogicalSectorSize() const = 0;
    virtual std::uint32_t PhysicalSectorSize() const = 0;

    // Sector reads and writes may run at once from several threads, beside each other
    // and beside the commands, as a real block device takes them; an emulated model
    // takes one request at a time.
    virtual bool TakesConcurrentTransfers() const { return false; }
    virtual emu::IoResult Read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
    virtual emu::IoResult Write(std::uint64_t offset, std::span<const std::uint8_t> data) = 0;

    virtual emu::AtaReply ExecuteAta(const emu::AtaTaskFile& taskFile, bool is48Bit, bool dma,
                                     emu::DataDirection direction, std::span<std::uint8_t> data,
                                     std::uint32_t timeoutSeconds)
        = 0;
    virtual emu::ScsiReply ExecuteScsi(std::span<const std::uint8_t> cdb, emu::DataDirection direction,
                                       std::span<std::uint8_t> data, std::uint32_t timeoutSeconds)
        = 0;
    virtual emu::NvmeReply ExecuteNvme(const emu::NvmeCommand& command, bool admin, emu::DataDirection direction,
                                       std::span<std::uint8_t> data, std::uint32_t timeoutSeconds)
        = 0;

    // IOCTL_STORAGE_RESET_DEVICE: a bus reset of the drive.
    virtual bool Reset() = 0;
};

} // namespace winapi::storage
