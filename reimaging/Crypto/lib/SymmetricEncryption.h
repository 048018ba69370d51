#pragma once

#include "reimaging/Crypto/lib/Data.h"
#include "reimaging/Crypto/lib/ObfuscatedData.h"

#include <openssl/types.h>

namespace CorvaneCrypto {

// A block cipher in CBC mode with PKCS#7 padding under a key it keeps masked; the key is
// unmasked only for the call that sets up the cipher. The IV of the last operation stays
// readable.
class SymmetricEncryption {
public:
    static constexpr const char* EncryptContextError = "SymmetricEncryption::encrypt new context error";
    static constexpr const char* EncryptIvResizeError = "SymmetricEncryption::encrypt iv resize error";
    static constexpr const char* EncryptInitError = "SymmetricEncryption::encrypt init error";
    static constexpr const char* EncryptSizeError = "SymmetricEncryption::encrypt block size init error";
    static constexpr const char* EncryptUpdateError = "SymmetricEncryption::encrypt update error";
    static constexpr const char* EncryptFinalError = "SymmetricEncryption::encrypt finalize error";
    static constexpr const char* EncryptFinalResizeError = "SymmetricEncryption::encrypt final resize error";
    // Two blanks: the text callers have always seen for these two causes.
    static constexpr const char* DecryptError = "SymmetricEncryption::decrypt  error";
    static constexpr const char* DecryptContextLogLine = "SymmetricEncryption::decrypt context error";
    static constexpr const char* DecryptInitError = "SymmetricEncryption::decrypt init error";
    static constexpr const char* DecryptUpdateError = "SymmetricEncryption::decrypt update error";
    static constexpr const char* DecryptFinalError = "SymmetricEncryption::decrypt finalize error";
    static constexpr const char* DecryptResizeError = "SymmetricEncryption::decrypt resize error";

    static const EVP_CIPHER* aes256Cbc();

    explicit SymmetricEncryption(const EVP_CIPHER* cipher);

    // Holds keyBytes (the cipher's key length) under a fresh mask.
    void setKey(const Data& keyBytes);
    int ivLength() const;
    // The cipher text of plain. An iv of ivLength() bytes is used as given; any other (an
    // empty one) draws a random IV, which getIv() returns afterwards.
    Data encrypt(const Data& plain, const Data& iv);
    // The plain text; iv must be ivLength() bytes long.
    Data decrypt(const Data& cipherText, const Data& iv);
    Data getIv() const;

private:
    const EVP_CIPHER* cipher_;
    ObfuscatedData key_;
    Data iv_;
};

} // namespace CorvaneCrypto
