#include "reimaging/Crypto/lib/Digest.h"

#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/LogSink.h"

#include <openssl/evp.h>

namespace CorvaneCrypto {

const EVP_MD* Digest::sha256()
{
    return EVP_sha256();
}

const EVP_MD* Digest::sha512()
{
    return EVP_sha512();
}

Digest::Digest(const EVP_MD* md)
    : md_(md)
    , ctx_(EVP_MD_CTX_new())
{
    if (!ctx_) {
        LogSink::openSslFailure(ContextError);
        throw CorvaneCryptoException(ContextError);
    }
    if (EVP_DigestInit(ctx_, md_) != 1) {
        EVP_MD_CTX_free(ctx_);
        LogSink::openSslFailure(InitLogLine);
        throw CorvaneCryptoException(InitError);
    }
}

Digest::~Digest()
{
    EVP_MD_CTX_free(ctx_);
}

void Digest::update(const Data& data)
{
    if (EVP_DigestUpdate(ctx_, data.bytes, data.size) == 0) {
        LogSink::openSslFailure(UpdateError);
        throw CorvaneCryptoException(UpdateError);
    }
}

Data Digest::getDigest()
{
    const int size = EVP_MD_get_size(md_);
    Data digest(size > 0 ? static_cast<std::uint64_t>(size) : 0);
    unsigned int written = 0;
    if (size <= 0 || EVP_DigestFinal(ctx_, digest.bytes, &written) == 0) {
        LogSink::openSslFailure(FinalError);
        throw CorvaneCryptoException(FinalError);
    }
    if (written != digest.size) {
        LogSink::failure(SizeError);
        throw CorvaneCryptoException(SizeError);
    }
    return digest;
}

Data Digest::calculate(const Data& data, const EVP_MD* md)
{
    Digest digest(md);
    digest.update(data);
    return digest.getDigest();
}

} // namespace CorvaneCrypto
