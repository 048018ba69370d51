#include "reimaging/Crypto/lib/AsymmetricKey.h"

#include "reimaging/Crypto/lib/Base64.h"
#include "reimaging/Crypto/lib/BioChainDeleter.h"
#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/Digest.h"
#include "reimaging/Crypto/lib/KeyContextDeleter.h"
#include "reimaging/Crypto/lib/KeyObjectDeleter.h"
#include "reimaging/Crypto/lib/LogSink.h"
#include "reimaging/Crypto/lib/SymmetricEncryption.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>
#include <utility>

namespace CorvaneCrypto {

namespace {

struct BigNumberDeleter {
    void operator()(BIGNUM* number) const { BN_free(number); }
};
using KeyObject = std::unique_ptr<EVP_PKEY, KeyObjectDeleter>;

constexpr const char* SourceFailed = "loadEncryptedKey() BIO_new_mem_buf returned nullptr";
constexpr const char* FilterFailed = "loadEncryptedKey() BIO_new returned nullptr";
constexpr const char* ScratchFailed = "loadEncryptedKey() Not enough memory for buffer";
constexpr const char* PublicDecodeFailed = "loadEncryptedKey() d2i_PublicKey returned nullptr";
constexpr const char* PrivateDecodeFailed = "loadEncryptedKey() d2i_PrivateKey_bio returned nullptr";
constexpr const char* ModulusFailed = "Error getting modulus";

constexpr int AesKeyLength = 32;
constexpr int AesIvLength = 16;

} // namespace

AsymmetricKey::AsymmetricKey(std::string name, bool isPrivate, const Data& encryptedDer, const Data& maskedKey,
                             const Data& maskedIv)
    : name_(std::move(name))
    , isPrivate_(isPrivate)
    , encryptedDer_(encryptedDer)
    , maskedKey_(maskedKey)
    , maskedIv_(maskedIv)
{
}

void AsymmetricKey::freeKeyObject(EVP_PKEY* keyObject)
{
    EVP_PKEY_free(keyObject);
}

EVP_PKEY* AsymmetricKey::loadEncryptedKey() const
{
    if (encryptedDer_.size > static_cast<std::uint64_t>(INT_MAX)) {
        LogSink::openSslFailure(SourceFailed);
        return nullptr;
    }
    BIO* source
        = BIO_new_mem_buf(encryptedDer_.bytes ? encryptedDer_.bytes : reinterpret_cast<const unsigned char*>(""),
                          static_cast<int>(encryptedDer_.size));
    if (!source) {
        LogSink::openSslFailure(SourceFailed);
        return nullptr;
    }
    std::unique_ptr<BIO, BioChainDeleter> chain(BIO_new(BIO_f_cipher()));
    if (!chain) {
        BIO_free(source);
        LogSink::openSslFailure(FilterFailed);
        return nullptr;
    }
    {
        // A short mask record would make OpenSSL read past the unmasked key or IV.
        const Data iv = maskedIv_.unwrap();
        const Data key = maskedKey_.unwrap();
        if (key.size != AesKeyLength || iv.size != AesIvLength
            || BIO_set_cipher(chain.get(), EVP_aes_256_cbc(), key.bytes, iv.bytes, 0) != 1) {
            BIO_free(source);
            LogSink::openSslFailure(FilterFailed);
            return nullptr;
        }
    }
    BIO_push(chain.get(), source);

    EVP_PKEY* keyObject = nullptr;
    if (isPrivate_) {
        keyObject = d2i_PrivateKey_bio(chain.get(), nullptr);
        if (!keyObject)
            LogSink::openSslFailure(PrivateDecodeFailed);
    } else {
        Data scratch;
        try {
            scratch = Data(encryptedDer_.size);
        } catch (const CorvaneCryptoException&) {
            LogSink::openSslFailure(ScratchFailed);
            return nullptr;
        }
        const int read = scratch.size > 0 ? BIO_read(chain.get(), scratch.bytes, static_cast<int>(scratch.size)) : 0;
        // A padding block that does not check means a wrong mask or a damaged record.
        if (read > 0 && BIO_get_cipher_status(chain.get()) == 1) {
            const unsigned char* next = scratch.bytes;
            keyObject = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &next, read);
        }
        if (!keyObject)
            LogSink::openSslFailure(PublicDecodeFailed);
    }
    return keyObject;
}

