#include "reimaging/Crypto/lib/Sign.h"

#include "reimaging/Crypto/lib/Digest.h"
#include "reimaging/Crypto/lib/PrivateKey.h"

#include "CryptoTools.h"

#include <BuildSecrets.h>

#include <gtest/gtest.h>

#include <memory>

using namespace CryptoTools;
using CorvaneCrypto::Digest;
using CorvaneCrypto::IssueReportBinaryBlock;
using CorvaneCrypto::PrivateKey;
using CorvaneCrypto::Sign;

namespace {

const char* const Key2048 = "StartupReportSigningKey";
const char* const Key4096 = "StartupIssueReportSigningKey";

TEST(SignTest, SignDataIsARawPssSignatureTheToolVerifies)
{
    auto key = std::make_shared<PrivateKey>("Corvane 2018 1128", BuildSecrets::StartupReportSigningKey);
    Sign signer(key, Digest::sha256(), Sign::PssPadding, Sign::SaltLengthDigest);
    const QByteArray message = "<report>signed text</report>";
    const Data first = signer.signData(FromQt(message));
    const Data second = signer.signData(FromQt(message));
    EXPECT_EQ(first.size, 256u);
    QString why;
    EXPECT_TRUE(ToolVerifiesPss("sha256", "32", PublicPem(Key2048), message, first, &why)) << why.toStdString();
    EXPECT_TRUE(ToolVerifiesPss("sha256", "32", PublicPem(Key2048), message, second, &why)) << why.toStdString();
    EXPECT_NE(ToQt(first), ToQt(second)); // a random salt each time
    EXPECT_FALSE(ToolVerifiesPss("sha256", "32", PublicPem(Key2048), message + " ", first));
    EXPECT_FALSE(ToolVerifiesPss("sha256", "32", PublicPem(Key4096), message, first));
}

TEST(SignTest, BlockSignatureCoversPayloadIvThenEncryptedKey)
{
    auto key = std::make_shared<PrivateKey>("TOV Startup private key", BuildSecrets::StartupIssueReportSigningKey);
    Sign signer(key, Digest::sha512(), Sign::PssPadding, Sign::SaltLengthMax);
    const QByteArray payload(48, '\xc1'), iv(16, '\x17'), encryptedKey(512, '\x4b');

    IssueReportBinaryBlock block;
    block.payload = FromQt(payload);
    block.iv = FromQt(iv);
    block.encryptedKey = FromQt(encryptedKey);
    ASSERT_TRUE(signer.sign(block));
    EXPECT_EQ(block.signature.size, 512u);
    QString why;
    EXPECT_TRUE(
        ToolVerifiesPss("sha512", "max", PublicPem(Key4096), payload + iv + encryptedKey, block.signature, &why))
        << why.toStdString();
    // The field order is not the signed order.
    EXPECT_FALSE(ToolVerifiesPss("sha512", "max", PublicPem(Key4096), payload + encryptedKey + iv, block.signature));

    // Swapping the contents of iv and encryptedKey breaks the signature.
    IssueReportBinaryBlock swapped;
    swapped.payload = FromQt(payload);
    swapped.iv = FromQt(encryptedKey);
    swapped.encryptedKey = FromQt(iv);
    ASSERT_TRUE(signer.sign(swapped));
    EXPECT_FALSE(ToolVerifiesPss("sha512", "max", PublicPem(Key4096), payload + iv + encryptedKey, swapped.signature));

    // Empty parts sign the payload alone; the same signer signs once more.
    IssueReportBinaryBlock payloadOnly;
    payloadOnly.payload = FromQt(payload);
    ASSERT_TRUE(signer.sign(payloadOnly));
    EXPECT_TRUE(ToolVerifiesPss("sha512", "max", PublicPem(Key4096), payload, payloadOnly.signature, &why))
        << why.toStdString();
}

TEST(SignTest, AKeyThatDoesNotDecipherFailsEverySignatureAndKeepsNoneOfIt)
{
    // A record whose masks do not fit: a base key that was never loaded.
    const ToolRecord record = RecordFromPem(PairPem(Key2048), true);
    Data wrongKey = record.maskedKey;
    wrongKey.bytes[0] ^= 0x01;
    auto key = std::make_shared<CorvaneCrypto::AsymmetricKey>("broken", true, record.encryptedDer, wrongKey,
                                                              record.maskedIv);
    Sign signer(key, Digest::sha256(), Sign::PssPadding, Sign::SaltLengthDigest);
    IssueReportBinaryBlock block;
    block.payload = FromText("data");
    block.signature = FromText("an old signature");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ThrownText([&] {
                      signer.sign(block);
                  }),
                  Sign::SignError);
        EXPECT_EQ(block.signature.size, 0u);
    }
}

} // namespace
