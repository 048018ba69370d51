#include "reimaging/Crypto/lib/SymmetricEncryption.h"

#include "CryptoTools.h"

#include <gtest/gtest.h>

using namespace CryptoTools;
using CorvaneCrypto::SymmetricEncryption;

namespace {

Data Random(std::uint64_t size)
{
    Data data(size);
    data.randomize();
    return data;
}

SymmetricEncryption Aes(const Data& key)
{
    SymmetricEncryption aes(SymmetricEncryption::aes256Cbc());
    aes.setKey(key);
    return aes;
}

TEST(SymmetricEncryptionTest, CipherTextsEqualTheToolsByteForByte)
{
    const Data key = Random(32);
    const Data iv = Random(16);
    const struct {
        std::uint64_t plain;
        std::uint64_t cipher;
    } cases[] = { { 0, 16 }, { 1, 16 }, { 15, 16 }, { 16, 32 }, { 17, 32 }, { 1000, 1008 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        SymmetricEncryption aes = Aes(key);
        EXPECT_EQ(aes.ivLength(), 16);
        Data plain(c.plain);
        plain.randomize();
        const Data cipherText = aes.encrypt(plain, iv);
        EXPECT_EQ(cipherText.size, c.cipher);
        EXPECT_EQ(ToQt(aes.getIv()), ToQt(iv));
        const ToolRun run = Openssl({ "enc", "-aes-256-cbc", "-K", Hex(key), "-iv", Hex(iv) }, ToQt(plain));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(ToQt(cipherText), run.out);
        EXPECT_EQ(ToQt(aes.decrypt(cipherText, iv)), ToQt(plain));
    }
}

TEST(SymmetricEncryptionTest, AnIvOfAnyOtherLengthDrawsAFreshOneEveryCall)
{
    SymmetricEncryption aes = Aes(Random(32));
    const Data plain = FromText("the same plain text, twice");
    for (const std::uint64_t given : { 0u, 15u, 17u }) {
        SCOPED_TRACE(given);
        const Data first = aes.encrypt(plain, Data(given));
        const Data firstIv = aes.getIv();
        const Data second = aes.encrypt(plain, Data(given));
        const Data secondIv = aes.getIv();
        EXPECT_EQ(firstIv.size, 16u);
        EXPECT_NE(ToQt(firstIv), ToQt(secondIv));
        EXPECT_NE(ToQt(first), ToQt(second));
        EXPECT_EQ(ToQt(aes.decrypt(first, firstIv)), ToQt(plain));
        EXPECT_EQ(ToQt(aes.decrypt(second, secondIv)), ToQt(plain));
    }
}

TEST(SymmetricEncryptionTest, FailuresThrowTheirTexts)
{
    const Data key = Random(32);
    const Data iv = Random(16);
    SymmetricEncryption aes = Aes(key);
    const Data good = aes.encrypt(FromText("0123456789abcdef and more"), iv);
    const struct {
        const char* what;
        std::function<void()> call;
        const char* text;
    } cases[] = {
        { "no cipher text",
          [&] {
              aes.decrypt(Data(), iv);
          },
          SymmetricEncryption::DecryptFinalError },
        { "one byte",
          [&] {
              aes.decrypt(Data(good.bytes, 1), iv);
          },
          SymmetricEncryption::DecryptFinalError },
        { "15 bytes",
          [&] {
              aes.decrypt(Data(good.bytes, 15), iv);
          },
          SymmetricEncryption::DecryptFinalError },
        { "one block and a byte",
          [&] {
              aes.decrypt(Data(good.bytes, 17), iv);
          },
          SymmetricEncryption::DecryptFinalError },
        // The IV length is checked before OpenSSL reads the IV.
        { "empty IV",
          [&] {
              aes.decrypt(good, Data());
          },
          SymmetricEncryption::DecryptInitError },
        { "short IV",
          [&] {
              aes.decrypt(good, Data(iv.bytes, 15));
          },
          SymmetricEncryption::DecryptInitError },
        { "long IV",
          [&] {
              aes.decrypt(good, Data(key.bytes, 17));
          },
          SymmetricEncryption::DecryptInitError },
        // A key of the wrong length is never handed to OpenSSL.
        { "short key",
          [&] {
              Aes(Data(key.bytes, 31)).encrypt(good, iv);
          },
          SymmetricEncryption::EncryptInitError },
        { "no key",
          [&] {
              SymmetricEncryption(SymmetricEncryption::aes256Cbc()).decrypt(good, iv);
          },
          SymmetricEncryption::DecryptInitError },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThrownText(c.call), c.text) << c.what;
    // After the failures the object still works, and decrypt kept the IV it was given.
    EXPECT_EQ(ToQt(aes.decrypt(good, iv)), QByteArray("0123456789abcdef and more"));
    EXPECT_EQ(ToQt(aes.getIv()), ToQt(iv));
}

} // namespace
