#pragma once

#include "datastructs/ErrorCode.h"

#include <cstdint>

// Judging the registers an ATA command returned (ACS-4 6.2 STATUS, 6.3 ERROR) and the
// sense data of REQUEST SENSE DATA EXT (ACS-4 7.29). Pure functions.
namespace Ata::Status {

using Common::DataStructs::ErrorCode;

inline constexpr std::uint8_t Err = 0x01;            // STATUS bit 0
inline constexpr std::uint8_t SenseAvailable = 0x02; // STATUS bit 1
inline constexpr std::uint8_t AlignmentError = 0x04; // STATUS bit 2
inline constexpr std::uint8_t Busy = 0x80;           // STATUS bit 7
inline constexpr std::uint8_t Abort = 0x04;          // ERROR bit 2
inline constexpr std::uint8_t CommandTimeout = 0x01; // ERROR bit 0 (command completion time out)

// The outcome of the returned STATUS and ERROR, once the sense-data path has been
// ruled out. ERROR is only looked at when STATUS has ERR set: the standard leaves it
// undefined otherwise, and EXECUTE DEVICE DIAGNOSTIC puts its diagnostic code there
// (01h, device 0 passed) on success.
ErrorCode FromRegisters(std::uint8_t status, std::uint8_t error);

// Whether the drive asks for REQUEST SENSE DATA EXT: STATUS bit 1 set while sense data
// reporting is supported and enabled.
bool WantsSense(std::uint8_t status, bool senseReporting);

struct Sense {
    std::uint8_t key = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    // LBA bit 20 (sense data is for a successful NCQ command) or a key of 0.
    bool none = true;
};
// The returned LBA of REQUEST SENSE DATA EXT: key 19:16, code 15:8, qualifier 7:0.
Sense DecodeSense(std::uint64_t lba);
ErrorCode FromSense(const Sense& sense);

} // namespace Ata::Status
