#pragma once

#include "reimaging/Crypto/lib/AsymmetricKey.h"
#include "reimaging/Crypto/lib/Data.h"
#include "reimaging/Crypto/lib/IssueReportBinaryBlock.h"

#include <openssl/rsa.h>
#include <openssl/types.h>

#include <memory>

namespace CorvaneCrypto {

// RSA signatures with a digest and a padding under a shared private key. The key is
// deciphered for each signature and freed after it; the signer may sign again after a
// failure.
class Sign {
public:
    static constexpr const char* ContextError = "Sign ctx malloc error";
    static constexpr const char* SignError = "Sign::sign() error";
    static constexpr int PssPadding = RSA_PKCS1_PSS_PADDING;
    // The salt is as long as the digest.
    static constexpr int SaltLengthDigest = RSA_PSS_SALTLEN_DIGEST;
    // The longest salt that fits.
    static constexpr int SaltLengthMax = RSA_PSS_SALTLEN_MAX;

    Sign(std::shared_ptr<AsymmetricKey> key, const EVP_MD* md, int padding, int saltLength);
    ~Sign();
    Sign(const Sign&) = delete;
    Sign& operator=(const Sign&) = delete;

    // Puts the signature of payload, iv, encryptedKey (empty parts add nothing) into
    // block.signature; true, or throws SignError.
    bool sign(IssueReportBinaryBlock& block);
    // The raw signature of data, as long as the key's modulus.
    Data signData(const Data& data);

private:
    std::shared_ptr<AsymmetricKey> key_;
    const EVP_MD* md_;
    EVP_MD_CTX* ctx_;
    int padding_;
    int saltLength_;
};

} // namespace CorvaneCrypto
