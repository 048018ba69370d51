#include "common/Crypto/Crypto.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace Common::Crypto {

namespace {

constexpr const char* UnhandledCipher = "Unhandled cipher type!";
constexpr const char* UnhandledDigest = "Unhandled digest type!";
constexpr const char* InvalidIv = "Invalid initialization vector";
constexpr const char* InvalidKey = "Invalid key length";
constexpr const char* RandFailed = "RAND_bytes failed";

struct CipherSteps {
    const char* init;
    const char* update;
    const char* final;
};
constexpr CipherSteps EncryptSteps { "EVP_EncryptInit_ex failed", "EVP_EncryptUpdate failed",
                                     "EVP_EncryptFinal_ex failed" };
constexpr CipherSteps DecryptSteps { "EVP_DecryptInit_ex failed", "EVP_DecryptUpdate failed",
                                     "EVP_DecryptFinal_ex failed" };

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct PkeyCtxDeleter {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter>;
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

// Overwrites key material when it goes out of scope, also on the throwing paths.
class Wipe {
public:
    explicit Wipe(Bytes& bytes)
        : bytes_(bytes)
    {
    }
    ~Wipe() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
    Wipe(const Wipe&) = delete;
    Wipe& operator=(const Wipe&) = delete;

private:
    Bytes& bytes_;
};

void CheckCipher(int cipher)
{
    if (cipher != CipherAes256Cbc)
        throw std::runtime_error(UnhandledCipher);
}

const unsigned char* Data(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

// One AES-256-CBC pass over size bytes with key (32 bytes) and iv (16 bytes).
Bytes RunAesCbc(bool encrypt, const std::uint8_t* key, const std::uint8_t* iv, const std::uint8_t* data,
                std::size_t size)
{
    const CipherSteps& steps = encrypt ? EncryptSteps : DecryptSteps;
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1)
        throw std::runtime_error(steps.init);
    // OpenSSL takes the input length as an int.
    if (size > static_cast<std::size_t>(INT_MAX - AesBlockLength))
        throw std::runtime_error(steps.update);
    Bytes out(size + AesBlockLength);
    int produced = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &produced, data, static_cast<int>(size)) != 1)
        throw std::runtime_error(steps.update);
    int last = 0;
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + produced, &last) != 1) {
        OPENSSL_cleanse(out.data(), out.size());
        throw std::runtime_error(steps.final);
    }
    out.resize(static_cast<std::size_t>(produced + last));
    return out;
}

Bytes RandomIv()
{
    Bytes iv(AesIvLength);
    if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1)
        throw std::runtime_error(RandFailed);
    return iv;
}

void CheckKeyAndIv(const Bytes& key, const Bytes& iv)
{
    if (key.size() != AesKeyLength)
        throw std::runtime_error(InvalidKey);
    if (iv.size() != AesIvLength)
        throw std::runtime_error(InvalidIv);
}

Bytes Sha256Of(const unsigned char* data, std::size_t size)
{
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("Unable to intialize digest");
    if (EVP_DigestUpdate(ctx.get(), data, size) != 1)
        throw std::runtime_error("Unable to update digest");
    Bytes digest(32);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != digest.size())
        throw std::runtime_error("Unable to finalize digest");
    return digest;
}

std::string Base64Of(const unsigned char* data, std::size_t size)
{
    BioPtr chain(BIO_new(BIO_f_base64()));
    BIO* sink = BIO_new(BIO_s_mem());
    if (!chain || !sink) {
        BIO_free(sink);
        throw std::runtime_error("Base64 encoding failed");
    }
    BIO_set_flags(chain.get(), BIO_FLAGS_BASE64_NO_NL);
    BIO_push(chain.get(), sink);
    while (size > 0) {
        const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 20));
        if (BIO_write(chain.get(), data, chunk) != chunk)
            throw std::runtime_error("Base64 encoding failed");
        data += chunk;
        size -= static_cast<std::size_t>(chunk);
    }
    if (BIO_flush(chain.get()) != 1)
        throw std::runtime_error("Base64 encoding failed");
    BUF_MEM* buffer = nullptr;
    BIO_get_mem_ptr(sink, &buffer);
    return buffer ? std::string(buffer->data, buffer->length) : std::string();
}

bool IsBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Padded standard Base64 on one line: groups of four, "=" only in the last two places.
bool IsStrictBase64(const std::string& text)
{
    if (text.size() % 4 != 0)
        return false;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        if (!IsBase64Char(text[i]))
            return false;
    }
    return true;
}

} // namespace

