#pragma once

#include <cstdint>

namespace Opal {

// Method status codes (TCG Storage Architecture Core 5.1.5), and from 112 on the
// outcomes that this system's own protocol layer adds.
enum class StatusCode : std::uint8_t {
    Success = 0x00,
    NotAuthorized = 0x01,
    SpBusy = 0x03,
    SpFailed = 0x04,
    SpDisabled = 0x05,
    SpFrozen = 0x06,
    NoSessionsAvailable = 0x07,
    UniquenessConflict = 0x08,
    InsufficientSpace = 0x09,
    InsufficientRows = 0x0A,
    // Obsolete in the current Core revision; older drives answer it to a method that
    // the SP does not offer.
    InvalidMethod = 0x0B,
    InvalidParameter = 0x0C,
    TperMalfunction = 0x0F,
    TransactionFailure = 0x10,
    ResponseOverflow = 0x11,
    AuthorityLockedOut = 0x12,
    Fail = 0x3F,

    LifeCycleNotManufacturedInactive = 112,
    AuthenticationFailed = 113,
    NoMethodStatus = 114,
    InvalidResponse = 115,
    InvalidRange = 116,
    TransportFailed = 117,
};

constexpr int ToInt(StatusCode status)
{
    return static_cast<int>(status);
}

} // namespace Opal
