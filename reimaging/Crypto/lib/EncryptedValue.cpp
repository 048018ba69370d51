#include "reimaging/Crypto/lib/EncryptedValue.h"

#include "reimaging/Crypto/lib/Base64.h"
#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/Digest.h"
#include "reimaging/Crypto/lib/LogSink.h"
#include "reimaging/Crypto/lib/SymmetricEncryption.h"

namespace CorvaneCrypto {

namespace {

SymmetricEncryption keyedBy(std::string_view passphrase)
{
    SymmetricEncryption cipher(SymmetricEncryption::aes256Cbc());
    cipher.setKey(Digest::calculate(Data(passphrase.data(), passphrase.size()), Digest::sha256()));
    return cipher;
}

} // namespace

Data EncryptedValue::seal(std::string_view passphrase, const Data& plain)
{
    SymmetricEncryption cipher = keyedBy(passphrase);
    const Data cipherText = cipher.encrypt(plain, Data());
    Data sealed = cipher.getIv();
    if (!sealed.append(cipherText))
        throw CorvaneCryptoException(Data::AllocateError);
    return sealed;
}

Data EncryptedValue::open(std::string_view passphrase, const Data& sealed)
{
    SymmetricEncryption cipher = keyedBy(passphrase);
    const std::uint64_t ivSize = static_cast<std::uint64_t>(cipher.ivLength());
    if (sealed.size < ivSize) {
        LogSink::failure(ShortError);
        throw CorvaneCryptoException(ShortError);
    }
    const Data iv(sealed.bytes, ivSize);
    const Data cipherText(sealed.bytes + ivSize, sealed.size - ivSize);
    return cipher.decrypt(cipherText, iv);
}

std::string EncryptedValue::encrypt(std::string_view passphrase, std::string_view plain)
{
    return base64Encode(seal(passphrase, Data(plain.data(), plain.size())));
}

std::string EncryptedValue::decrypt(std::string_view passphrase, const std::string& body)
{
    const Data plain = open(passphrase, base64Decode(body));
    return std::string(reinterpret_cast<const char*>(plain.bytes), plain.size);
}

} // namespace CorvaneCrypto
