#include "common/Crypto/Crypto.h"

#include "CryptoTestSupport.h"

#include "support/ToolRun.h"

#include <BuildSecrets.h>

#include <openssl/pem.h>

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

namespace C = Common::Crypto;
using namespace std::string_literals;
using C::Bytes;

namespace {

using CryptoTestSupport::Passphrase;

Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes ToBytes(const QByteArray& data)
{
    return Bytes(data.begin(), data.end());
}

QByteArray ToQt(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QString Hex(const Bytes& bytes)
{
    return QString::fromLatin1(ToQt(bytes).toHex());
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Runs the openssl command-line tool, the independent side of every interoperability check.
ToolRun Openssl(const QStringList& args, const QByteArray& input = {})
{
    return ToolRun::Of(QStringLiteral("openssl"), args, input);
}

void WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(data), data.size());
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

C::KeyPtr ReadPem(const QByteArray& pem, bool isPrivate)
{
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    EVP_PKEY* key = isPrivate ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr)
                              : PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return C::KeyPtr(key);
}

// The message of the std::exception that fn throws, or "" when it does not throw.
std::string ThrownText(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Two RSA key pairs made by the openssl tool once for the whole suite.
class CryptoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static QString Path(const QString& name) { return dir_->filePath(name); }
    // The key pair "a" or "b", made by the openssl tool on first use.
    static QString PemPath(const char* name)
    {
        const QString pem = Path(QLatin1String(name) + QStringLiteral(".pem"));
        if (!QFile::exists(pem)) {
            const ToolRun gen
                = Openssl({ "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", pem });
            EXPECT_EQ(gen.exitCode, 0) << gen.err.toStdString();
            const ToolRun pub = Openssl({ "pkey", "-in", pem, "-pubout", "-out", pem + QStringLiteral(".pub") });
            EXPECT_EQ(pub.exitCode, 0) << pub.err.toStdString();
        }
        return pem;
    }
    static QString PublicPemPath(const char* name) { return PemPath(name) + QStringLiteral(".pub"); }
    static C::KeyPtr Private(const char* name) { return ReadPem(ReadFile(PemPath(name)), true); }
    static C::KeyPtr Public(const char* name) { return ReadPem(ReadFile(PublicPemPath(name)), false); }

    // Verifies an RSA-PSS signature (salt as long as the digest) with the openssl tool.
    static ToolRun VerifyPss(const char* digest, const QString& publicPem, const Bytes& message,
                             const std::string& signature)
    {
        WriteFile(Path("message"), ToQt(message));
        WriteFile(Path("signature"), QByteArray::fromStdString(signature));
        return Openssl({ "dgst", QStringLiteral("-%1").arg(QLatin1String(digest)), "-sigopt", "rsa_padding_mode:pss",
                         "-sigopt", "rsa_pss_saltlen:digest", "-verify", publicPem, "-signature", Path("signature"),
                         Path("message") });
    }

    static std::unique_ptr<QTemporaryDir> dir_;
};

std::unique_ptr<QTemporaryDir> CryptoTest::dir_;

// ---- the encrypted option value -------------------------------------------------------

TEST_F(CryptoTest, BuildPassphraseIsSixtyFourPrintableCharacters)
{
    ASSERT_EQ(Passphrase.size(), 64u);
    for (char c : Passphrase)
        EXPECT_TRUE(c > ' ' && c <= '~') << int(c);
    EXPECT_EQ(BuildSecrets::AtaSecurityPassword.size(), 31u);
}

TEST_F(CryptoTest, EncryptedLengthIsIvPlusPaddedBlocks)
{
    const struct {
        std::size_t plain;
        std::size_t encrypted;
    } cases[] = { { 0, 32 }, { 1, 32 }, { 15, 32 }, { 16, 48 }, { 17, 48 }, { 31, 48 }, { 32, 64 }, { 100, 128 } };
    for (const auto& c : cases) {
        const std::string value(c.plain, 'v');
        const Bytes data = C::Encrypt(C::CipherAes256Cbc, Passphrase, ToBytes(value));
        EXPECT_EQ(data.size(), c.encrypted) << c.plain;
        EXPECT_EQ(C::Decrypt(C::CipherAes256Cbc, Passphrase, data), value) << c.plain;
    }
}

TEST_F(CryptoTest, EmptyValueGivesFortyFourCharacterBody)
{
    const std::string value = std::string(C::EncryptedValuePrefix) + C::EncryptText(C::CipherAes256Cbc, Passphrase, "");
    ASSERT_EQ(value.size(), 5u + 44u);
    EXPECT_EQ(value.substr(0, 5), "<enc>");
    EXPECT_EQ(C::DecryptText(C::CipherAes256Cbc, Passphrase, value.substr(5)), "");
}

TEST_F(CryptoTest, EncryptedValueRoundTripsAndDiffersEachTime)
{
    const std::string secret = "p@ss w\xc3\xb6rd\n\0with zero"s;
    const std::string first = C::EncryptText(C::CipherAes256Cbc, Passphrase, secret);
    const std::string second = C::EncryptText(C::CipherAes256Cbc, Passphrase, secret);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(C::DecryptText(C::CipherAes256Cbc, Passphrase, first), secret);
    EXPECT_EQ(C::DecryptText(C::CipherAes256Cbc, Passphrase, second), secret);
}

TEST_F(CryptoTest, DamagedBodiesThrowTheirTexts)
{
    const std::string good = C::EncryptText(C::CipherAes256Cbc, Passphrase, "secret");
    const Bytes goodBytes = C::Base64Decode(good);
    const struct {
        const char* what;
        std::string body;
        const char* text;
    } cases[] = {
        { "empty", "", "Invalid initialization vector" },
        { "not Base64", "not*base64!", "Invalid initialization vector" },
        { "IV only", C::Base64Encode(Bytes(16, 7)), "Invalid initialization vector" },
        { "cut inside a block", C::Base64Encode(Bytes(goodBytes.begin(), goodBytes.end() - 5)),
          "EVP_DecryptFinal_ex failed" },
        { "IV and no whole block", C::Base64Encode(Bytes(goodBytes.begin(), goodBytes.begin() + 20)),
          "EVP_DecryptFinal_ex failed" },
        { "broken over two lines", good.substr(0, 20) + "\n" + good.substr(20), "Invalid initialization vector" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThrownText([&] {
                      C::DecryptText(C::CipherAes256Cbc, Passphrase, c.body);
                  }),
                  c.text)
            << c.what;
    }
}

TEST_F(CryptoTest, OtherPassphraseDoesNotGiveTheValue)
{
    const std::string other(64, 'x');
    for (int i = 0; i < 8; ++i) {
        const std::string body = C::EncryptText(C::CipherAes256Cbc, Passphrase, "the secret value");
        // The padding check almost always fails; when it happens to pass, the bytes are garbage.
        try {
            EXPECT_NE(C::DecryptText(C::CipherAes256Cbc, other, body), "the secret value");
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "EVP_DecryptFinal_ex failed");
        }
    }
}

