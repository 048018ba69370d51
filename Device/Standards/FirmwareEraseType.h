#pragma once

#include <cstdint>

// The firmware erase methods, as the device classes carry them out and the erasure
// steps and options name them.
enum class FirmwareEraseType : std::int32_t {
    SecureErase = 0,
    Enhanced = 1,
    SanitizeOverwrite = 2,
    SanitizeBlock = 3,
    SanitizeCrypto = 4,
    TcgCrypto = 5,
    TcgOverwrite = 6,
    TcgBlock = 7,
    TcgUnmap = 8,
    TcgResetWritePointers = 9,
    ScsiFormatUnit = 10,
    NvmeFormatUserData = 11,
    NvmeFormatCrypto = 12,
};
