#include "reimaging/Crypto/lib/AsymmetricEncryption.h"

#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/KeyContextDeleter.h"
#include "reimaging/Crypto/lib/KeyObjectDeleter.h"
#include "reimaging/Crypto/lib/LogSink.h"

#include <openssl/evp.h>

#include <memory>
#include <utility>

namespace CorvaneCrypto {

namespace {

[[noreturn]] void fail(const char* text)
{
    LogSink::openSslFailure(text);
    throw CorvaneCryptoException(text);
}

} // namespace

AsymmetricEncryption::AsymmetricEncryption(std::shared_ptr<AsymmetricKey> key, int padding)
    : key_(std::move(key))
    , size_(key_ && key_->size() > 0 ? static_cast<std::uint64_t>(key_->size()) : 0)
    , padding_(padding)
{
}

Data AsymmetricEncryption::encrypt(const Data& data)
{
    // A key never loaded has no size; it fails below, when it is deciphered.
    if (size_ >= Overhead && data.size > size_ - Overhead) {
        LogSink::failure(TooBigLogLine);
        throw CorvaneCryptoException(TooBigError);
    }
    Data out(size_);
    const std::unique_ptr<EVP_PKEY, KeyObjectDeleter> keyObject(key_ ? key_->loadEncryptedKey() : nullptr);
    const std::unique_ptr<EVP_PKEY_CTX, KeyContextDeleter> context(
        keyObject ? EVP_PKEY_CTX_new(keyObject.get(), nullptr) : nullptr);
    if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0)
        fail(EncryptInitError);
    if (EVP_PKEY_CTX_set_rsa_padding(context.get(), padding_) <= 0)
        fail(EncryptPaddingError);
    std::size_t written = out.size;
    if (out.size == 0 || EVP_PKEY_encrypt(context.get(), out.bytes, &written, data.bytes, data.size) <= 0)
        fail(EncryptError);
    out.resize(written);
    return out;
}

Data AsymmetricEncryption::decrypt(const Data& data)
{
    Data out(size_);
    const std::unique_ptr<EVP_PKEY, KeyObjectDeleter> keyObject(key_ ? key_->loadEncryptedKey() : nullptr);
    const std::unique_ptr<EVP_PKEY_CTX, KeyContextDeleter> context(
        keyObject ? EVP_PKEY_CTX_new(keyObject.get(), nullptr) : nullptr);
    if (!context || EVP_PKEY_decrypt_init(context.get()) <= 0)
        fail(DecryptInitError);
    if (EVP_PKEY_CTX_set_rsa_padding(context.get(), padding_) <= 0)
        fail(DecryptPaddingError);
    std::size_t written = out.size;
    if (out.size == 0 || EVP_PKEY_decrypt(context.get(), out.bytes, &written, data.bytes, data.size) <= 0)
        fail(DecryptError);
    out.resize(written);
    return out;
}

} // namespace CorvaneCrypto
