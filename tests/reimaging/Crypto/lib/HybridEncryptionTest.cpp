#include "reimaging/Crypto/lib/HybridEncryption.h"

#include "reimaging/Crypto/lib/AsymmetricEncryption.h"
#include "reimaging/Crypto/lib/PrivateKey.h"
#include "reimaging/Crypto/lib/PublicKey.h"
#include "reimaging/Crypto/lib/SymmetricEncryption.h"

#include "CryptoTools.h"

#include <BuildSecrets.h>

#include <gtest/gtest.h>

#include <memory>

using namespace CryptoTools;
using CorvaneCrypto::AsymmetricEncryption;
using CorvaneCrypto::HybridEncryption;
using CorvaneCrypto::PrivateKey;
using CorvaneCrypto::PublicKey;
using CorvaneCrypto::SymmetricEncryption;

namespace {

const char* const Recipient = "StartupIssueReportEncryptionKey"; // 4096 bits
const char* const Small = "StartupReportSigningKey";             // 2048 bits

std::shared_ptr<PublicKey> RecipientKey()
{
    return std::make_shared<PublicKey>("issue report public key", BuildSecrets::StartupIssueReportEncryptionKey);
}

// The 2048-bit pair's public half, as the tool enciphers a record of it.
std::shared_ptr<PublicKey> SmallKey()
{
    const ToolRecord record = RecordFromPem(PairPem(Small), false);
    return std::make_shared<PublicKey>("small", record.encryptedDer, record.maskedKey, record.maskedIv);
}

HybridEncryption Sealer(std::shared_ptr<CorvaneCrypto::AsymmetricKey> key)
{
    return HybridEncryption(std::move(key), SymmetricEncryption::aes256Cbc(), AsymmetricEncryption::OaepPadding);
}

TEST(HybridEncryptionTest, BlockSizesFollowTheDataAndTheKey)
{
    HybridEncryption sealer = Sealer(RecipientKey());
    const struct {
        std::uint64_t data;
        std::uint64_t payload;
    } cases[] = { { 0, 16 }, { 1, 16 }, { 16, 32 }, { 1000, 1008 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        Data data(c.data);
        data.randomize();
        const auto block = sealer.encrypt(data);
        EXPECT_EQ(block.payload.size, c.payload);
        EXPECT_EQ(block.iv.size, 16u);
        EXPECT_EQ(block.encryptedKey.size, 512u);
        EXPECT_EQ(block.signature.size, 0u);
    }
}

TEST(HybridEncryptionTest, TheToolAloneOpensTheBlockAndEveryCallDiffers)
{
    HybridEncryption sealer = Sealer(RecipientKey());
    const QByteArray data(1000, 'z');
    const auto first = sealer.encrypt(FromQt(data));
    const auto second = sealer.encrypt(FromQt(data));
    EXPECT_NE(ToQt(first.payload), ToQt(second.payload));
    EXPECT_NE(ToQt(first.iv), ToQt(second.iv));
    EXPECT_NE(ToQt(first.encryptedKey), ToQt(second.encryptedKey));

    for (const auto* block : { &first, &second }) {
        const QByteArray key = ToolOaepDecrypt(PairPem(Recipient), block->encryptedKey);
        ASSERT_EQ(key.size(), 32);
        const ToolRun plain
            = Openssl({ "enc", "-d", "-aes-256-cbc", "-K", QString::fromLatin1(key.toHex()), "-iv", Hex(block->iv) },
                      ToQt(block->payload));
        ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
        EXPECT_EQ(plain.out, data);
    }
    EXPECT_NE(ToolOaepDecrypt(PairPem(Recipient), first.encryptedKey),
              ToolOaepDecrypt(PairPem(Recipient), second.encryptedKey));
}

TEST(HybridEncryptionTest, RsaInputIsBoundedByTheKeySizeLessFortyTwo)
{
    const struct {
        const char* what;
        std::shared_ptr<PublicKey> key;
        std::uint64_t largest;
    } keys[] = { { "4096 bits", RecipientKey(), 470 }, { "2048 bits", SmallKey(), 214 } };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        AsymmetricEncryption rsa(k.key, AsymmetricEncryption::OaepPadding);
        const std::uint64_t modulus = static_cast<std::uint64_t>(k.key->size());
        for (const std::uint64_t size : { std::uint64_t(0), std::uint64_t(1), k.largest })
            EXPECT_EQ(rsa.encrypt(Data(size)).size, modulus) << size;
        EXPECT_EQ(ThrownText([&] {
                      rsa.encrypt(Data(k.largest + 1));
                  }),
                  "AsymmetricEncryption::encrypt(Data *data) data too big for asymmetric encryption");
    }
}

TEST(HybridEncryptionTest, AKeyThatNeverLoadedFailsToInitialise)
{
    const ToolRecord record = RecordFromPem(PairPem(Small), false);
    Data damaged = record.encryptedDer;
    damaged.bytes[0] ^= 0x80;
    auto key = std::make_shared<CorvaneCrypto::AsymmetricKey>("never loaded", false, damaged, record.maskedKey,
                                                              record.maskedIv);
    EXPECT_EQ(ThrownText([&] {
                  Sealer(key).encrypt(FromText("data"));
              }),
              AsymmetricEncryption::EncryptInitError);
}

TEST(HybridEncryptionTest, PrivateHalfUnwrapsWhatTheToolWrapped)
{
    const ToolRecord record = RecordFromPem(PairPem(Small), true);
    auto key = std::make_shared<PrivateKey>("small private", record.encryptedDer, record.maskedKey, record.maskedIv);
    QTemporaryDir dir;
    const QByteArray sessionKey(32, '\x5a');
    const ToolRun wrapped
        = Openssl({ "pkeyutl", "-encrypt", "-pubin", "-inkey", PublicPem(Small), "-pkeyopt", "rsa_padding_mode:oaep",
                    "-in", WriteFile(dir, QStringLiteral("key"), sessionKey) });
    ASSERT_EQ(wrapped.exitCode, 0) << wrapped.err.toStdString();
    AsymmetricEncryption rsa(key, AsymmetricEncryption::OaepPadding);
    EXPECT_EQ(ToQt(rsa.decrypt(FromQt(wrapped.out))), sessionKey);
    QByteArray damaged = wrapped.out;
    damaged[10] = static_cast<char>(damaged[10] ^ 1);
    EXPECT_EQ(ThrownText([&] {
                  rsa.decrypt(FromQt(damaged));
              }),
              AsymmetricEncryption::DecryptError);
}

} // namespace
