#pragma once

#include "winapi/base/Types.h"

#include <cstdint>

namespace Scsi {

// One SCSI command: the CDB, the data buffer and what came back (status and sense).
// Built on the caller's stack, one record per command, and sent by Platform::Passthrough.
struct Command {
    static constexpr std::uint16_t FlagDataIn = 0x1;
    static constexpr std::uint16_t FlagDataOut = 0x2;
    static constexpr std::uint16_t FlagBidirectional = 0x4;
    // Send through the storage-request-block form of the pass-through.
    static constexpr std::uint16_t FlagExtended = 0x8;

    static constexpr std::uint32_t DefaultTimeout = 5000; // milliseconds
    static constexpr std::uint16_t MaxCdbLength = 16;
    static constexpr std::uint8_t MaxSenseLength = 64;

    HANDLE handle = INVALID_HANDLE_VALUE;
    std::uint32_t timeout = DefaultTimeout; // milliseconds
    std::uint16_t flags = 0;
    const std::uint8_t* cdb = nullptr;
    std::uint16_t cdbLength = 0;
    std::uint8_t sense[MaxSenseLength] = {};
    // In: bytes of sense wanted. Out: bytes returned.
    std::uint8_t senseLength = MaxSenseLength;
    void* data = nullptr; // not owned
    std::uint32_t dataLength = 0;
    // Out: the SCSI status byte (SAM-5 5.3).
    std::uint8_t status = 0;

    // A buffer the device fills. Changes nothing unless both are non-zero.
    void SetDataIn(void* buffer, std::uint32_t length);
    // A buffer sent to the device. Changes nothing unless both are non-zero.
    void SetDataOut(void* buffer, std::uint32_t length);
};

} // namespace Scsi