Bytes Encrypt(int cipher, const std::string& keyText, const Bytes& plain)
{
    CheckCipher(cipher);
    Bytes key = Sha256(keyText);
    const Wipe wipe(key);
    Bytes out = RandomIv();
    const Bytes body = RunAesCbc(true, key.data(), out.data(), plain.data(), plain.size());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::string EncryptText(int cipher, const std::string& keyText, const std::string& plain)
{
    return Base64Encode(Encrypt(cipher, keyText, Bytes(plain.begin(), plain.end())));
}

std::string Decrypt(int cipher, const std::string& keyText, const Bytes& data)
{
    Bytes key = Sha256(keyText);
    const Wipe wipe(key);
    CheckCipher(cipher);
    if (data.size() <= AesIvLength)
        throw std::runtime_error(InvalidIv);
    Bytes plain = RunAesCbc(false, key.data(), data.data(), data.data() + AesIvLength, data.size() - AesIvLength);
    return std::string(plain.begin(), plain.end());
}

std::string DecryptText(int cipher, const std::string& keyText, const std::string& base64)
{
    return Decrypt(cipher, keyText, Base64Decode(base64));
}

Bytes EncryptWithKey(int cipher, const Bytes& key, const Bytes& iv, const std::string& plain)
{
    CheckCipher(cipher);
    CheckKeyAndIv(key, iv);
    return RunAesCbc(true, key.data(), iv.data(), Data(plain), plain.size());
}

Bytes DecryptWithKey(int cipher, const Bytes& key, const Bytes& iv, const Bytes& data)
{
    CheckCipher(cipher);
    CheckKeyAndIv(key, iv);
    return RunAesCbc(false, key.data(), iv.data(), data.data(), data.size());
}

Bytes EncryptWithPublicKey(EVP_PKEY* key, int padding, const Bytes& data)
{
    PkeyCtxPtr ctx(key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr);
    if (!ctx)
        throw std::runtime_error("EVP_PKEY_CTX_new failed");
    if (EVP_PKEY_encrypt_init(ctx.get()) != 1)
        throw std::runtime_error("EVP_PKEY_encrypt_init failed");
    if (EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding) != 1)
        throw std::runtime_error("EVP_PKEY_CTX_set_rsa_padding failed");
    std::size_t length = 0;
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &length, data.data(), data.size()) != 1)
        throw std::runtime_error("EVP_PKEY_encrypt failed");
    Bytes out(length);
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &length, data.data(), data.size()) != 1)
        throw std::runtime_error("EVP_PKEY_encrypt failed");
    out.resize(length);
    return out;
}

std::string DecryptWithPrivateKey(int cipher, EVP_PKEY* key, const Bytes& block)
{
    const int size = key ? EVP_PKEY_get_size(key) : 0;
    CheckCipher(cipher);
    const std::size_t wrappedLength = size > 0 ? static_cast<std::size_t>(size) : 0;
    if (block.size() < AesIvLength + wrappedLength)
        throw std::length_error("Encrypted block too short");
    const std::size_t cipherLength = block.size() - AesIvLength - wrappedLength;
    const std::uint8_t* iv = block.data() + cipherLength;
    const std::uint8_t* wrapped = iv + AesIvLength;

    PkeyCtxPtr ctx(key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr);
    if (!ctx)
        throw std::runtime_error("EVP_PKEY_CTX_new failed");
    if (EVP_PKEY_decrypt_init(ctx.get()) != 1)
        throw std::runtime_error("EVP_PKEY_decrypt_init failed");
    if (EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1)
        throw std::runtime_error("EVP_PKEY_CTX_set_rsa_padding failed");
    Bytes sessionKey(wrappedLength);
    const Wipe wipe(sessionKey);
    std::size_t length = sessionKey.size();
    if (EVP_PKEY_decrypt(ctx.get(), sessionKey.data(), &length, wrapped, wrappedLength) != 1)
        throw std::runtime_error("EVP_PKEY_decrypt failed");
    sessionKey.resize(length);

    const Bytes ivBytes(iv, iv + AesIvLength);
    const Bytes cipherText(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(cipherLength));
    const Bytes plain = DecryptWithKey(CipherAes256Cbc, sessionKey, ivBytes, cipherText);
    return std::string(plain.begin(), plain.end());
}

std::string DecryptWithPrivateKeyText(int cipher, EVP_PKEY* key, const std::string& base64)
{
    return DecryptWithPrivateKey(cipher, key, Base64Decode(base64));
}

