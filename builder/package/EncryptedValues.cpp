#include "builder/package/EncryptedValues.h"

#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/Data.h"
#include "reimaging/Crypto/lib/Digest.h"
#include "reimaging/Crypto/lib/EncryptedValue.h"
#include "reimaging/Crypto/lib/SymmetricEncryption.h"

#include <BuildSecrets.h>

#include <QLoggingCategory>

#include <cstring>

namespace {

Q_LOGGING_CATEGORY(lcBuilderCrypto, "builder.crypto")

using CorvaneCrypto::Data;
using CorvaneCrypto::Digest;
using CorvaneCrypto::SymmetricEncryption;

constexpr int IvLength = 16;

constexpr const char* RandomFailed = "RAND_bytes failed, couldn't generate an initialization vector";
constexpr const char* EncryptInitFailed = "EVP_EncryptInit_ex failed, unable to encrypt data";
constexpr const char* EncryptUpdateFailed = "EVP_EncryptUpdate failed, unable to encrypt data";
constexpr const char* EncryptFinalFailed = "EVP_EncryptFinal_ex failed, unable to encrypt data";
constexpr const char* InvalidIv = "Invalid initialization vector";
constexpr const char* DecryptInitFailed = "EVP_DecryptInit_ex failed, unable to decrypt data";
constexpr const char* DecryptUpdateFailed = "EVP_DecryptUpdate failed, unable to decrypt data";
constexpr const char* DecryptFinalFailed = "EVP_DecryptFinal_ex failed, unable to decrypt data";
constexpr const char* DigestMissing = "EVP_get_digestbyname failed, digest: SHA256";
constexpr const char* DigestInitFailed = "EVP_DigestInit_ex failed, couldn't finish hashing data";
constexpr const char* DigestUpdateFailed = "EVP_DigestUpdate failed, couldn't finish hashing data";
constexpr const char* DigestFinalFailed = "EVP_DigestFinal_ex failed, couldn't finish hashing data";

// The library's failures, by the step they stop, in the builder's log texts.
struct Translation {
    const char* library;
    const char* ours;
};
constexpr Translation Translations[] = {
    { Data::RandomizeError, RandomFailed },
    { SymmetricEncryption::EncryptIvResizeError, RandomFailed },
    { SymmetricEncryption::EncryptContextError, EncryptInitFailed },
    { SymmetricEncryption::EncryptInitError, EncryptInitFailed },
    { SymmetricEncryption::EncryptSizeError, EncryptUpdateFailed },
    { SymmetricEncryption::EncryptUpdateError, EncryptUpdateFailed },
    { SymmetricEncryption::EncryptFinalError, EncryptFinalFailed },
    { SymmetricEncryption::EncryptFinalResizeError, EncryptFinalFailed },
    { Data::AllocateError, EncryptFinalFailed },
    { SymmetricEncryption::DecryptError, DecryptInitFailed },
    { SymmetricEncryption::DecryptInitError, DecryptInitFailed },
    { SymmetricEncryption::DecryptUpdateError, DecryptUpdateFailed },
    { SymmetricEncryption::DecryptFinalError, DecryptFinalFailed },
    { SymmetricEncryption::DecryptResizeError, DecryptFinalFailed },
    { CorvaneCrypto::EncryptedValue::ShortError, InvalidIv },
    { Digest::ContextError, DigestInitFailed },
    { Digest::InitError, DigestInitFailed },
    { Digest::UpdateError, DigestUpdateFailed },
    { Digest::FinalError, DigestFinalFailed },
    { Digest::SizeError, DigestFinalFailed },
};

void LogFailure(const std::exception& error)
{
    for (const Translation& t : Translations) {
        if (std::strcmp(error.what(), t.library) == 0) {
            qCDebug(lcBuilderCrypto) << t.ours;
            return;
        }
    }
    qCDebug(lcBuilderCrypto) << error.what();
}

QByteArray ToBytes(const Data& data)
{
    return QByteArray(reinterpret_cast<const char*>(data.bytes), qsizetype(data.size));
}

std::string PassphraseBytes(const QString& passphrase)
{
    return passphrase.toUtf8().toStdString();
}

// Runs one call of the library; its failure is logged and gives the empty result.
template <class Call>
QByteArray Guarded(Call call)
{
    try {
        return call();
    } catch (const std::exception& error) {
        LogFailure(error);
        return QByteArray();
    }
}

} // namespace

QString secretValuePassphrase()
{
    return QString::fromUtf8(BuildSecrets::SecretValuePassphrase.data(),
                             qsizetype(BuildSecrets::SecretValuePassphrase.size()));
}

QByteArray sha256Digest(const QByteArray& bytes)
{
    if (!Digest::sha256()) {
        qCDebug(lcBuilderCrypto) << DigestMissing;
        return QByteArray();
    }
    return Guarded([&] {
        return ToBytes(Digest::calculate(Data(bytes.constData(), std::uint64_t(bytes.size())), Digest::sha256()));
    });
}

QByteArray encryptData(const QString& passphrase, const QByteArray& bytes)
{
    return Guarded([&] {
        return ToBytes(CorvaneCrypto::EncryptedValue::seal(PassphraseBytes(passphrase),
                                                           Data(bytes.constData(), std::uint64_t(bytes.size()))));
    });
}

QByteArray decryptData(const QString& passphrase, const QByteArray& bytes)
{
    if (bytes.size() <= IvLength) {
        qCDebug(lcBuilderCrypto) << InvalidIv;
        return QByteArray();
    }
    return Guarded([&] {
        return ToBytes(CorvaneCrypto::EncryptedValue::open(PassphraseBytes(passphrase),
                                                           Data(bytes.constData(), std::uint64_t(bytes.size()))));
    });
}

QString encryptText(const QString& passphrase, const QString& text)
{
    const QByteArray sealed = encryptData(passphrase, text.toUtf8());
    return sealed.isEmpty() ? QString() : QString::fromLatin1(sealed.toBase64());
}

QString decryptText(const QString& passphrase, const QString& base64)
{
    return QString::fromUtf8(decryptData(passphrase, QByteArray::fromBase64(base64.toLatin1())));
}