void AsymmetricKey::load()
{
    KeyObject keyObject(loadEncryptedKey());
    if (!keyObject) {
        LogSink::failure(std::string(LoadError) + " " + name_);
        throw CorvaneCryptoException(LoadError);
    }
    size_ = EVP_PKEY_get_size(keyObject.get());
    bool passed = false;
    if (size_ != 0) {
        std::unique_ptr<EVP_PKEY_CTX, KeyContextDeleter> context(EVP_PKEY_CTX_new(keyObject.get(), nullptr));
        if (context)
            passed = (isPrivate_ ? EVP_PKEY_private_check(context.get()) : EVP_PKEY_public_check(context.get())) == 1;
    }
    if (!passed) {
        size_ = 0;
        LogSink::failure(std::string(LoadError) + " " + name_
                         + (isPrivate_ ? " not a proper private key" : " not a proper public key"));
        throw CorvaneCryptoException(LoadError);
    }
}

AsymmetricKey::Record AsymmetricKey::encipher(const std::string& name, EVP_PKEY* keyObject, bool isPrivate)
{
    const auto failed = [&name]() {
        LogSink::openSslFailure(std::string(LoadError) + " " + name);
        return CorvaneCryptoException(LoadError);
    };
    if (!keyObject)
        throw failed();
    const int length = isPrivate ? i2d_PrivateKey(keyObject, nullptr) : i2d_PublicKey(keyObject, nullptr);
    if (length <= 0)
        throw failed();
    Data der(static_cast<std::uint64_t>(length));
    unsigned char* next = der.bytes;
    if ((isPrivate ? i2d_PrivateKey(keyObject, &next) : i2d_PublicKey(keyObject, &next)) != length)
        throw failed();

    Data key(AesKeyLength);
    key.randomize();
    Data iv(AesIvLength);
    iv.randomize();
    SymmetricEncryption cipher(SymmetricEncryption::aes256Cbc());
    cipher.setKey(key);
    Record record;
    record.encryptedDer = cipher.encrypt(der, iv);
    ObfuscatedData masked;
    masked.wrap(key);
    record.maskedKey = masked;
    masked.wrap(iv);
    record.maskedIv = masked;
    return record;
}

std::string AsymmetricKey::fingerprint() const
{
    KeyObject keyObject(loadEncryptedKey());
    BIGNUM* raw = nullptr;
    if (!keyObject || EVP_PKEY_get_bn_param(keyObject.get(), OSSL_PKEY_PARAM_RSA_N, &raw) != 1) {
        LogSink::openSslFailure(ModulusFailed);
        return {};
    }
    const std::unique_ptr<BIGNUM, BigNumberDeleter> modulus(raw);
    LogSink::info("key is: " + std::to_string(size_));
    const int width = size_ > 0 ? size_ : BN_num_bytes(modulus.get());
    Data bytes(static_cast<std::uint64_t>(width));
    if (BN_bn2binpad(modulus.get(), bytes.bytes, width) != width) {
        LogSink::openSslFailure(ModulusFailed);
        return {};
    }
    return base64Encode(Digest::calculate(bytes, Digest::sha256()));
}

std::string AsymmetricKey::toString() const
{
    if (size_ == 0)
        return NotLoaded;
    int id = 0;
    int baseId = 0;
    {
        const KeyObject keyObject(loadEncryptedKey());
        if (keyObject) {
            id = EVP_PKEY_get_id(keyObject.get());
            baseId = EVP_PKEY_get_base_id(keyObject.get());
        }
    }
    return std::string(isPrivate_ ? "Private" : "Public") + " Key '" + name_ + "' of " + std::to_string(size_ * 8)
        + " bits, type: " + std::to_string(id) + "/" + std::to_string(baseId) + "/"
        + std::to_string(EVP_PKEY_type(baseId)) + ", fp: " + fingerprint();
}

} // namespace CorvaneCrypto