std::string Sign(int digest, EVP_PKEY* key, const Bytes& data, const Bytes& encryptedKey, const Bytes& iv)
{
    if (!key)
        return {};
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx)
        return {};
    const EVP_MD* md = nullptr;
    switch (digest) {
    case DigestSha256:
        md = EVP_sha256();
        break;
    case DigestSha512:
        md = EVP_sha512();
        break;
    default:
        throw std::runtime_error(UnhandledDigest);
    }
    EVP_PKEY_CTX* pctx = nullptr; // owned by ctx
    if (EVP_DigestSignInit(ctx.get(), &pctx, md, nullptr, key) != 1
        || EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1
        || EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST) != 1
        || EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, md) != 1)
        return {};
    // A signature over only part of the message would be handed out as a good one,
    // so a failed feed of any part fails the signature.
    if (EVP_DigestSignUpdate(ctx.get(), data.data(), data.size()) != 1)
        return {};
    if (!iv.empty() && EVP_DigestSignUpdate(ctx.get(), iv.data(), iv.size()) != 1)
        return {};
    if (!encryptedKey.empty() && EVP_DigestSignUpdate(ctx.get(), encryptedKey.data(), encryptedKey.size()) != 1)
        return {};
    std::size_t length = 0;
    if (EVP_DigestSignFinal(ctx.get(), nullptr, &length) != 1)
        return {};
    std::string signature(length, '\0');
    if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length) != 1)
        return {};
    signature.resize(length);
    return signature;
}

Bytes RandomBytes(int cipher)
{
    CheckCipher(cipher);
    return RandomIv();
}

Bytes Sha256(const Bytes& data)
{
    return Sha256Of(data.data(), data.size());
}

Bytes Sha256(const std::string& text)
{
    return Sha256Of(Data(text), text.size());
}

std::string Base64Encode(const Bytes& data)
{
    return Base64Of(data.data(), data.size());
}

std::string Base64Encode(const std::string& data)
{
    return Base64Of(Data(data), data.size());
}

Bytes Base64Decode(const std::string& base64)
{
    if (!IsStrictBase64(base64) || base64.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    Bytes out(base64.size() / 4 * 3);
    if (out.empty())
        return out;
    const int produced = EVP_DecodeBlock(out.data(), Data(base64), static_cast<int>(base64.size()));
    if (produced < 0)
        return {};
    // EVP_DecodeBlock counts the padding as zero bytes.
    const std::size_t padding = base64.back() == '=' ? (base64[base64.size() - 2] == '=' ? 2 : 1) : 0;
    out.resize(static_cast<std::size_t>(produced) - padding);
    return out;
}

EVP_PKEY* LoadEmbeddedKey(const std::uint8_t* blob, std::size_t length, const KeyMask& keyMask, const IvMask& ivMask,
                          bool isPrivate)
{
    if (!blob || length == 0 || length > static_cast<std::size_t>(INT_MAX))
        return nullptr;
    std::array<std::uint8_t, AesKeyLength> key;
    std::array<std::uint8_t, AesIvLength> iv;
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = keyMask[i] ^ keyMask[i + AesKeyLength];
    for (std::size_t i = 0; i < iv.size(); ++i)
        iv[i] = ivMask[i] ^ ivMask[i + AesIvLength];

    BioPtr chain(BIO_new(BIO_f_cipher()));
    BIO* source = BIO_new_mem_buf(blob, static_cast<int>(length));
    EVP_PKEY* result = nullptr;
    if (chain && source && BIO_set_cipher(chain.get(), EVP_aes_256_cbc(), key.data(), iv.data(), 0) == 1) {
        BIO_push(chain.get(), source);
        source = nullptr;
        if (isPrivate) {
            result = d2i_PrivateKey_bio(chain.get(), nullptr);
        } else {
            Bytes scratch(length);
            std::size_t have = 0;
            int n = 0;
            while (have < scratch.size()
                   && (n = BIO_read(chain.get(), scratch.data() + have, static_cast<int>(scratch.size() - have))) > 0)
                have += static_cast<std::size_t>(n);
            // A bad padding block means a wrong mask or a damaged blob.
            if (BIO_get_cipher_status(chain.get()) == 1) {
                const unsigned char* p = scratch.data();
                result = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(have));
            }
            OPENSSL_cleanse(scratch.data(), scratch.size());
        }
    }
    BIO_free(source);
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(iv.data(), iv.size());
    return result;
}

} // namespace Common::Crypto
