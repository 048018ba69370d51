#pragma once

#include "reimaging/Crypto/lib/AsymmetricKey.h"
#include "reimaging/Crypto/lib/Data.h"
#include "reimaging/Crypto/lib/IssueReportBinaryBlock.h"

#include <openssl/types.h>

#include <memory>

namespace CorvaneCrypto {

// Data of any length for one recipient: a fresh random key of the cipher encrypts the
// data, the recipient's RSA public key encrypts that key.
class HybridEncryption {
public:
    HybridEncryption(std::shared_ptr<AsymmetricKey> key, const EVP_CIPHER* cipher, int padding);

    // payload, encryptedKey and iv filled, signature empty; a new key and IV every call.
    IssueReportBinaryBlock encrypt(const Data& data);

private:
    std::shared_ptr<AsymmetricKey> key_;
    const EVP_CIPHER* cipher_;
    int padding_;
};

} // namespace CorvaneCrypto
