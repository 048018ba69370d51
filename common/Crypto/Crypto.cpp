/*
 * Puts a function interface over the crypto library: arguments are checked, byte vectors and
 * strings are converted to the library's Data, the library does the work, and the result is
 * converted back. Most library calls run inside Translated, which turns the library's exceptions
 * into std::runtime_error with this layer's own texts. Sign, Base64Decode and LoadEmbeddedKey
 * instead answer a library failure with an empty or null result. The text variants of decryption
 * decode Base64 first and then share the binary path. No state is kept between calls.
 */
#include "common/Crypto/Crypto.h"

#include "reimaging/Crypto/lib/AsymmetricEncryption.h"
#include "reimaging/Crypto/lib/AsymmetricKey.h"
#include "reimaging/Crypto/lib/Base64.h"
#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/Data.h"
#include "reimaging/Crypto/lib/Digest.h"
#include "reimaging/Crypto/lib/IssueReportBinaryBlock.h"
#include "reimaging/Crypto/lib/PrivateKey.h"
#include "reimaging/Crypto/lib/PublicKey.h"
#include "reimaging/Crypto/lib/Sign.h"
#include "reimaging/Crypto/lib/SymmetricEncryption.h"

#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace Common::Crypto {

namespace {

using CorvaneCrypto::AsymmetricEncryption;
using CorvaneCrypto::CorvaneCryptoException;
using CorvaneCrypto::Data;
using CorvaneCrypto::Digest;
using CorvaneCrypto::SymmetricEncryption;

// These texts are what callers see in what(), and several are shared by direct checks and by the
// translation table below, so a change here alters both.
constexpr const char* UnhandledCipher = "Unhandled cipher type!";
constexpr const char* UnhandledDigest = "Unhandled digest type!";
constexpr const char* InvalidIv = "Invalid initialization vector";
constexpr const char* InvalidKey = "Invalid key length";
constexpr const char* KeyContextFailed = "EVP_PKEY_CTX_new failed";
constexpr const char* EncryptFailed = "EVP_PKEY_encrypt failed";
constexpr const char* DecryptFailed = "EVP_PKEY_decrypt failed";
constexpr const char* ShortBlock = "Encrypted block too short";
constexpr const char* EncryptInitFailed = "EVP_EncryptInit_ex failed";
constexpr const char* DecryptInitFailed = "EVP_DecryptInit_ex failed";
constexpr const char* DigestInitFailed = "Unable to intialize digest";
constexpr const char* DigestFinalFailed = "Unable to finalize digest";
constexpr const char* PaddingFailed = "EVP_PKEY_CTX_set_rsa_padding failed";
// Names of the keys this layer hands the library for one call.
constexpr const char* CallerKeyName = "caller's key";
// Differs from the caller's key name so that the two origins can be told apart in the library.
constexpr const char* EmbeddedKeyName = "embedded key";

// The library's failures in the texts this layer has always thrown.
struct Translation {
    // Compared by content with the exception's what(), so it has to be the library's exact text.
    const char* library;
    const char* ours;
};
// Several library failures may share one text of ours: context and init errors of encryption both
// become "EVP_EncryptInit_ex failed". The search runs from the top, so if two rows had the same
// library text, the upper one would win.
constexpr Translation Translations[] = {
    { Data::RandomizeError, "RAND_bytes failed" },
    { SymmetricEncryption::EncryptContextError, EncryptInitFailed },
    { SymmetricEncryption::EncryptInitError, EncryptInitFailed },
    { SymmetricEncryption::EncryptUpdateError, "EVP_EncryptUpdate failed" },
    { SymmetricEncryption::EncryptFinalError, "EVP_EncryptFinal_ex failed" },
    { SymmetricEncryption::DecryptError, DecryptInitFailed },
    { SymmetricEncryption::DecryptInitError, DecryptInitFailed },
    { SymmetricEncryption::DecryptUpdateError, "EVP_DecryptUpdate failed" },
    { SymmetricEncryption::DecryptFinalError, "EVP_DecryptFinal_ex failed" },
    { Digest::ContextError, DigestInitFailed },
    { Digest::InitError, DigestInitFailed },
    { Digest::UpdateError, "Unable to update digest" },
    { Digest::FinalError, DigestFinalFailed },
    { Digest::SizeError, DigestFinalFailed },
    { CorvaneCrypto::Base64EncodeError, "Base64 encoding failed" },
    { AsymmetricEncryption::TooBigError, EncryptFailed },
    { AsymmetricEncryption::EncryptInitError, "EVP_PKEY_encrypt_init failed" },
    { AsymmetricEncryption::EncryptPaddingError, PaddingFailed },
    { AsymmetricEncryption::EncryptError, EncryptFailed },
    { AsymmetricEncryption::DecryptInitError, "EVP_PKEY_decrypt_init failed" },
    { AsymmetricEncryption::DecryptPaddingError, PaddingFailed },
    { AsymmetricEncryption::DecryptError, DecryptFailed },
};

// Never returns, which lets Translated have a catch branch without a return value.
[[noreturn]] void Rethrow(const CorvaneCryptoException& error)
{
    for (const Translation& t : Translations) {
        if (std::strcmp(error.what(), t.library) == 0)
            throw std::runtime_error(t.ours);
    }
    // A failure without a row keeps the library's wording but still changes type, so callers need
    // to handle only std::runtime_error.
    throw std::runtime_error(error.what());
}

// Runs a call of the library, its failures thrown in this layer's texts.
template <class Call>
auto Translated(Call call)
{
    try {
        // The return type is that of the callable. Exceptions of other types, such as
        // std::bad_alloc, pass through unchanged.
        return call();
    } catch (const CorvaneCryptoException& error) {
        Rethrow(error);
    }
}

// Called before other work by the functions that take a cipher code, so a wrong code is reported
// ahead of a bad key, IV or block.
void CheckCipher(int cipher)
{
    if (cipher != CipherAes256Cbc)
        throw std::runtime_error(UnhandledCipher);
}

void CheckKeyAndIv(const Bytes& key, const Bytes& iv)
{
    // The key is tested first: when both lengths are wrong, the caller sees "Invalid key length".
    if (key.size() != AesKeyLength)
        throw std::runtime_error(InvalidKey);
    if (iv.size() != AesIvLength)
        throw std::runtime_error(InvalidIv);
}

Data ToData(const Bytes& bytes)
{
    return Data(bytes.data(), bytes.size());
}

Data ToData(const std::string& text)
{
    return Data(text.data(), text.size());
}

Bytes ToBytes(const Data& data)
{
    // The size is tested first so that the pointer of an empty Data is never used.
    return data.size ? Bytes(data.bytes, data.bytes + data.size) : Bytes();
}

// The length comes from the size, not from a terminator, so zero bytes inside decrypted text
// survive.
std::string ToText(const Data& data)
{
    return data.size ? std::string(reinterpret_cast<const char*>(data.bytes), data.size) : std::string();
}

// Only the key is set here; the IV goes in with each encrypt or decrypt call. Callers check the
// key length beforehand.
SymmetricEncryption Aes(const Bytes& key)
{
    SymmetricEncryption cipher(SymmetricEncryption::aes256Cbc());
    cipher.setKey(ToData(key));
    return cipher;
}

bool IsBase64Char(char c)
{
    // Plain character ranges keep the test independent of the locale, and "=" is left out because
    // padding is handled separately.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Padded standard Base64 on one line: groups of four, "=" only in the last two places.
bool IsStrictBase64(const std::string& text)
{
    // Empty text passes this test and the whole check, so it counts as valid Base64 of nothing.
    if (text.size() % 4 != 0)
        return false;
    std::size_t padding = 0;
    // Text that gets here is at least four characters long, so looking at the second to last is in
    // range. "QUI=" has padding 1, "QQ==" has 2.
    if (!text.empty() && text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    // Everything before the padding must be in the alphabet, which also rejects a stray "=": in
    // "Q===" the padding is 2 and the second character fails. Line breaks and spaces fail too.
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        if (!IsBase64Char(text[i]))
            return false;
    }
    return true;
}

} // namespace

// Lets KeyPtr release a key through the library. std::unique_ptr does not call it for a null
// pointer.
void KeyDeleter::operator()(EVP_PKEY* key) const
{
    CorvaneCrypto::AsymmetricKey::freeKeyObject(key);
}

Bytes Encrypt(int cipher, const std::string& keyText, const Bytes& plain)
{
    CheckCipher(cipher);
    return Translated([&] {
        return ToBytes(CorvaneCrypto::EncryptedValue::seal(keyText, ToData(plain)));
    });
}

// The library does both the sealing and the Base64 step, so the result is text that DecryptText
// takes with the same keyText.
std::string EncryptText(int cipher, const std::string& keyText, const std::string& plain)
{
    CheckCipher(cipher);
    return Translated([&] {
        return CorvaneCrypto::EncryptedValue::encrypt(keyText, plain);
    });
}

std::string Decrypt(int cipher, const std::string& keyText, const Bytes& data)
{
    CheckCipher(cipher);
    // Exactly 16 bytes would be an IV with no cipher text. PKCS#7 padding adds at least one byte,
    // so even an empty value encrypts to 16 + 16 = 32 bytes.
    if (data.size() <= AesIvLength)
        throw std::runtime_error(InvalidIv);
    return Translated([&] {
        return ToText(CorvaneCrypto::EncryptedValue::open(keyText, ToData(data)));
    });
}

std::string DecryptText(int cipher, const std::string& keyText, const std::string& base64)
{
    // Malformed Base64 decodes to an empty vector, which the length check in Decrypt then reports
    // as "Invalid initialization vector".
    return Decrypt(cipher, keyText, Base64Decode(base64));
}

Bytes EncryptWithKey(int cipher, const Bytes& key, const Bytes& iv, const std::string& plain)
{
    CheckCipher(cipher);
    CheckKeyAndIv(key, iv);
    return Translated([&] {
        // The IV is not part of the result, so the caller must keep it for DecryptWithKey. Padding
        // makes 16 bytes of plain text into 32 bytes of cipher text.
        return ToBytes(Aes(key).encrypt(ToData(plain), ToData(iv)));
    });
}

Bytes DecryptWithKey(int cipher, const Bytes& key, const Bytes& iv, const Bytes& data)
{
    CheckCipher(cipher);
    CheckKeyAndIv(key, iv);
    return Translated([&] {
        return ToBytes(Aes(key).decrypt(ToData(data), ToData(iv)));
    });
}

Bytes EncryptWithPublicKey(EVP_PKEY* key, int padding, const Bytes& data)
{
    if (!key)
        throw std::runtime_error(KeyContextFailed);
    std::shared_ptr<CorvaneCrypto::PublicKey> publicKey;
    // Handled apart from Translated so that any library failure while wrapping the key gets the
    // same text as a null key.
    try {
        publicKey = std::make_shared<CorvaneCrypto::PublicKey>(CallerKeyName, key);
    } catch (const CorvaneCryptoException&) {
        throw std::runtime_error(KeyContextFailed);
    }
    return Translated([&] {
        return ToBytes(AsymmetricEncryption(publicKey, padding).encrypt(ToData(data)));
    });
}

std::string DecryptWithPrivateKey(int cipher, EVP_PKEY* key, const Bytes& block)
{
    CheckCipher(cipher);
    std::shared_ptr<CorvaneCrypto::PrivateKey> privateKey;
    // A null key is not refused yet: the block length is checked first, so a null key with a block
    // under 16 bytes throws std::length_error, and with a longer one the runtime_error below.
    if (key) {
        try {
            privateKey = std::make_shared<CorvaneCrypto::PrivateKey>(CallerKeyName, key);
        } catch (const CorvaneCryptoException&) {
            throw std::runtime_error(DecryptFailed);
        }
    }
    const std::size_t wrappedLength = privateKey ? static_cast<std::size_t>(privateKey->size()) : 0;
    // This must come before the subtraction below, which is unsigned and would wrap round for a
    // short block.
    if (block.size() < AesIvLength + wrappedLength)
        throw std::length_error(ShortBlock);
    if (!privateKey)
        throw std::runtime_error(KeyContextFailed);
    // The block is measured from its end, since only the IV and wrapped key have known lengths.
    // With a 256-byte wrapped key, a block of 304 bytes has 304 - 16 - 256 = 32 bytes of cipher
    // text, the IV at offset 32 and the wrapped key at 48.
    const std::size_t cipherLength = block.size() - AesIvLength - wrappedLength;
    const std::uint8_t* iv = block.data() + cipherLength;
    const std::uint8_t* wrapped = iv + AesIvLength;

    return Translated([&] {
        // The session key must be unwrapped before the payload can be read. The padding is fixed,
        // so a sender using EncryptWithPublicKey has to pass PaddingRsaOaep.
        const Bytes sessionKey
            = ToBytes(AsymmetricEncryption(privateKey, PaddingRsaOaep).decrypt(Data(wrapped, wrappedLength)));
        SymmetricEncryption aes(SymmetricEncryption::aes256Cbc());
        aes.setKey(ToData(sessionKey));
        return ToText(aes.decrypt(Data(block.data(), cipherLength), Data(iv, AesIvLength)));
    });
}

std::string DecryptWithPrivateKeyText(int cipher, EVP_PKEY* key, const std::string& base64)
{
    return DecryptWithPrivateKey(cipher, key, Base64Decode(base64));
}

std::string Sign(int digest, EVP_PKEY* key, const Bytes& data, const Bytes& encryptedKey, const Bytes& iv)
{
    // Tested before the digest code, so a null key gives an empty result even with an unknown
    // digest.
    if (!key)
        return {};
    const EVP_MD* md = nullptr;
    // Stands outside the try block: an unhandled digest code is a caller's error and throws, while
    // a failure in signing does not.
    switch (digest) {
    case DigestSha256:
        md = Digest::sha256();
        break;
    case DigestSha512:
        md = Digest::sha512();
        break;
    default:
        throw std::runtime_error(UnhandledDigest);
    }
    // A failed signature is an empty one here, whatever step failed.
    try {
        auto privateKey = std::make_shared<CorvaneCrypto::PrivateKey>(CallerKeyName, key);
        CorvaneCrypto::Sign signer(privateKey, md, CorvaneCrypto::Sign::PssPadding,
                                   CorvaneCrypto::Sign::SaltLengthDigest);
        // The parts are handed over by name, so the order of these assignments does not set the
        // order in which they are signed.
        CorvaneCrypto::IssueReportBinaryBlock block;
        block.payload = ToData(data);
        block.encryptedKey = ToData(encryptedKey);
        block.iv = ToData(iv);
        signer.sign(block);
        return ToText(block.signature);
    } catch (const CorvaneCryptoException&) {
        // An empty result is the only sign of failure, so callers must test for it before using
        // the signature.
        return {};
    }
}

// The cipher code only has to be valid; the length is AesIvLength, so this yields an IV for
// EncryptWithKey, not a 32-byte key.
Bytes RandomBytes(int cipher)
{
    CheckCipher(cipher);
    return Translated([] {
        Data iv(AesIvLength);
        iv.randomize();
        return ToBytes(iv);
    });
}

Bytes Sha256(const Bytes& data)
{
    return Translated([&] {
        return ToBytes(Digest::calculate(ToData(data), Digest::sha256()));
    });
}

// Hashes the string's bytes as they are, so it gives the same digest as the overload above for
// equal bytes.
Bytes Sha256(const std::string& text)
{
    return Translated([&] {
        return ToBytes(Digest::calculate(ToData(text), Digest::sha256()));
    });
}

std::string Base64Encode(const Bytes& data)
{
    return Translated([&] {
        return CorvaneCrypto::base64Encode(ToData(data));
    });
}

std::string Base64Encode(const std::string& data)
{
    return Translated([&] {
        return CorvaneCrypto::base64Encode(ToData(data));
    });
}

Bytes Base64Decode(const std::string& base64)
{
    // The strict check comes first, so what the library would make of loose input does not matter.
    // Text longer than INT_MAX is refused as well, since OpenSSL takes many lengths as int.
    if (!IsStrictBase64(base64) || base64.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    try {
        return ToBytes(CorvaneCrypto::base64Decode(base64));
    } catch (const CorvaneCryptoException&) {
        // Empty input, malformed text and a library failure all look alike to the caller; one that
        // must tell them apart has to check the input itself.
        return {};
    }
}

EVP_PKEY* LoadEmbeddedKey(const std::uint8_t* blob, std::size_t length, const KeyMask& keyMask, const IvMask& ivMask,
                          bool isPrivate)
{
    // Checked before the record is built, so a missing or empty blob never reaches the library.
    if (!blob || length == 0 || length > static_cast<std::size_t>(INT_MAX))
        return nullptr;
    try {
        // Both masks are passed whole, 64 and 32 bytes, without combining their halves here. The
        // record is local; the key it returns outlives it, and KeyPtr is the fitting owner.
        const CorvaneCrypto::AsymmetricKey record(EmbeddedKeyName, isPrivate, Data(blob, length),
                                                  Data(keyMask.data(), keyMask.size()),
                                                  Data(ivMask.data(), ivMask.size()));
        return record.loadEncryptedKey();
    } catch (const CorvaneCryptoException&) {
        return nullptr;
    }
}

} // namespace Common::Crypto
