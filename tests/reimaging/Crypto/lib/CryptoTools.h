#pragma once

// What the crypto library's tests share: the openssl tool as the independent side of every
// check, the build's key files, and key records enciphered by the tool.

#include "reimaging/Crypto/lib/Data.h"
#include "reimaging/Crypto/lib/ObfuscatedData.h"
#include "support/ToolRun.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace CryptoTools {

using CorvaneCrypto::Data;

inline QByteArray ToQt(const Data& data)
{
    return QByteArray(reinterpret_cast<const char*>(data.bytes), static_cast<qsizetype>(data.size));
}

inline Data FromQt(const QByteArray& bytes)
{
    return Data(bytes.constData(), static_cast<std::uint64_t>(bytes.size()));
}

inline Data FromText(const std::string& text)
{
    return Data(text.data(), text.size());
}

inline QString Hex(const Data& data)
{
    return QString::fromLatin1(ToQt(data).toHex());
}

inline ToolRun Openssl(const QStringList& args, const QByteArray& input = {})
{
    return ToolRun::Of(QStringLiteral("openssl"), args, input);
}

// The message of the exception fn throws, or "" when it throws none.
inline std::string ThrownText(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// The key files this build tree generated: <name>.pem (the pair) and public/<name>.pem.
inline QString PairPem(const char* name)
{
    return QStringLiteral(QM_BINARY_DIR "/secrets/") + QLatin1String(name) + QStringLiteral(".pem");
}

inline QString PublicPem(const char* name)
{
    return QStringLiteral(QM_BINARY_DIR "/secrets/public/") + QLatin1String(name) + QStringLiteral(".pem");
}

inline QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

// A key record as the build stores one, made by the tool: the DER (a private key's
// PKCS#8 form, or a PKCS#1 public key) enciphered under a random AES-256-CBC key and IV,
// which the record holds masked. aesKey and aesIv are the unmasked pair.
struct ToolRecord {
    Data encryptedDer;
    CorvaneCrypto::ObfuscatedData maskedKey;
    CorvaneCrypto::ObfuscatedData maskedIv;
    Data aesKey;
    Data aesIv;
    Data der;
};

inline ToolRecord RecordFromPem(const QString& pem, bool privateHalf)
{
    ToolRecord record;
    const ToolRun der = privateHalf ? Openssl({ "pkey", "-in", pem, "-outform", "DER" })
                                    : Openssl({ "rsa", "-in", pem, "-RSAPublicKey_out", "-outform", "DER" });
    EXPECT_EQ(der.exitCode, 0) << der.err.toStdString();
    record.der = FromQt(der.out);
    record.aesKey = Data(32);
    record.aesKey.randomize();
    record.aesIv = Data(16);
    record.aesIv.randomize();
    const ToolRun enc = Openssl({ "enc", "-aes-256-cbc", "-K", Hex(record.aesKey), "-iv", Hex(record.aesIv) }, der.out);
    EXPECT_EQ(enc.exitCode, 0) << enc.err.toStdString();
    record.encryptedDer = FromQt(enc.out);
    record.maskedKey.wrap(record.aesKey);
    record.maskedIv.wrap(record.aesIv);
    return record;
}

// Verifies an RSA-PSS signature with the tool; saltLength is the tool's word ("32", "max").
inline bool ToolVerifiesPss(const char* digest, const QString& saltLength, const QString& publicPem,
                            const QByteArray& message, const Data& signature, QString* why = nullptr)
{
    QTemporaryDir dir;
    const QString messagePath = WriteFile(dir, QStringLiteral("message"), message);
    const QString signaturePath = WriteFile(dir, QStringLiteral("signature"), ToQt(signature));
    const ToolRun run = Openssl({ "dgst", QStringLiteral("-%1").arg(QLatin1String(digest)), "-sigopt",
                                  "rsa_padding_mode:pss", "-sigopt", QStringLiteral("rsa_pss_saltlen:") + saltLength,
                                  "-verify", publicPem, "-signature", signaturePath, messagePath });
    if (why)
        *why = QString::fromUtf8(run.out + run.err);
    return run.exitCode == 0 && run.out.contains("Verified OK");
}

// The RSA-OAEP (SHA-1) decryption of data by the tool with a private PEM.
inline QByteArray ToolOaepDecrypt(const QString& privatePem, const Data& data)
{
    QTemporaryDir dir;
    const QString in = WriteFile(dir, QStringLiteral("in"), ToQt(data));
    const ToolRun run
        = Openssl({ "pkeyutl", "-decrypt", "-inkey", privatePem, "-pkeyopt", "rsa_padding_mode:oaep", "-in", in });
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return run.out;
}

} // namespace CryptoTools
