#include "datastructs/ErrorCode.h"

#include <array>

namespace Common::DataStructs {

namespace {

constexpr std::array<const char*, 23> kErrorCodeTexts = {
    "Success",
    "Unknown",
    "Canceled by user",
    "Out of memory",
    "Invalid parameter",
    "Invalid password",
    "Not supported",
    "Invalid buffer",
    "Command was aborted",
    "Device reported error",
    "Access is denied",
    "Buffer too small",
    "File not found",
    "Authorization failed",
    "Invalid range specified",
    "Device not ready",
    "Canceled by user via option",
    "Data verification error",
    "Device is missing",
    "Operation timed out",
    "Operation interrupted",
    "Error encountered during reporting attempt",
    "Pending",
};

} // namespace

std::string ErrorCodeToString(ErrorCode code)
{
    const auto value = ToInt(code);
    if (value < 0 || value >= static_cast<std::int32_t>(kErrorCodeTexts.size())) {
        return {};
    }
    return kErrorCodeTexts[static_cast<std::size_t>(value)];
}

} // namespace Common::DataStructs
