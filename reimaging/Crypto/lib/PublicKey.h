#pragma once

#include "reimaging/Crypto/lib/AsymmetricKey.h"

namespace CorvaneCrypto {

// A public RSA key (PKCS#1 RSAPublicKey), loaded and checked on construction; throws
// AsymmetricKey::LoadError.
class PublicKey : public AsymmetricKey {
public:
    PublicKey(std::string name, const Data& encryptedDer, const Data& maskedKey, const Data& maskedIv);
    // A stored key record: the enciphered DER (blob), its 64-byte masked key and 32-byte
    // masked IV.
    template <class StoredKey>
    PublicKey(std::string name, const StoredKey& record)
        : PublicKey(std::move(name), Data(record.blob.data(), record.blob.size()),
                    Data(record.keyMask.data(), record.keyMask.size()),
                    Data(record.ivMask.data(), record.ivMask.size()))
    {
    }
    // The public half of a key object, enciphered at once.
    PublicKey(std::string name, EVP_PKEY* keyObject);

private:
    PublicKey(std::string name, const AsymmetricKey::Record& record);
};

} // namespace CorvaneCrypto
