#pragma once

#include "reimaging/Crypto/lib/Data.h"

#include <openssl/types.h>

namespace CorvaneCrypto {

// A message digest over bytes fed in parts.
class Digest {
public:
    static constexpr const char* ContextError = "Digest::Digest EVP_MD_CTX_new";
    static constexpr const char* InitError = "Digest::reset EVP_DigestInit error";
    static constexpr const char* InitLogLine = "Digest::Digest EVP_DigestInit error";
    static constexpr const char* UpdateError = "Digest::update EVP_DigestUpdate error";
    static constexpr const char* FinalError = "Digest::getDigest EVP_DigestFinal error";
    static constexpr const char* SizeError = "Digest::getDigest size error";

    static const EVP_MD* sha256();
    static const EVP_MD* sha512();

    explicit Digest(const EVP_MD* md);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void update(const Data& data);
    Data getDigest();

    // The digest of data alone: 32 bytes for SHA-256, 64 for SHA-512.
    static Data calculate(const Data& data, const EVP_MD* md);

private:
    const EVP_MD* md_;
    EVP_MD_CTX* ctx_;
};

} // namespace CorvaneCrypto
