#pragma once

#include "reimaging/Crypto/lib/EncryptedValue.h"

#include <openssl/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The eraser's cryptographic services: AES-256-CBC, RSA-OAEP key wrapping, RSA-PSS
// signatures, SHA-256, Base64 and the built-in keys, all done by the crypto library
// (reimaging/Crypto/lib/). Every call makes and frees its own OpenSSL contexts, so all
// of it may run on any thread.
//
// Failures throw std::runtime_error with a fixed text, except where noted.
namespace Common::Crypto {

using Bytes = std::vector<std::uint8_t>;

// Cipher codes. AES-256-CBC with PKCS#7 padding is the only one.
inline constexpr int CipherAes256Cbc = 0;
// Digest codes of Sign.
inline constexpr int DigestSha256 = 0;
inline constexpr int DigestSha512 = 1;
// OpenSSL's number for RSA-OAEP padding (SHA-1 and MGF1-SHA-1, empty label).
inline constexpr int PaddingRsaOaep = 4;

inline constexpr std::size_t AesKeyLength = 32;
inline constexpr std::size_t AesIvLength = 16;
inline constexpr std::size_t AesBlockLength = 16;

// An encrypted option value is this prefix followed by EncryptText of the value
// under the build's passphrase.
inline constexpr std::string_view EncryptedValuePrefix = CorvaneCrypto::EncryptedValue::Prefix;

// The deciphering key of an embedded key is the exclusive or of this record's two
// 32-byte halves, its IV that of the two 16-byte halves of the IV record.
using KeyMask = std::array<std::uint8_t, 2 * AesKeyLength>;
using IvMask = std::array<std::uint8_t, 2 * AesIvLength>;

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const;
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// A fresh random IV followed by the AES-256-CBC cipher text of plain, under the
// SHA-256 digest of keyText's bytes.
Bytes Encrypt(int cipher, const std::string& keyText, const Bytes& plain);
// Base64 of Encrypt over plain's bytes: the body of an encrypted option value.
std::string EncryptText(int cipher, const std::string& keyText, const std::string& plain);
// Inverse of Encrypt. Data of 16 bytes or fewer throws "Invalid initialization vector";
// a wrong key or damaged data normally throws "EVP_DecryptFinal_ex failed".
std::string Decrypt(int cipher, const std::string& keyText, const Bytes& data);
// Base64Decode, then Decrypt; text that is not Base64 fails like too short data.
std::string DecryptText(int cipher, const std::string& keyText, const std::string& base64);

// AES-256-CBC with an explicit 32-byte key and 16-byte IV; the cipher text has no IV in
// front. Other lengths throw "Invalid key length" or "Invalid initialization vector".
Bytes EncryptWithKey(int cipher, const Bytes& key, const Bytes& iv, const std::string& plain);
Bytes DecryptWithKey(int cipher, const Bytes& key, const Bytes& iv, const Bytes& data);

// RSA encryption of data (a session key) with an OpenSSL padding mode; the result is
// as long as the key's modulus. Throws when the key is null or OpenSSL refuses.
Bytes EncryptWithPublicKey(EVP_PKEY* key, int padding, const Bytes& data);
// The payload of a hybrid block: cipher text, its 16-byte IV, then the session key
// wrapped with RSA-OAEP for key. A block too short for IV and wrapped key throws
// std::length_error; a session key that does not unwrap throws.
std::string DecryptWithPrivateKey(int cipher, EVP_PKEY* key, const Bytes& block);
std::string DecryptWithPrivateKeyText(int cipher, EVP_PKEY* key, const std::string& base64);

// RSA-PSS signature (salt as long as the digest, MGF1 with the same digest) of data,
// then iv, then encryptedKey, the empty ones left out. Empty, without exception, when
// key is null or any OpenSSL step fails; a digest code other than 0 or 1 throws
// "Unhandled digest type!".
std::string Sign(int digest, EVP_PKEY* key, const Bytes& data, const Bytes& encryptedKey, const Bytes& iv);

// As many random bytes as the cipher's IV is long.
Bytes RandomBytes(int cipher);
Bytes Sha256(const Bytes& data);
Bytes Sha256(const std::string& text);

// Standard Base64 with "=" padding, on one line however long.
std::string Base64Encode(const Bytes& data);
std::string Base64Encode(const std::string& data);
// Empty when the text is not padded standard Base64 on one line.
Bytes Base64Decode(const std::string& base64);

// Deciphers an embedded key half (AES-256-CBC under the key and IV that the masks give)
// and reads a DER private key (isPrivate) or a DER PKCS#1 RSA public key. The caller
// owns the result; null on any failure, nothing thrown.
EVP_PKEY* LoadEmbeddedKey(const std::uint8_t* blob, std::size_t length, const KeyMask& keyMask, const IvMask& ivMask,
                          bool isPrivate);

} // namespace Common::Crypto
