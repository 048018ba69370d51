#include "reimaging/Crypto/lib/SymmetricEncryption.h"

#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/LogSink.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace CorvaneCrypto {

namespace {

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

[[noreturn]] void failOpenSsl(const char* text)
{
    LogSink::openSslFailure(text);
    throw CorvaneCryptoException(text);
}

[[noreturn]] void failPlain(const char* logLine, const char* text)
{
    LogSink::failure(logLine);
    throw CorvaneCryptoException(text);
}

} // namespace

const EVP_CIPHER* SymmetricEncryption::aes256Cbc()
{
    return EVP_aes_256_cbc();
}

SymmetricEncryption::SymmetricEncryption(const EVP_CIPHER* cipher)
    : cipher_(cipher)
{
}

void SymmetricEncryption::setKey(const Data& keyBytes)
{
    key_.wrap(keyBytes);
}

int SymmetricEncryption::ivLength() const
{
    return EVP_CIPHER_get_iv_length(cipher_);
}

Data SymmetricEncryption::getIv() const
{
    return iv_;
}

Data SymmetricEncryption::encrypt(const Data& plain, const Data& iv)
{
    const CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        failOpenSsl(EncryptContextError);

    const std::uint64_t ivSize = static_cast<std::uint64_t>(ivLength());
    if (iv.size == ivSize) {
        iv_ = iv;
    } else {
        if (!iv_.resize(ivSize))
            failPlain(EncryptIvResizeError, EncryptIvResizeError);
        iv_.randomize();
    }

    {
        const Data key = key_.unwrap();
        // A key of another length would make OpenSSL read past it.
        if (key.size != static_cast<std::uint64_t>(EVP_CIPHER_get_key_length(cipher_))
            || EVP_EncryptInit_ex(context.get(), cipher_, nullptr, key.bytes, iv_.bytes) != 1)
            failOpenSsl(EncryptInitError);
    }

    const int blockSize = EVP_CIPHER_get_block_size(cipher_);
    if (plain.size > static_cast<std::uint64_t>(INT_MAX - blockSize))
        failOpenSsl(EncryptUpdateError);
    Data out;
    if (!out.resize(plain.size + static_cast<std::uint64_t>(blockSize)))
        failPlain(EncryptSizeError, EncryptSizeError);
    int written = 0;
    if (EVP_EncryptUpdate(context.get(), out.bytes, &written, plain.bytes, static_cast<int>(plain.size)) != 1)
        failOpenSsl(EncryptUpdateError);
    int last = 0;
    if (EVP_EncryptFinal_ex(context.get(), out.bytes + written, &last) != 1)
        failOpenSsl(EncryptFinalError);
    if (!out.resize(static_cast<std::uint64_t>(written + last)))
        failPlain(EncryptFinalResizeError, EncryptFinalResizeError);
    return out;
}

Data SymmetricEncryption::decrypt(const Data& cipherText, const Data& iv)
{
    iv_ = iv;
    // OpenSSL reads ivLength() bytes, whatever the buffer holds.
    if (iv_.size != static_cast<std::uint64_t>(ivLength()))
        failPlain(DecryptInitError, DecryptInitError);

    const CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) {
        LogSink::openSslFailure(DecryptContextLogLine);
        throw CorvaneCryptoException(DecryptError);
    }
    {
        const Data key = key_.unwrap();
        if (key.size != static_cast<std::uint64_t>(EVP_CIPHER_get_key_length(cipher_))
            || EVP_DecryptInit_ex(context.get(), cipher_, nullptr, key.bytes, iv_.bytes) != 1)
            failOpenSsl(DecryptInitError);
    }

    const int blockSize = EVP_CIPHER_get_block_size(cipher_);
    if (cipherText.size > static_cast<std::uint64_t>(INT_MAX - blockSize))
        failOpenSsl(DecryptUpdateError);
    // OpenSSL asks for a block of room beyond the input.
    Data out;
    if (!out.resize(cipherText.size + static_cast<std::uint64_t>(blockSize)))
        failPlain(DecryptResizeError, DecryptError);
    int written = 0;
    if (EVP_DecryptUpdate(context.get(), out.bytes, &written, cipherText.bytes, static_cast<int>(cipherText.size)) != 1)
        failOpenSsl(DecryptUpdateError);
    int last = 0;
    if (EVP_DecryptFinal_ex(context.get(), out.bytes + written, &last) != 1)
        failOpenSsl(DecryptFinalError);
    if (!out.resize(static_cast<std::uint64_t>(written + last)))
        failPlain(DecryptResizeError, DecryptResizeError);
    return out;
}

} // namespace CorvaneCrypto
