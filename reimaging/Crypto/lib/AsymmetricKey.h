#pragma once

#include "reimaging/Crypto/lib/Data.h"
#include "reimaging/Crypto/lib/ObfuscatedData.h"

#include <openssl/types.h>

#include <cstdint>
#include <string>

namespace CorvaneCrypto {

// An RSA key held only enciphered: its DER under AES-256-CBC, with that cipher's key and
// IV masked. Every use deciphers it into a fresh OpenSSL key object and frees that at the
// end of the use, so no deciphered key stays in memory between uses.
class AsymmetricKey {
public:
    static constexpr const char* LoadError = "Error loading key";
    static constexpr const char* NotLoaded = "Key not loaded";

    // A record that is not loaded or checked: size() is 0.
    AsymmetricKey(std::string name, bool isPrivate, const Data& encryptedDer, const Data& maskedKey,
                  const Data& maskedIv);
    virtual ~AsymmetricKey() = default;

    // A new key object that the caller frees with freeKeyObject; null on failure.
    EVP_PKEY* loadEncryptedKey() const;
    static void freeKeyObject(EVP_PKEY* keyObject);

    const std::string& name() const { return name_; }
    bool isPrivate() const { return isPrivate_; }
    // In bytes: the modulus length; 0 until loaded and checked.
    int size() const { return size_; }
    // Base64 of the SHA-256 of the modulus (44 characters); empty when it cannot be read.
    std::string fingerprint() const;
    std::string toString() const;

protected:
    // The pieces of a record made from a key object: its DER enciphered under a fresh
    // random key and IV.
    struct Record {
        Data encryptedDer;
        Data maskedKey;
        Data maskedIv;
    };
    static Record encipher(const std::string& name, EVP_PKEY* keyObject, bool isPrivate);

    // Deciphers and checks the key; throws LoadError.
    void load();

private:
    std::string name_;
    bool isPrivate_;
    std::int32_t size_ = 0;
    Data encryptedDer_;
    ObfuscatedData maskedKey_;
    ObfuscatedData maskedIv_;
};

} // namespace CorvaneCrypto
