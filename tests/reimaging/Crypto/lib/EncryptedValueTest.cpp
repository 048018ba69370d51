#include "reimaging/Crypto/lib/EncryptedValue.h"

#include "reimaging/Crypto/lib/Base64.h"
#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/Digest.h"
#include "reimaging/Crypto/lib/SymmetricEncryption.h"

#include "CryptoTools.h"

#include <BuildSecrets.h>

#include <gtest/gtest.h>

using namespace CryptoTools;
using CorvaneCrypto::EncryptedValue;

namespace {

const std::string Passphrase(BuildSecrets::SecretValuePassphrase);

QString KeyHex(const std::string& passphrase)
{
    return Hex(CorvaneCrypto::Digest::calculate(FromText(passphrase), CorvaneCrypto::Digest::sha256()));
}

TEST(EncryptedValueTest, TheToolAloneDecryptsABodyMadeHere)
{
    EXPECT_EQ(EncryptedValue::Prefix, "<enc>");
    for (const std::string& value : { std::string(), std::string("p@ss w\xc3\xb6rd"), std::string(100, 'v') }) {
        SCOPED_TRACE(value.size());
        const std::string body = EncryptedValue::encrypt(Passphrase, value);
        EXPECT_NE(body, EncryptedValue::encrypt(Passphrase, value)); // a fresh IV each time
        const QByteArray sealed = QByteArray::fromBase64(QByteArray::fromStdString(body));
        EXPECT_EQ(sealed.size(), 16 + 16 * (static_cast<int>(value.size()) / 16 + 1));
        const ToolRun run = Openssl({ "enc", "-d", "-aes-256-cbc", "-K", KeyHex(Passphrase), "-iv",
                                      QString::fromLatin1(sealed.left(16).toHex()) },
                                    sealed.mid(16));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out.toStdString(), value);
        EXPECT_EQ(EncryptedValue::decrypt(Passphrase, body), value);
    }
}

TEST(EncryptedValueTest, ABodyTheToolMadeDecryptsHere)
{
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const ToolRun run
        = Openssl({ "enc", "-aes-256-cbc", "-K", KeyHex(Passphrase), "-iv", QString::fromLatin1(iv.toHex()) },
                  "a secret the tool sealed");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(EncryptedValue::decrypt(Passphrase, (iv + run.out).toBase64().toStdString()), "a secret the tool sealed");
}

TEST(EncryptedValueTest, ShortOrDamagedBodiesThrow)
{
    const std::string good = EncryptedValue::encrypt(Passphrase, "secret");
    const QByteArray sealed = QByteArray::fromBase64(QByteArray::fromStdString(good));
    const auto body = [](const QByteArray& bytes) {
        return bytes.toBase64().toStdString();
    };
    const struct {
        const char* what;
        std::string body;
        const char* text;
    } cases[] = {
        { "15 bytes", body(sealed.left(15)), EncryptedValue::ShortError },
        { "empty", "", EncryptedValue::ShortError },
        { "the IV alone", body(sealed.left(16)), CorvaneCrypto::SymmetricEncryption::DecryptFinalError },
        { "cut inside a block", body(sealed.left(sealed.size() - 1)),
          CorvaneCrypto::SymmetricEncryption::DecryptFinalError },
        { "not Base64", "<enc>abc", CorvaneCrypto::Base64DecodeError },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThrownText([&] {
                      EncryptedValue::decrypt(Passphrase, c.body);
                  }),
                  c.text)
            << c.what;
    }
    // Under another passphrase the padding check nearly always fails; the value never comes out.
    try {
        EXPECT_NE(EncryptedValue::decrypt(std::string(64, 'x'), good), "secret");
    } catch (const CorvaneCrypto::CorvaneCryptoException& e) {
        EXPECT_STREQ(e.what(), CorvaneCrypto::SymmetricEncryption::DecryptFinalError);
    }
}

} // namespace
