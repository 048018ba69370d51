#pragma once

#include "winapi/base/Types.h"

#include <cstdint>

namespace Nvme {

// One NVMe command as the device classes describe it to Platform::Passthrough.
// `code` carries the opcode in bits 7:0, 0x8000 for an admin command and 0x4000 for
// an NVM I/O command.
struct Command {
    static constexpr std::uint16_t AdminBit = 0x8000;
    static constexpr std::uint16_t NvmBit = 0x4000;

    // The codes Platform::Passthrough carries (NVMe base 2.0, figures 28 and 47 of the opcodes).
    static constexpr std::uint16_t GetLogPage = 0x8002;
    static constexpr std::uint16_t Identify = 0x8006;
    static constexpr std::uint16_t GetFeatures = 0x800A;
    static constexpr std::uint16_t DeviceSelfTest = 0x8014;
    static constexpr std::uint16_t FormatNvm = 0x8080;
    static constexpr std::uint16_t SecuritySend = 0x8081;
    static constexpr std::uint16_t SecurityReceive = 0x8082;
    static constexpr std::uint16_t Sanitize = 0x8084;
    static constexpr std::uint16_t DatasetManagement = 0x4009;

    enum Direction : std::uint8_t { NoData = 0, ToDevice = 1, FromDevice = 2 };

    HANDLE handle = INVALID_HANDLE_VALUE;
    std::uint32_t timeout = 0; // milliseconds
    std::uint16_t code = 0;
    std::uint32_t nsid = 0;
    std::uint32_t result = 0; // completion dword 0, written back by Get Features
    std::uint32_t cdw10 = 0;
    std::uint32_t cdw11 = 0;
    std::uint32_t cdw12 = 0;
    std::uint32_t cdw13 = 0;
    std::uint32_t cdw14 = 0;
    std::uint32_t cdw15 = 0;
    void* data = nullptr; // not owned
    std::uint32_t dataLength = 0;

    // The opcode's own transfer bits (1:0): 1 to the device, 2 from it, 0 none.
    std::uint8_t GetDirection() const { return static_cast<std::uint8_t>(code & 0x3); }
    bool IsAdmin() const { return (code & AdminBit) != 0; }
    std::uint8_t Opcode() const { return static_cast<std::uint8_t>(code & 0xFF); }
};

} // namespace Nvme
