#pragma once

#include "reimaging/Crypto/lib/AsymmetricKey.h"

namespace CorvaneCrypto {

// A private RSA key, loaded and checked on construction; throws AsymmetricKey::LoadError.
class PrivateKey : public AsymmetricKey {
public:
    PrivateKey(std::string name, const Data& encryptedDer, const Data& maskedKey, const Data& maskedIv);
    // A stored key record: the enciphered DER (blob), its 64-byte masked key and 32-byte
    // masked IV.
    template <class StoredKey>
    PrivateKey(std::string name, const StoredKey& record)
        : PrivateKey(std::move(name), Data(record.blob.data(), record.blob.size()),
                     Data(record.keyMask.data(), record.keyMask.size()),
                     Data(record.ivMask.data(), record.ivMask.size()))
    {
    }
    // The private half of a key object, enciphered at once.
    PrivateKey(std::string name, EVP_PKEY* keyObject);

private:
    PrivateKey(std::string name, const AsymmetricKey::Record& record);
};

} // namespace CorvaneCrypto
