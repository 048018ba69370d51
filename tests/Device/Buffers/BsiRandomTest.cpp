#include "Device/Buffers/BsiRandom.h"

#include "Device/Buffers/PatternReference.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <vector>

using Buffers::BsiRandom;

namespace {

using Seed = BsiRandom::Seed;

Seed MakeSeed(std::uint8_t start)
{
    Seed seed;
    for (std::size_t i = 0; i < seed.size(); ++i) {
        seed[i] = static_cast<std::uint8_t>(start + 17 * i);
    }
    return seed;
}

// The stream as first described: one digest, or one 16-byte cipher call, per block.
class ReferenceStream {
public:
    ReferenceStream(bool useSha, const Seed& seed)
        : m_useSha(useSha)
        , m_seed(seed)
        , m_cipher(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free)
    {
        if (m_useSha) {
            Digest(m_seed.data(), m_current.data());
        } else {
            const std::uint8_t zeros[16] = {};
            int written = 0;
            EVP_EncryptInit_ex(m_cipher.get(), EVP_aes_128_ofb(), nullptr, m_seed.data(), m_seed.data());
            EVP_EncryptUpdate(m_cipher.get(), m_current.data(), &written, zeros, 16);
        }
    }

    std::vector<std::uint8_t> Fill(std::size_t length)
    {
        const std::size_t block = m_useSha ? 20 : 16;
        std::vector<std::uint8_t> out(length);
        for (std::size_t offset = 0; offset < length; offset += block) {
            std::copy_n(m_current.begin(), std::min(block, length - offset), out.begin() + offset);
            if (m_useSha) {
                std::array<std::uint8_t, 20> scratch;
                for (std::size_t i = 0; i < 20; ++i) {
                    scratch[i] = m_seed[i] ^ m_current[i];
                }
                Digest(scratch.data(), m_current.data());
            } else {
                std::array<std::uint8_t, 16> next;
                int written = 0;
                EVP_EncryptUpdate(m_cipher.get(), next.data(), &written, m_current.data(), 16);
                std::copy(next.begin(), next.end(), m_current.begin());
            }
        }
        return out;
    }

private:
    static void Digest(const std::uint8_t* in, std::uint8_t* out)
    {
        unsigned int length = 0;
        EVP_Digest(in, 20, out, &length, EVP_sha1(), nullptr);
    }

    bool m_useSha;
    Seed m_seed;
    std::array<std::uint8_t, 20> m_current {};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> m_cipher;
};

std::vector<std::uint8_t> Fill(BsiRandom& buffer, std::size_t length)
{
    std::vector<std::uint8_t> out(length);
    EXPECT_TRUE(buffer.Fill(out.data(), static_cast<std::uint32_t>(length)));
    return out;
}

class BsiRandomModeTest : public testing::TestWithParam<bool> {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Modes, BsiRandomModeTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Sha1" : "Aes";
                         });

// The bulk generation writes exactly the block-by-block stream, for block
// lengths that end inside a chain block, span many cipher batches, or are tiny.
TEST_P(BsiRandomModeTest, StreamMatchesTheBlockByBlockForm)
{
    const Seed seed = MakeSeed(3);
    BsiRandom buffer(GetParam(), seed);
    EXPECT_EQ(buffer.GetKind(), IBuffer::KindBsiRandom);
    ReferenceStream reference(GetParam(), seed);
    const std::size_t lengths[] = { 512, 100, 4, 16 * 1024 + 4, 1, 524288, 20, 16, 4096 };
    for (std::size_t length : lengths) {
        EXPECT_EQ(Fill(buffer, length), reference.Fill(length)) << length;
    }
}

TEST_P(BsiRandomModeTest, ResetReproducesTheStream)
{
    BsiRandom buffer(GetParam());
    const std::vector<std::uint8_t> first = Fill(buffer, 512);
    const std::vector<std::uint8_t> second = Fill(buffer, 512);
    EXPECT_NE(first, second);
    ASSERT_TRUE(buffer.Reset());
    EXPECT_EQ(Fill(buffer, 512), first);
    EXPECT_EQ(Fill(buffer, 512), second);
}