TEST_F(CryptoTest, UnknownCipherCodeIsRejectedFirst)
{
    EVP_PKEY* key = nullptr;
    const Bytes key32(32), iv16(16);
    const std::function<void()> calls[] = {
        [&] {
            C::Encrypt(1, Passphrase, {});
        },
        [&] {
            C::EncryptText(-1, Passphrase, "x");
        },
        [&] {
            C::Decrypt(1, Passphrase, {});
        },
        [&] {
            C::DecryptText(1, Passphrase, "garbage");
        },
        [&] {
            C::EncryptWithKey(1, {}, {}, "x");
        },
        [&] {
            C::DecryptWithKey(2, key32, iv16, {});
        },
        [&] {
            C::DecryptWithPrivateKey(1, key, {});
        },
        [&] {
            C::DecryptWithPrivateKeyText(1, key, "");
        },
        [&] {
            C::RandomBytes(1);
        },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i)
        EXPECT_EQ(ThrownText(calls[i]), "Unhandled cipher type!") << i;
}

TEST_F(CryptoTest, RoundTripsRunConcurrently)
{
    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &mismatches] {
            for (int i = 0; i < 100; ++i) {
                const std::string value = std::to_string(t) + ":" + std::to_string(i);
                if (C::DecryptText(0, Passphrase, C::EncryptText(0, Passphrase, value)) != value)
                    ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// ---- interoperability of the symmetric forms ---------------------------------------

TEST_F(CryptoTest, Sha256MatchesTheTool)
{
    for (const std::string& text : { std::string(), std::string("abc"), Passphrase, std::string(1000, '\xff') }) {
        const ToolRun run = Openssl({ "dgst", "-sha256", "-binary" }, QByteArray::fromStdString(text));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(C::Sha256(text), ToBytes(run.out));
        EXPECT_EQ(C::Sha256(ToBytes(text)), ToBytes(run.out));
    }
}

TEST_F(CryptoTest, ToolDecryptsEncryptUnderTheDigestKey)
{
    const std::string value = "value for the other side of the pipe";
    const Bytes data = C::Encrypt(C::CipherAes256Cbc, Passphrase, ToBytes(value));
    const Bytes iv(data.begin(), data.begin() + 16);
    const ToolRun run = Openssl({ "enc", "-d", "-aes-256-cbc", "-K", Hex(C::Sha256(Passphrase)), "-iv", Hex(iv) },
                                ToQt(Bytes(data.begin() + 16, data.end())));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), value);
}

