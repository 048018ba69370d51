#pragma once

#include "winapi/base/Types.h"

#include <cstdint>

namespace Ata {

// One ATA command and what the drive returned, in task-file terms (ACS-4 clause 7).
// Start from a default record, set the handle, the time-out and the registers the
// command needs, attach a buffer with SetDataIn or SetDataOut, then hand it to a
// pass-through.
struct Command {
    static constexpr std::uint16_t FlagDeviceReady = 0x01;
    static constexpr std::uint16_t FlagDma = 0x02;
    static constexpr std::uint16_t FlagNoMultiple = 0x04;
    static constexpr std::uint16_t Flag48Bit = 0x08;
    static constexpr std::uint16_t FlagDataIn = 0x10;
    static constexpr std::uint16_t FlagDataOut = 0x20;
    // The caller reads the registers the drive returns; a translating road must ask
    // for them (CK_COND), since it otherwise hands back only success or failure.
    static constexpr std::uint16_t FlagReturnRegisters = 0x40;

    // The largest LBA a 28-bit task file carries in its current registers.
    static constexpr std::uint64_t Max24BitLba = 0xFFFFFF;

    HANDLE handle = INVALID_HANDLE_VALUE;
    std::uint32_t timeout = 0; // milliseconds
    std::uint8_t command = 0;
    std::uint16_t flags = 0;
    std::uint16_t feature = 0;
    std::uint16_t count = 0;
    std::uint8_t device = 0;
    std::uint64_t lba = 0; // bits 47:0
    void* data = nullptr;  // not owned
    std::uint32_t dataLength = 0;

    std::uint8_t resultError = 0;
    std::uint16_t resultCount = 0;
    std::uint8_t resultDevice = 0;
    std::uint8_t resultStatus = 0;
    std::uint64_t resultLba = 0;

    // Attaches a buffer the drive fills: data-in flag, buffer, length and
    // COUNT = length / sector size. Does nothing when any of the three is zero.
    void SetDataIn(void* buffer, std::uint32_t length, std::uint32_t sectorSize);
    // The same for a buffer sent to the drive (data-out flag).
    void SetDataOut(void* buffer, std::uint32_t length, std::uint32_t sectorSize);

    // Six LBA bytes, low byte first.
    void SetLba(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4, std::uint8_t b5);
    // A 48-bit command: the 48-bit flag is set, or the LBA needs more than 24 bits.
    bool IsExtended() const;

    void GetFeatureBytes(std::uint8_t& low, std::uint8_t& high) const;
    void GetCountBytes(std::uint8_t& low, std::uint8_t& high) const;
    void GetLbaBytes(std::uint8_t (&bytes)[6]) const;

    void SetResultCount(std::uint8_t low, std::uint8_t high);
    void GetResultCountBytes(std::uint8_t& low, std::uint8_t& high) const;
    void SetResultLba(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                      std::uint8_t b5);
    void GetResultLbaBytes(std::uint8_t (&bytes)[6]) const;

private:
    void Attach(void* buffer, std::uint32_t length, std::uint32_t sectorSize, std::uint16_t direction);
};

} // namespace Ata
