#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tov::imaging {

// The library's result codes, in bands of 1000. Their texts belong to the eraser
// (Operations/ImagingTexts), which shows them; there is no 4006.
namespace ResultCode {
inline constexpr std::int32_t Success = 0;
inline constexpr std::int32_t SystemError = 1000;
inline constexpr std::int32_t InsufficientPrivileges = 1001;
inline constexpr std::int32_t OutOfMemory = 1002;
inline constexpr std::int32_t OperationCancelled = 1003;
inline constexpr std::int32_t OperationTimedOut = 1004;
inline constexpr std::int32_t InvalidParameter = 2000;
inline constexpr std::int32_t NullPointer = 2001;
inline constexpr std::int32_t PartitionNotFound = 2002;
inline constexpr std::int32_t ImageNotFound = 2003;
inline constexpr std::int32_t UnsupportedFormat = 2004;
inline constexpr std::int32_t InvalidPath = 2005;
inline constexpr std::int32_t AlreadyInitialized = 2006;
inline constexpr std::int32_t NotInitialized = 2007;
inline constexpr std::int32_t CorruptedImage = 3000;
inline constexpr std::int32_t UnsupportedVersion = 3001;
inline constexpr std::int32_t CompressionError = 3002;
inline constexpr std::int32_t DecompressionError = 3003;
inline constexpr std::int32_t ImageFormatMismatch = 3004;
inline constexpr std::int32_t InvalidImageHeader = 3005;
inline constexpr std::int32_t MissingImageIndex = 3006;
inline constexpr std::int32_t ReadError = 4000;
inline constexpr std::int32_t WriteError = 4001;
inline constexpr std::int32_t InsufficientSpace = 4002;
inline constexpr std::int32_t AccessDenied = 4003;
inline constexpr std::int32_t FileNotFound = 4004;
inline constexpr std::int32_t PathNotFound = 4005;
inline constexpr std::int32_t DeviceBusy = 4007;
inline constexpr std::int32_t NetworkError = 4008;
inline constexpr std::int32_t IntegrityCheckFailed = 5000;
inline constexpr std::int32_t SizeValidationFailed = 5001;
inline constexpr std::int32_t FormatValidationFailed = 5002;
inline constexpr std::int32_t ChecksumMismatch = 5003;
inline constexpr std::int32_t PartitionSizeMismatch = 5004;
inline constexpr std::int32_t FileSystemError = 5005;
inline constexpr std::int32_t WindowsApiError = 6000;
inline constexpr std::int32_t WimApiError = 6001;
inline constexpr std::int32_t InvalidConfiguration = 7000;
inline constexpr std::int32_t UnsupportedCompressionType = 7001;
inline constexpr std::int32_t InvalidBufferSize = 7002;
inline constexpr std::int32_t InvalidExclusionPattern = 7003;
inline constexpr std::int32_t ConflictingOptions = 7004;
inline constexpr std::int32_t DiskNotFound = 8000;
inline constexpr std::int32_t DiskInUse = 8001;
inline constexpr std::int32_t DiskReadOnly = 8002;
inline constexpr std::int32_t PartitioningFailed = 8003;
inline constexpr std::int32_t FormatFailed = 8004;
} // namespace ResultCode

// What an operation of the library ended with: code 0 and two empty texts on success.
struct Result {
    std::int32_t code = ResultCode::Success;
    std::string message; // what failed
    std::string detail;  // the context: as a rule the path or the step that failed

    bool ok() const { return code == ResultCode::Success; }
    friend bool operator==(const Result&, const Result&) = default;
};

// A value, or the failure that kept it from being made.
template <class T>
using Expected = std::variant<T, Result>;

// The result for a Windows system error code: its code family's short text, ": " and the
// system's own text for the code, trimmed, with the detail given. An error code of 0 (a
// failing call that left none) is a failure too: 1000 "System error".
Result result_from_system_error(std::uint32_t systemError, const std::string& detail);

// The system's own text for an error code, without its line end; empty when it has none.
std::string system_error_text(std::uint32_t systemError);

} // namespace tov::imaging
