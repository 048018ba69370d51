#pragma once

#include "reimaging/Crypto/lib/Data.h"

#include <string>

namespace CorvaneCrypto {

inline constexpr const char* Base64DecodeError = "Error decoding base64";
inline constexpr const char* Base64EncodeError = "base64Encode failed";

// Standard Base64 (RFC 4648 alphabet, "=" padding) on one line; empty for no bytes.
std::string base64Encode(const Data& data);
// The bytes of padded standard Base64 on one line; throws Base64DecodeError for anything
// else. An empty text gives no bytes.
Data base64Decode(const std::string& text);

} // namespace CorvaneCrypto