TEST_F(CryptoTest, DecryptReadsWhatTheToolEncrypted)
{
    const std::string keyText = "report encryption key text";
    const Bytes iv = C::RandomBytes(C::CipherAes256Cbc);
    ASSERT_EQ(iv.size(), 16u);
    const QByteArray value = "a value the tool encrypted, longer than one block";
    const ToolRun run = Openssl({ "enc", "-aes-256-cbc", "-K", Hex(C::Sha256(keyText)), "-iv", Hex(iv) }, value);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const std::string body = C::Base64Encode(Concat({ iv, ToBytes(run.out) }));
    EXPECT_EQ(C::DecryptText(C::CipherAes256Cbc, keyText, body), value.toStdString());
}

TEST_F(CryptoTest, ExplicitKeyFormsMatchTheTool)
{
    const Bytes key = C::Sha256(std::string("session"));
    const Bytes iv = C::RandomBytes(C::CipherAes256Cbc);
    const std::string plain(1000, 'q');
    const Bytes encrypted = C::EncryptWithKey(C::CipherAes256Cbc, key, iv, plain);
    EXPECT_EQ(encrypted.size(), 1008u);
    const ToolRun run
        = Openssl({ "enc", "-aes-256-cbc", "-K", Hex(key), "-iv", Hex(iv) }, QByteArray::fromStdString(plain));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(encrypted, ToBytes(run.out));
    EXPECT_EQ(C::DecryptWithKey(C::CipherAes256Cbc, key, iv, encrypted), ToBytes(plain));
}

