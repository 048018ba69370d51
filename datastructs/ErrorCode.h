#pragma once

#include <cstdint>
#include <string>

namespace Common::DataStructs {

// Result of a device or platform call. Values beyond the named ones are passed
// through unchanged from the device, so callers must not assume the set is closed.
enum class ErrorCode : std::int32_t {
    Success = 0,
    Unknown = 1,
    Canceled = 2,
    OutOfMemory = 3,
    InvalidParameter = 4,
    InvalidPassword = 5,
    NotSupported = 6,
    InvalidBuffer = 7,
    CommandAborted = 8,
    DeviceError = 9,
    AccessDenied = 10,
    BufferTooSmall = 11,
    FileNotFound = 12,
    AuthorizationFailed = 13,
    InvalidRange = 14,
    DeviceNotReady = 15,
    CanceledByOption = 16,
    VerificationError = 17,
    DeviceMissing = 18,
    Timeout = 19,
    Interrupted = 20,
    ReportingError = 21,
    Pending = 22,
};

// The fixed (untranslated) text of a code; empty for values outside 0..22.
std::string ErrorCodeToString(ErrorCode code);

constexpr std::int32_t ToInt(ErrorCode code)
{
    return static_cast<std::int32_t>(code);
}

} // namespace Common::DataStructs
