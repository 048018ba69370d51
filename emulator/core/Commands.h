#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The emulator's own command interface: what goes into a drive model and what comes out.
// It is deliberately smaller than any host API; the storage stand-in translates to it.
namespace emu {

enum class DataDirection { None, In, Out };

// Whether the command reached the drive at all. Anything but Delivered means the
// registers, status and sense of the reply carry no meaning.
enum class Transport {
    Delivered,
    NotPresent, // the drive was removed
    Refused,    // this drive or bridge does not carry that kind of command
    TimedOut,
    BadRequest, // malformed request (buffer shorter than the command needs, ...)
};

// ATA task file as the host writes it. 48-bit fields are always carried whole;
// for 28-bit commands the model takes LBA bits 27:24 from DEVICE bits 3:0 (ACS-4 7.1).
struct AtaTaskFile {
    uint8_t command = 0;
    uint16_t feature = 0;
    uint16_t count = 0;
    uint64_t lba = 0;
    uint8_t device = 0;
};

// Registers after completion (ACS-4 6.2 "Normal/Error outputs").
struct AtaRegisters {
    uint8_t status = 0;
    uint8_t error = 0;
    uint16_t count = 0;
    uint64_t lba = 0;
    uint8_t device = 0;
};

struct AtaReply {
    Transport transport = Transport::Delivered;
    AtaRegisters registers;
    size_t transferred = 0; // bytes moved to or from the host buffer
};

// ATA status and error register bits (ACS-4 6.2).
namespace AtaStatus {
constexpr uint8_t Err = 0x01;
constexpr uint8_t SenseDataAvailable = 0x02;
constexpr uint8_t Drq = 0x08;
constexpr uint8_t DeviceFault = 0x20;
constexpr uint8_t Drdy = 0x40;
constexpr uint8_t Bsy = 0x80;
} // namespace AtaStatus
namespace AtaError {
constexpr uint8_t CommandTimeout = 0x01; // used by some commands for "completion time out"
constexpr uint8_t Abrt = 0x04;
constexpr uint8_t IdNotFound = 0x10;
constexpr uint8_t Unc = 0x40;
constexpr uint8_t Interface = 0x80;
} // namespace AtaError

// SCSI status codes (SAM-5).
namespace ScsiStatus {
constexpr uint8_t Good = 0x00;
constexpr uint8_t CheckCondition = 0x02;
constexpr uint8_t Busy = 0x08;
} // namespace ScsiStatus

struct ScsiReply {
    Transport transport = Transport::Delivered;
    uint8_t status = ScsiStatus::Good;
    std::vector<uint8_t> sense; // empty unless CHECK CONDITION
    size_t transferred = 0;
};

// One NVMe submission queue entry, as 16 dwords (NVMe base 4.2).
struct NvmeCommand {
    uint32_t dw[16] = {};
    uint8_t Opcode() const { return static_cast<uint8_t>(dw[0] & 0xFF); }
    uint32_t Nsid() const { return dw[1]; }
    uint32_t Cdw(int n) const { return dw[n]; } // n = 10..15
};

struct NvmeReply {
    Transport transport = Transport::Delivered;
    uint32_t dw0 = 0;    // command specific
    uint16_t status = 0; // completion status field without the phase bit: SCT << 8 | SC
    size_t transferred = 0;
};

// Outcome of a positioned user-data read or write.
enum class IoStatus {
    Ok,
    NotPresent,
    OutOfRange,   // beyond the accessible capacity
    MediumError,  // an unreadable or unwritable sector
    AccessDenied, // security locked or a locked range
    NotReady,     // sanitize, format or an erase in progress
    Misaligned,   // offset or length not whole logical sectors
};

struct IoResult {
    IoStatus status = IoStatus::Ok;
    size_t transferred = 0;
    uint64_t failingLba = 0; // valid with MediumError
};

} // namespace emu