TEST_F(CryptoTest, ExplicitKeyFormsRejectWrongLengthsAndFailedSteps)
{
    const Bytes key(32, 1), iv(16, 2);
    const Bytes good = C::EncryptWithKey(C::CipherAes256Cbc, key, iv, "0123456789");
    const struct {
        const char* what;
        std::function<void()> call;
        const char* text;
    } cases[] = {
        { "short key",
          [&] {
              C::EncryptWithKey(0, Bytes(31), iv, "x");
          },
          "Invalid key length" },
        { "long key",
          [&] {
              C::DecryptWithKey(0, Bytes(33), iv, good);
          },
          "Invalid key length" },
        { "empty key",
          [&] {
              C::DecryptWithKey(0, {}, iv, good);
          },
          "Invalid key length" },
        { "short IV",
          [&] {
              C::EncryptWithKey(0, key, Bytes(15), "x");
          },
          "Invalid initialization vector" },
        { "long IV",
          [&] {
              C::DecryptWithKey(0, key, Bytes(17), good);
          },
          "Invalid initialization vector" },
        { "no cipher text",
          [&] {
              C::DecryptWithKey(0, key, iv, {});
          },
          "EVP_DecryptFinal_ex failed" },
        { "partial block",
          [&] {
              C::DecryptWithKey(0, key, iv, Bytes(good.begin(), good.end() - 1));
          },
          "EVP_DecryptFinal_ex failed" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThrownText(c.call), c.text) << c.what;
}

// ---- Base64 ---------------------------------------------------------------------------

TEST_F(CryptoTest, Base64IsOneLineAndMatchesTheTool)
{
    Bytes data(100);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const std::string text = C::Base64Encode(data);
    EXPECT_EQ(text.size(), 136u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const ToolRun run = Openssl({ "base64", "-A" }, ToQt(data));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(text, run.out.toStdString());
    EXPECT_EQ(C::Base64Decode(text), data);

    const Bytes large(100000, 0xa5);
    const std::string largeText = C::Base64Encode(large);
    EXPECT_EQ(largeText.find('\n'), std::string::npos);
    EXPECT_EQ(C::Base64Decode(largeText), large);
    EXPECT_EQ(C::Base64Encode(std::string("abc")), "YWJj");
}

TEST_F(CryptoTest, Base64DecodeOfPaddingAndInvalidTexts)
{
    const struct {
        const char* text;
        const char* bytes; // nullptr: empty result
    } cases[] = {
        { "", nullptr },        { "YQ==", "a" },           { "YWI=", "ab" },        { "YWJj", "abc" },
        { "YWJjZA==", "abcd" }, { "YWJ", nullptr },        { "YQ=", nullptr },      { "Y===", nullptr },
        { "====", nullptr },    { "YW=j", nullptr },       { "YW*j", nullptr },     { "YWJj\n", nullptr },
        { " YWJj", nullptr },   { "YWJj\nZA==", nullptr }, { "YWJj-_==", nullptr },
    };
    for (const auto& c : cases) {
        const Bytes expected = c.bytes ? ToBytes(std::string(c.bytes)) : Bytes();
        EXPECT_EQ(C::Base64Decode(c.text), expected) << c.text;
    }
}

// ---- signatures -----------------------------------------------------------------------

TEST_F(CryptoTest, SignatureVerifiesWithTheToolAsPss)
{
    const C::KeyPtr key = Private("a");
    ASSERT_TRUE(key);
    const Bytes data = ToBytes(std::string("<report>signed text</report>"));
    const std::string sha256 = C::Sign(C::DigestSha256, key.get(), data, {}, {});
    ASSERT_EQ(sha256.size(), 256u);
    ToolRun run = VerifyPss("sha256", PublicPemPath("a"), data, sha256);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_NE(C::Sign(C::DigestSha256, key.get(), data, {}, {}), sha256); // random salt

    // The signed message of a sealed block is cipher text, IV, wrapped key.
    const Bytes cipherText(48, 0xc1), wrappedKey(256, 0x4b), iv(16, 0x17);
    const std::string sha512 = C::Sign(C::DigestSha512, key.get(), cipherText, wrappedKey, iv);
    run = VerifyPss("sha512", PublicPemPath("a"), Concat({ cipherText, iv, wrappedKey }), sha512);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    run = VerifyPss("sha512", PublicPemPath("a"), Concat({ cipherText, wrappedKey, iv }), sha512);
    EXPECT_NE(run.exitCode, 0);
    run = VerifyPss("sha512", PublicPemPath("b"), Concat({ cipherText, iv, wrappedKey }), sha512);
    EXPECT_NE(run.exitCode, 0);
}

TEST_F(CryptoTest, SignWithoutKeyOrWithBadDigest)
{
    const C::KeyPtr key = Private("a");
    EXPECT_EQ(C::Sign(2, nullptr, { 1, 2, 3 }, {}, {}), "");
    EXPECT_EQ(ThrownText([&] {
                  C::Sign(2, key.get(), { 1, 2, 3 }, {}, {});
              }),
              "Unhandled digest type!");
    // A public key cannot sign: empty, no exception.
    const C::KeyPtr pub = Public("a");
    EXPECT_EQ(C::Sign(C::DigestSha256, pub.get(), { 1, 2, 3 }, {}, {}), "");
}

// ---- session keys and the hybrid block --------------------------------------------------

TEST_F(CryptoTest, ToolUnwrapsTheOaepSessionKey)
{
    const C::KeyPtr pub = Public("a");
    const Bytes sessionKey = C::Sha256(std::string("a session key"));
    const Bytes wrapped = C::EncryptWithPublicKey(pub.get(), C::PaddingRsaOaep, sessionKey);
    ASSERT_EQ(wrapped.size(), 256u);
    EXPECT_NE(C::EncryptWithPublicKey(pub.get(), C::PaddingRsaOaep, sessionKey), wrapped);
    WriteFile(Path("wrapped"), ToQt(wrapped));
    const ToolRun run = Openssl(
        { "pkeyutl", "-decrypt", "-inkey", PemPath("a"), "-pkeyopt", "rsa_padding_mode:oaep", "-in", Path("wrapped") });
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(ToBytes(run.out), sessionKey);
}

TEST_F(CryptoTest, EncryptWithPublicKeyThrowsInsteadOfAZeroBuffer)
{
    const C::KeyPtr pub = Public("a");
    EXPECT_EQ(ThrownText([] {
                  C::EncryptWithPublicKey(nullptr, C::PaddingRsaOaep, Bytes(32));
              }),
              "EVP_PKEY_CTX_new failed");
    // Too long for OAEP with a 2048-bit modulus.
    EXPECT_EQ(ThrownText([&] {
                  C::EncryptWithPublicKey(pub.get(), C::PaddingRsaOaep, Bytes(300));
              }),
              "EVP_PKEY_encrypt failed");
}

// A hybrid block made entirely by the tool: C, IV, then the OAEP-wrapped session key.
Bytes ToolHybridBlock(const QString& dir, const QString& publicPem, const QByteArray& payload)
{
    const Bytes sessionKey = C::Sha256(std::string("session key of the block"));
    const Bytes iv = C::RandomBytes(C::CipherAes256Cbc);
    const ToolRun enc = Openssl({ "enc", "-aes-256-cbc", "-K", Hex(sessionKey), "-iv", Hex(iv) }, payload);
    EXPECT_EQ(enc.exitCode, 0) << enc.err.toStdString();
    WriteFile(dir + "/session", ToQt(sessionKey));
    const ToolRun wrap = Openssl({ "pkeyutl", "-encrypt", "-pubin", "-inkey", publicPem, "-pkeyopt",
                                   "rsa_padding_mode:oaep", "-in", dir + "/session" });
    EXPECT_EQ(wrap.exitCode, 0) << wrap.err.toStdString();
    return Concat({ ToBytes(enc.out), iv, ToBytes(wrap.out) });
}

TEST_F(CryptoTest, HybridBlockFromTheToolDecrypts)
{
    const C::KeyPtr key = Private("a");
    const QByteArray payload = "secure workflow value";
    const Bytes block = ToolHybridBlock(dir_->path(), PublicPemPath("a"), payload);
    ASSERT_EQ(block.size(), 32u + 16u + 256u);
    EXPECT_EQ(C::DecryptWithPrivateKey(C::CipherAes256Cbc, key.get(), block), payload.toStdString());
    EXPECT_EQ(C::DecryptWithPrivateKeyText(C::CipherAes256Cbc, key.get(), C::Base64Encode(block)),
              payload.toStdString());

    // An empty payload still has its padding block.
    const Bytes empty = ToolHybridBlock(dir_->path(), PublicPemPath("a"), {});
    EXPECT_EQ(C::DecryptWithPrivateKey(C::CipherAes256Cbc, key.get(), empty), "");
}

TEST_F(CryptoTest, HybridBlockFailures)
{
    const C::KeyPtr key = Private("a");
    const Bytes forOther = ToolHybridBlock(dir_->path(), PublicPemPath("b"), "payload");
    const Bytes good = ToolHybridBlock(dir_->path(), PublicPemPath("a"), "payload");
    Bytes damagedIv = good;
    damagedIv[damagedIv.size() - 256 - 16] ^= 0x01;

    EXPECT_EQ(ThrownText([&] {
                  C::DecryptWithPrivateKey(0, key.get(), forOther);
              }),
              "EVP_PKEY_decrypt failed");
    EXPECT_EQ(ThrownText([&] {
                  C::DecryptWithPrivateKey(0, key.get(), Bytes(good.end() - 16 - 256, good.end()));
              }),
              "EVP_DecryptFinal_ex failed"); // IV and wrapped key, no cipher text
    EXPECT_EQ(ThrownText([&] {
                  C::DecryptWithPrivateKey(0, nullptr, good);
              }),
              "EVP_PKEY_CTX_new failed");
    EXPECT_EQ(ThrownText([&] {
                  C::DecryptWithPrivateKeyText(0, key.get(), "not base64");
              }),
              "Encrypted block too short");
    EXPECT_THROW(C::DecryptWithPrivateKey(0, key.get(), Bytes(16 + 255)), std::length_error);
    // A changed IV only changes the first block of the payload.
    EXPECT_NE(C::DecryptWithPrivateKey(0, key.get(), damagedIv), "payload");
}

TEST_F(CryptoTest, SealedBlockOfTheReportingPiecesOpens)
{
    const C::KeyPtr pub = Public("a");
    const C::KeyPtr priv = Private("a");
    const Bytes sessionKey = C::Sha256(C::Base64Encode(C::RandomBytes(0)));
    const Bytes iv = C::RandomBytes(C::CipherAes256Cbc);
    const std::string bundle(5000, 'z');
    const Bytes wrapped = C::EncryptWithPublicKey(pub.get(), C::PaddingRsaOaep, sessionKey);
    const Bytes cipherText = C::EncryptWithKey(C::CipherAes256Cbc, sessionKey, iv, bundle);
    EXPECT_EQ(C::DecryptWithPrivateKey(C::CipherAes256Cbc, priv.get(), Concat({ cipherText, iv, wrapped })), bundle);
}

// ---- embedded keys --------------------------------------------------------------------

struct Enciphered {
    Bytes blob;
    C::KeyMask keyMask;
    C::IvMask ivMask;
};

// Enciphers a DER file with the tool under a random key and IV, kept only as masks.
Enciphered EncipherWithTool(const QString& derPath)
{
    Enciphered out;
    const Bytes r1 = Concat({ C::RandomBytes(0), C::RandomBytes(0), C::RandomBytes(0), C::RandomBytes(0) });
    const Bytes r2 = Concat({ C::RandomBytes(0), C::RandomBytes(0) });
    std::copy(r1.begin(), r1.end(), out.keyMask.begin());
    std::copy(r2.begin(), r2.end(), out.ivMask.begin());
    Bytes key(32), iv(16);
    for (std::size_t i = 0; i < 32; ++i)
        key[i] = out.keyMask[i] ^ out.keyMask[i + 32];
    for (std::size_t i = 0; i < 16; ++i)
        iv[i] = out.ivMask[i] ^ out.ivMask[i + 16];
    const ToolRun run = Openssl({ "enc", "-aes-256-cbc", "-K", Hex(key), "-iv", Hex(iv), "-in", derPath });
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    out.blob = ToBytes(run.out);
    return out;
}

C::KeyPtr Load(const Enciphered& e, bool isPrivate)
{
    return C::KeyPtr(C::LoadEmbeddedKey(e.blob.data(), e.blob.size(), e.keyMask, e.ivMask, isPrivate));
}

TEST_F(CryptoTest, EmbeddedKeysLoadAndWork)
{
    ASSERT_EQ(Openssl({ "pkey", "-in", PemPath("a"), "-outform", "DER", "-out", Path("a.der") }).exitCode, 0);
    ASSERT_EQ(Openssl({ "rsa", "-in", PemPath("a"), "-RSAPublicKey_out", "-outform", "DER", "-out", Path("a.pub.der") })
                  .exitCode,
              0);
    const Enciphered priv = EncipherWithTool(Path("a.der"));
    const Enciphered pub = EncipherWithTool(Path("a.pub.der"));

    const C::KeyPtr privateKey = Load(priv, true);
    ASSERT_TRUE(privateKey);
    const Bytes data = ToBytes(std::string("signed by an embedded key"));
    const ToolRun verify = VerifyPss("sha256", PublicPemPath("a"), data, C::Sign(0, privateKey.get(), data, {}, {}));
    EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();

    const C::KeyPtr publicKey = Load(pub, false);
    ASSERT_TRUE(publicKey);
    EXPECT_EQ(EVP_PKEY_eq(publicKey.get(), Public("a").get()), 1);
}

TEST_F(CryptoTest, EmbeddedKeyFailuresGiveNull)
{
    ASSERT_EQ(Openssl({ "pkey", "-in", PemPath("b"), "-outform", "DER", "-out", Path("b.der") }).exitCode, 0);
    ASSERT_EQ(Openssl({ "rsa", "-in", PemPath("b"), "-RSAPublicKey_out", "-outform", "DER", "-out", Path("b.pub.der") })
                  .exitCode,
              0);
    const Enciphered priv = EncipherWithTool(Path("b.der"));
    const Enciphered pub = EncipherWithTool(Path("b.pub.der"));
    Enciphered wrongKey = priv;
    wrongKey.keyMask[3] ^= 0x40;
    Enciphered wrongPublicIv = pub;
    wrongPublicIv.ivMask[20] ^= 0x01; // changes only the first block: the DER header
    Enciphered cut = pub;
    cut.blob.resize(cut.blob.size() - 16);
    Enciphered cutPrivate = priv;
    cutPrivate.blob.resize(cutPrivate.blob.size() / 2);

    const struct {
        const char* what;
        const Enciphered* key;
        bool isPrivate;
    } cases[] = {
        { "wrong key mask", &wrongKey, true },
        { "wrong IV mask", &wrongPublicIv, false },
        { "cut public blob", &cut, false },
        { "cut private blob", &cutPrivate, true },
        { "private blob read as public", &priv, false },
        { "public blob read as private", &pub, true },
    };
    for (const auto& c : cases)
        EXPECT_FALSE(Load(*c.key, c.isPrivate)) << c.what;
    EXPECT_EQ(C::LoadEmbeddedKey(nullptr, 0, priv.keyMask, priv.ivMask, true), nullptr);
    EXPECT_EQ(C::LoadEmbeddedKey(priv.blob.data(), 0, priv.keyMask, priv.ivMask, true), nullptr);
}

// The key pairs of this build: each carried half loads, and its partner is the public
// PEM the build wrote next to the secrets.
template <std::size_t N>
C::KeyPtr LoadBuildKey(const BuildSecrets::EmbeddedKey<N>& key, bool isPrivate)
{
    return C::KeyPtr(C::LoadEmbeddedKey(key.blob.data(), key.blob.size(), key.keyMask, key.ivMask, isPrivate));
}

TEST_F(CryptoTest, BuildKeysMatchTheirPublicHalves)
{
    const QString publicDir = QStringLiteral(QM_BINARY_DIR "/secrets/public/");
    const struct {
        const char* name;
        C::KeyPtr key;
        bool isPrivate;
    } cases[] = {
        { "ReportSigningKey", LoadBuildKey(BuildSecrets::ReportSigningKey, true), true },
        { "IssueReportEncryptionKey", LoadBuildKey(BuildSecrets::IssueReportEncryptionKey, false), false },
        { "IssueReportSigningKey", LoadBuildKey(BuildSecrets::IssueReportSigningKey, true), true },
        { "WorkflowKey", LoadBuildKey(BuildSecrets::WorkflowKey, true), true },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.key) << c.name;
        const QString pem = publicDir + QLatin1String(c.name) + QStringLiteral(".pem");
        const C::KeyPtr partner = ReadPem(ReadFile(pem), false);
        ASSERT_TRUE(partner) << c.name;
        EXPECT_EQ(EVP_PKEY_eq(c.key.get(), partner.get()), 1) << c.name;
        if (c.isPrivate) {
            const Bytes data = ToBytes(std::string(c.name));
            const ToolRun run = VerifyPss("sha512", pem, data, C::Sign(C::DigestSha512, c.key.get(), data, {}, {}));
            EXPECT_EQ(run.exitCode, 0) << c.name << run.err.toStdString();
        }
    }
}

} // namespace
