/*
 * Checks key loading, fingerprints, signing and encryption against the openssl tool, so the
 * library is not judged by its own output. Records come from RecordFromPem, enciphered under a
 * random key and IV, or from the build's secrets; PrivateKey and PublicKey load them as they are
 * constructed, and the results are compared with the tool's. A bare AsymmetricKey only holds its
 * record until a load is asked for. The log sink is installed through a static call, so a test
 * that sets one has to clear it again.
 */
#include "reimaging/Crypto/lib/AsymmetricKey.h"

#include "reimaging/Crypto/lib/AsymmetricEncryption.h"
#include "reimaging/Crypto/lib/Base64.h"
#include "reimaging/Crypto/lib/Digest.h"
#include "reimaging/Crypto/lib/LogSink.h"
#include "reimaging/Crypto/lib/PrivateKey.h"
#include "reimaging/Crypto/lib/PublicKey.h"
#include "reimaging/Crypto/lib/Sign.h"

#include "CryptoTools.h"

#include <BuildSecrets.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace CryptoTools;
using CorvaneCrypto::AsymmetricKey;
using CorvaneCrypto::PrivateKey;
using CorvaneCrypto::PublicKey;

namespace {

// The literal 256 bytes and 2048 bits expected below depend on the size of this pair.
const char* const Pair = "StartupReportSigningKey";

// Base64 of the SHA-256 of the modulus, from the tool's hex modulus alone.
std::string ToolFingerprint(const QString& pem, int size)
{
    // Without -pubin the tool expects a private key, so pem must be the pair's file. That is why
    // the last fingerprint check takes "/public/" out of its path.
    const ToolRun run = Openssl({ "rsa", "-in", pem, "-noout", "-modulus" });
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QByteArray modulus = QByteArray::fromHex(run.out.trimmed().mid(run.out.indexOf('=') + 1));
    // The digest covers the modulus at the full key width, size being in bytes. A modulus of 255
    // bytes for a 256-byte key would get one zero byte in front; a full one gets none.
    modulus.prepend(QByteArray(size - modulus.size(), '\0'));
    const ToolRun digest = Openssl({ "dgst", "-sha256", "-binary" }, modulus);
    return CorvaneCrypto::base64Encode(FromQt(digest.out));
}

// Keeps each message as its level, a blank and the text, in order of arrival: level 6 with "key
// is: 256" becomes "6 key is: 256".
class RecordingSink : public CorvaneCrypto::LogSink {
public:
    void log(int level, const std::string& text) override { lines.push_back(std::to_string(level) + " " + text); }
    std::vector<std::string> lines;
};

TEST(AsymmetricKeyTest, RecordsWithAWrongMaskOrDamageDoNotLoad)
{
    const ToolRecord privateRecord = RecordFromPem(PairPem(Pair), true);
    const ToolRecord publicRecord = RecordFromPem(PairPem(Pair), false);
    // Unwrapping XORs the two halves of a masked value, so a flipped bit in either half flips the
    // same bit of the result. In the 64-byte masked key, offset 40 damages key byte 40 - 32 = 8
    // and offset 0 damages key byte 0.
    const auto flipped = [](const Data& data, std::uint64_t at) {
        Data copy = data;
        copy.bytes[at] ^= 0x01;
        return copy;
    };
    // Keeps the first size bytes. Taking 16 off an enciphered record leaves whole AES blocks but
    // removes the one that holds the padding.
    const auto cut = [](const Data& data, std::uint64_t size) {
        return Data(data.bytes, size);
    };
    // A wrong CBC IV changes only the matching bytes of the first plaintext block, so the padding
    // still checks out and the DER parser has to refuse the key. Offset 20 of the masked IV is IV
    // byte 4, which turns the public key's first INTEGER tag from 02 into 03. The short masks
    // unwrap to 16 and 8 bytes where AES-256-CBC needs 32 and 16.
    const struct {
        const char* what;
        bool isPrivate;
        Data der, key, iv;
    } cases[] = {
        { "private, key mask", true, privateRecord.encryptedDer, flipped(privateRecord.maskedKey, 40),
          privateRecord.maskedIv },
        { "private, IV mask", true, privateRecord.encryptedDer, privateRecord.maskedKey,
          flipped(privateRecord.maskedIv, 3) },
        { "private, half the record", true, cut(privateRecord.encryptedDer, privateRecord.encryptedDer.size / 2),
          privateRecord.maskedKey, privateRecord.maskedIv },
        { "public, key mask", false, publicRecord.encryptedDer, flipped(publicRecord.maskedKey, 0),
          publicRecord.maskedIv },
        { "public, IV mask", false, publicRecord.encryptedDer, publicRecord.maskedKey,
          flipped(publicRecord.maskedIv, 20) },
        { "public, last block cut", false, cut(publicRecord.encryptedDer, publicRecord.encryptedDer.size - 16),
          publicRecord.maskedKey, publicRecord.maskedIv },
        { "public record read as private", true, publicRecord.encryptedDer, publicRecord.maskedKey,
          publicRecord.maskedIv },
        { "private record read as public", false, privateRecord.encryptedDer, privateRecord.maskedKey,
          privateRecord.maskedIv },
        { "short masks", true, privateRecord.encryptedDer, cut(privateRecord.maskedKey, 32),
          cut(privateRecord.maskedIv, 16) },
        { "empty record", false, Data(), Data(), Data() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The exception text is the same whatever went wrong; the cause is only told to the log
        // sink.
        EXPECT_EQ(ThrownText([&] {
                      if (c.isPrivate)
                          PrivateKey("key", c.der, c.key, c.iv);
                      else
                          PublicKey("key", c.der, c.key, c.iv);
                  }),
                  AsymmetricKey::LoadError);
        // Constructing the base class with a damaged record does not throw, and loadEncryptedKey()
        // reports the failure by returning nullptr. Turning that into an exception is left to the
        // derived classes.
        const AsymmetricKey base("key", c.isPrivate, c.der, c.key, c.iv);
        EXPECT_EQ(base.loadEncryptedKey(), nullptr);
    }
    // The tool's own records load, so the cases above fail for their damage alone.
    EXPECT_NO_THROW(PrivateKey("key", privateRecord.encryptedDer, privateRecord.maskedKey, privateRecord.maskedIv));
    EXPECT_NO_THROW(PublicKey("key", publicRecord.encryptedDer, publicRecord.maskedKey, publicRecord.maskedIv));
}

TEST(AsymmetricKeyTest, FingerprintIsTheModulusDigestForBothHalves)
{
    const ToolRecord privateRecord = RecordFromPem(PairPem(Pair), true);
    const ToolRecord publicRecord = RecordFromPem(PairPem(Pair), false);
    const PrivateKey privateKey("Corvane 2018 1128", privateRecord.encryptedDer, privateRecord.maskedKey,
                                privateRecord.maskedIv);
    const PublicKey publicKey("its public half", publicRecord.encryptedDer, publicRecord.maskedKey,
                              publicRecord.maskedIv);
    // size() counts bytes while toString() prints bits: 256 * 8 = 2048.
    EXPECT_EQ(privateKey.size(), 256);
    EXPECT_EQ(publicKey.size(), 256);
    const std::string fingerprint = privateKey.fingerprint();
    // A SHA-256 digest has 32 bytes, which base64 writes as 11 groups of 4 characters, the last
    // one padded.
    EXPECT_EQ(fingerprint.size(), 44u);
    EXPECT_EQ(fingerprint, ToolFingerprint(PairPem(Pair), 256));
    EXPECT_EQ(publicKey.fingerprint(), fingerprint);
    EXPECT_EQ(privateKey.toString(), "Private Key 'Corvane 2018 1128' of 2048 bits, type: 6/6/6, fp: " + fingerprint);
    EXPECT_EQ(publicKey.toString(), "Public Key 'its public half' of 2048 bits, type: 6/6/6, fp: " + fingerprint);

    // The record is intact here, yet size() stays 0 because nothing has loaded it.
    const AsymmetricKey neverLoaded("record", true, privateRecord.encryptedDer, privateRecord.maskedKey,
                                    privateRecord.maskedIv);
    EXPECT_EQ(neverLoaded.size(), 0);
    EXPECT_EQ(neverLoaded.toString(), AsymmetricKey::NotLoaded);
}

TEST(AsymmetricKeyTest, TheStartUpProgramsBuildKeysLoadAndCheckWithTheirHalves)
{
    using CorvaneCrypto::Digest;
    using CorvaneCrypto::Sign;
    const QByteArray message = "checked by the other half";
    // Each row states the digest and salt length twice, once for the library and once in the
    // tool's words, and both must agree or verification fails. SaltLengthDigest with SHA-256 is 32
    // bytes; the maximum for a 512-byte key with SHA-512 is 512 - 64 - 2 = 446.
    const struct {
        const char* file;
        std::shared_ptr<PrivateKey> key;
        const EVP_MD* md;
        int salt;
        const char* digest;
        const char* toolSalt;
        int bytes;
    } signers[] = {
        { "StartupReportSigningKey",
          std::make_shared<PrivateKey>("1128 private key", BuildSecrets::StartupReportSigningKey), Digest::sha256(),
          Sign::SaltLengthDigest, "sha256", "32", 256 },
        { "StartupIssueReportSigningKey",
          std::make_shared<PrivateKey>("TOV Startup private key", BuildSecrets::StartupIssueReportSigningKey),
          Digest::sha512(), Sign::SaltLengthMax, "sha512", "max", 512 },
    };
    for (const auto& s : signers) {
        SCOPED_TRACE(s.file);
        EXPECT_EQ(s.key->size(), s.bytes);
        Sign signer(s.key, s.md, Sign::PssPadding, s.salt);
        QString why;
        EXPECT_TRUE(
            ToolVerifiesPss(s.digest, s.toolSalt, PublicPem(s.file), message, signer.signData(FromQt(message)), &why))
            << why.toStdString();
    }

    const auto recipient
        = std::make_shared<PublicKey>("issue report public key", BuildSecrets::StartupIssueReportEncryptionKey);
    EXPECT_EQ(recipient->size(), 512);
    CorvaneCrypto::AsymmetricEncryption rsa(recipient, CorvaneCrypto::AsymmetricEncryption::OaepPadding);
    // OAEP mixes in random bytes, so the ciphertext differs from run to run and can only be
    // checked by deciphering it with the private half.
    EXPECT_EQ(ToolOaepDecrypt(PairPem("StartupIssueReportEncryptionKey"), rsa.encrypt(FromQt(message))), message);
    EXPECT_EQ(recipient->fingerprint(),
              ToolFingerprint(
                  PublicPem("StartupIssueReportEncryptionKey").replace(QStringLiteral("/public/"), QStringLiteral("/")),
                  512));
}

TEST(AsymmetricKeyTest, TheLogSinkHearsFailuresWithTheirOpenSslCause)
{
    const ToolRecord record = RecordFromPem(PairPem(Pair), true);
    Data wrongIv = record.maskedIv;
    // IV byte 0 alters only the first DER byte, 0x30 to 0x31. Decryption itself succeeds, so the
    // failure falls in d2i_PrivateKey_bio, the call that the first log line must name.
    wrongIv.bytes[0] ^= 0x01;
    RecordingSink sink;
    CorvaneCrypto::LogSink::install(&sink);
    EXPECT_ANY_THROW(PrivateKey("Corvane 2018 1128", record.encryptedDer, record.maskedKey, wrongIv));
    const PrivateKey good("good", record.encryptedDer, record.maskedKey, record.maskedIv);
    good.fingerprint();
    // The sink is a local object and ASSERT_EQ returns on failure, so the pointer is cleared
    // before the checks.
    CorvaneCrypto::LogSink::install(nullptr);

    ASSERT_EQ(sink.lines.size(), 3u);
    // Only the start is compared, since the rest of an OpenSSL error string varies between
    // versions.
    EXPECT_EQ(sink.lines[0].rfind("3 loadEncryptedKey() d2i_PrivateKey_bio returned nullptr [0] error:", 0), 0u)
        << sink.lines[0];
    EXPECT_EQ(sink.lines[1], "3 Error loading key Corvane 2018 1128");
    EXPECT_EQ(sink.lines[2], "6 key is: 256");
}

} // namespace
