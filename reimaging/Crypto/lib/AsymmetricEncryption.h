#pragma once

#include "reimaging/Crypto/lib/AsymmetricKey.h"
#include "reimaging/Crypto/lib/Data.h"

#include <openssl/rsa.h>

#include <cstdint>
#include <memory>

namespace CorvaneCrypto {

// RSA encryption of a small payload (a session key) under a shared key, deciphered for
// each call.
class AsymmetricEncryption {
public:
    static constexpr const char* TooBigError
        = "AsymmetricEncryption::encrypt(Data *data) data too big for asymmetric encryption";
    static constexpr const char* TooBigLogLine
        = "AsymmetricEncryption::encrypt() data too big for asymmetric encryption";
    static constexpr const char* EncryptInitError = "AsymmetricEncryption::encrypt init error";
    static constexpr const char* EncryptPaddingError = "AsymmetricEncryption::encrypt set padding error";
    static constexpr const char* EncryptError = "AsymmetricEncryption::encrypt encrypt error";
    static constexpr const char* DecryptInitError = "AsymmetricEncryption::decrypt init error";
    static constexpr const char* DecryptPaddingError = "AsymmetricEncryption::decrypt set padding error";
    static constexpr const char* DecryptError = "AsymmetricEncryption::decrypt decrypt error";
    // OAEP with OpenSSL's defaults: SHA-1, MGF1-SHA-1, empty label.
    static constexpr int OaepPadding = RSA_PKCS1_OAEP_PADDING;
    // The overhead of OAEP with SHA-1 (2 × 20 + 2 bytes), applied whatever the padding.
    static constexpr std::uint64_t Overhead = 42;

    AsymmetricEncryption(std::shared_ptr<AsymmetricKey> key, int padding);

    // Exactly as long as the key's modulus; data may be at most that less Overhead.
    Data encrypt(const Data& data);
    // The payload of an encryption under the public half; the key must be private.
    Data decrypt(const Data& data);

private:
    std::shared_ptr<AsymmetricKey> key_;
    std::uint64_t size_;
    int padding_;
};

} // namespace CorvaneCrypto
