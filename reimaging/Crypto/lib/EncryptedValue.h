#pragma once

#include "reimaging/Crypto/lib/Data.h"

#include <string>
#include <string_view>

namespace CorvaneCrypto {

// The "<enc>" form of a secret option value that every program reads and writes: the
// prefix, then Base64 of a random 16-byte IV followed by the AES-256-CBC cipher text,
// keyed by the SHA-256 of the passphrase's bytes.
class EncryptedValue {
public:
    static constexpr std::string_view Prefix = "<enc>";
    static constexpr const char* ShortError = "EncryptedValue::decrypt payload shorter than the initialisation vector";

    // IV followed by the cipher text of plain; a fresh IV every call.
    static Data seal(std::string_view passphrase, const Data& plain);
    // The plain bytes of IV followed by cipher text; throws ShortError for fewer than 16
    // bytes, the cipher's texts for the rest.
    static Data open(std::string_view passphrase, const Data& sealed);

    // The body that follows the prefix.
    static std::string encrypt(std::string_view passphrase, std::string_view plain);
    // The plain text of a body; throws Base64DecodeError, ShortError or the cipher's texts.
    static std::string decrypt(std::string_view passphrase, const std::string& body);
};

} // namespace CorvaneCrypto