TEST_P(BsiRandomModeTest, FreshBuffersHaveFreshSeeds)
{
    BsiRandom one(GetParam());
    BsiRandom two(GetParam());
    EXPECT_NE(Fill(one, 4096), Fill(two, 4096));
}

// Every Fill starts on a fresh chain block, so the stream depends on the block
// lengths: 512 bytes end inside a 20-byte block, but on a 16-byte boundary.
TEST(BsiRandomTest, StreamDependsOnBlockLengths)
{
    struct Case {
        bool useSha;
        std::size_t half;
        bool sameAsWhole;
    };
    const Case cases[] = {
        { true, 512, false },
        { false, 512, true },
        { false, 500, false },
        { true, 520, true },
    };
    for (const auto& c : cases) {
        BsiRandom buffer(c.useSha);
        std::vector<std::uint8_t> halves = Fill(buffer, c.half);
        const std::vector<std::uint8_t> second = Fill(buffer, c.half);
        halves.insert(halves.end(), second.begin(), second.end());
        ASSERT_TRUE(buffer.Reset());
        EXPECT_EQ(Fill(buffer, 2 * c.half) == halves, c.sameAsWhole) << c.useSha << " " << c.half;
    }
}

TEST_P(BsiRandomModeTest, VerifyAfterResetWithTheSameBlocks)
{
    BsiRandom buffer(GetParam());
    const std::vector<std::uint8_t> one = Fill(buffer, 2048);
    const std::vector<std::uint8_t> two = Fill(buffer, 2048);
    ASSERT_TRUE(buffer.Reset());
    std::int32_t count = -1;
    EXPECT_TRUE(buffer.Verify(one.data(), 2048, 512, &count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(buffer.Verify(two.data(), 2048, 512, &count));
    EXPECT_EQ(count, 0);
    // Without rewinding, the stream has moved on.
    EXPECT_FALSE(buffer.Verify(one.data(), 2048, 512, &count));
    EXPECT_EQ(count, 4);
}

TEST_P(BsiRandomModeTest, BadSectorsAreCountedExactly)
{
    BsiRandom buffer(GetParam());
    std::vector<std::uint8_t> data = Fill(buffer, 2048);
    data[0] ^= 0x01;
    data[2 * 512 + 511] ^= 0x80;
    data[2 * 512 + 3] ^= 0x80;
    ASSERT_TRUE(buffer.Reset());
    std::int32_t count = -1;
    EXPECT_FALSE(buffer.Verify(data.data(), 2048, 512, &count));
    EXPECT_EQ(count, 2);

    std::int32_t untouched = 3;
    EXPECT_FALSE(buffer.Verify(data.data(), 2048, 0, &untouched));
    EXPECT_EQ(untouched, 3);
}

// Verify makes the expected data in stretches; sectors that straddle two
// stretches are still judged as one, and the stream stays in step afterwards.
TEST_P(BsiRandomModeTest, LongBlocksAreVerifiedAcrossStretches)
{
    std::mt19937 random(9);
    const std::uint32_t sectorSizes[] = { 512, 3000, 4096, 520 };
    for (std::uint32_t sectorSize : sectorSizes) {
        const std::uint32_t length = sectorSize * 100;
        BsiRandom buffer(GetParam());
        std::vector<std::uint8_t> data = Fill(buffer, length);
        const std::vector<std::uint8_t> next = Fill(buffer, 1024);
        std::vector<std::uint32_t> bad;
        for (int i = 0; i < 12; ++i) {
            bad.push_back(random() % 100);
        }
        const auto hit = PatternReference::Damage(data, sectorSize, bad, random);
        ASSERT_TRUE(buffer.Reset());
        std::int32_t count = -1;
        EXPECT_FALSE(buffer.Verify(data.data(), length, sectorSize, &count));
        EXPECT_EQ(count, static_cast<std::int32_t>(hit.size())) << sectorSize;
        EXPECT_TRUE(buffer.Verify(next.data(), 1024, 512, &count)) << sectorSize;
    }
}
