#include "Device/Buffers/BsiRandom.h"
#include "Device/Buffers/MersenneTwister.h"
#include "Device/Buffers/RepeatingByte.h"
#include "Device/Buffers/RepeatingBytes.h"
#include "Device/Buffers/SectorCompare.h"
#include "Device/Buffers/VerifiableRandom.h"
#include "Device/Buffers/WideForms.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The bytes each pattern writes from a fixed seed, pinned: any faster form of a
// generator must write exactly these, whatever the block lengths it is asked for, and so
// must the plain loops kept for processors without the vector forms. The
// values were taken from independent forms of each stream (the language's own Mersenne
// Twister given the same initial state, the SHA-1 of a hashing library, the AES-OFB
// keystream of the openssl command), not from this code.

namespace {

std::string Hex(const std::uint8_t* data, std::size_t length)
{
    std::string text;
    char digit[3];
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(digit, sizeof digit, "%02x", data[i]);
        text += digit;
    }
    return text;
}

class StreamDigest {
public:
    StreamDigest()
        : m_context(EVP_MD_CTX_new())
    {
        EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr);
    }
    ~StreamDigest() { EVP_MD_CTX_free(m_context); }
    StreamDigest(const StreamDigest&) = delete;
    StreamDigest& operator=(const StreamDigest&) = delete;

    void Add(const std::uint8_t* data, std::size_t length) { EVP_DigestUpdate(m_context, data, length); }
    std::string Hex()
    {
        std::uint8_t digest[32];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context, digest, &length);
        return ::Hex(digest, length);
    }

private:
    EVP_MD_CTX* m_context;
};

// Lengths that cross the generators' state and block boundaries at odd places, end on
// partial draws and blocks, and reach the size of a whole transfer.
const std::uint32_t kBlockLengths[] = { 12, 8, 4, 4096, 20, 4100, 524288, 65540, 4194304, 36, 1000 };

struct Stream {
    std::string head;
    std::string digest;
};

Stream FillStream(IBuffer& buffer)
{
    StreamDigest digest;
    Stream stream;
    // Each block in turn on a 64-byte boundary, as the pass's blocks are, and 8 bytes past
    // one: the vector forms store aligned blocks another way, and the stream is the same.
    std::size_t nth = 0;
    for (std::uint32_t length : kBlockLengths) {
        std::vector<std::uint8_t> room(length + 128, 0xEE);
        const auto base = reinterpret_cast<std::uintptr_t>(room.data());
        std::uint8_t* const block = room.data() + (64 - base % 64) + (nth++ % 2 == 0 ? 0 : 8);
        EXPECT_TRUE(buffer.Fill(block, length)) << length;
        if (stream.head.empty()) {
            stream.head = Hex(block, length);
        }
        digest.Add(block, length);
    }
    stream.digest = digest.Hex();
    return stream;
}

const Buffers::BsiRandom::Seed kSeed { 0x3c, 0x11, 0x8e, 0x52, 0x07, 0xd9, 0x6a, 0xf4, 0x21, 0xb0,
                                       0x95, 0x4e, 0x7d, 0x02, 0xc3, 0x68, 0x1f, 0xa7, 0x5b, 0xe6 };

std::vector<std::uint8_t> SectorPattern()
{
    std::vector<std::uint8_t> sector(512);
    for (std::size_t i = 0; i < sector.size(); ++i) {
        sector[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return sector;
}

struct KnownStream {
    const char* name;
    std::function<std::unique_ptr<IBuffer>()> make;
    // The first block (12 bytes) and the SHA-256 of the whole stream.
    const char* head;
    const char* digest;
};

const std::vector<KnownStream>& KnownStreams()
{
    static const std::vector<KnownStream> streams {
        { "verifiable random, seed 1",
          [] {
              return std::make_unique<Buffers::VerifiableRandom>(1);
          },
          "25f4da0bc16a3e95eb80147f", "b6d7bd1fbbf28aecd61bd93e109c7d4d7c734022f8e59abfc2358c14a4c1078d" },
        { "verifiable random, seed 0xC0FFEE",
          [] {
              return std::make_unique<Buffers::VerifiableRandom>(0xC0FFEE);
          },
          "74168be9aa92556dd95c26a3", "d2dadf6205d937dc47fe907e3c2963a6a0f11c9077855f0244b49437b1457588" },
        { "BSI AES",
          [] {
              return std::make_unique<Buffers::BsiRandom>(false, kSeed);
          },
          "ddec2da169ec44daba0469fa", "cc4ea9d8496d711939b4ffdf5a504a886df41fea740324318ea2b4d58bf675dc" },
        { "BSI SHA-1",
          [] {
              return std::make_unique<Buffers::BsiRandom>(true, kSeed);
          },
          "c5d74060707ea9ec93f41b8a", "a0578ac6d1c217439801d7486e2c5f03a07031139fa970b863df420bffc513e6" },
        { "byte 0xA5",
          [] {
              return std::make_unique<Buffers::RepeatingByte>(0xA5);
          },
          "a5a5a5a5a5a5a5a5a5a5a5a5", "ccbb43b39052fba88f000bc9b1bd8f35ec114c431952a2afa752090c6ce47312" },
        { "bytes 92 49 24",
          [] {
              static const std::uint8_t three[] = { 0x92, 0x49, 0x24 };
              return std::make_unique<Buffers::RepeatingBytes>(three, 3);
          },
          "924924924924924924924924", "40a351e0856c52b6ecf9e4854dec617ce28969ed0412659ea247253c7b7bdd60" },
        { "512-byte pattern",
          [] {
              const std::vector<std::uint8_t> sector = SectorPattern();
              return std::make_unique<Buffers::RepeatingBytes>(sector.data(),
                                                               static_cast<std::uint32_t>(sector.size()));
          },
          "030a11181f262d343b424950", "831664bf37104f8342361fddbf01c922d6efc1de65a55cb805f22d63eb773625" },
    };
    return streams;
}

using Width = Buffers::WideForms::Width;

// Each test runs with each form: the 512-bit and 256-bit vector forms and the plain loops.
class PatternKnownBytesTest : public testing::TestWithParam<Width> {
protected:
    void SetUp() override
    {
        if (Buffers::WideForms::Supported() < GetParam()) {
            GTEST_SKIP() << "this processor has no " << static_cast<int>(GetParam())
                         << "-bit vector forms; the narrower forms are tested";
        }
        Buffers::WideForms::Limit(GetParam());
    }
    void TearDown() override { Buffers::WideForms::Limit(Width::Bits512); }
};

INSTANTIATE_TEST_SUITE_P(Forms, PatternKnownBytesTest, testing::Values(Width::Bits512, Width::Bits256, Width::Plain),
                         [](const testing::TestParamInfo<Width>& info) {
                             switch (info.param) {
                             case Width::Bits512:
                                 return "Bits512";
                             case Width::Bits256:
                                 return "Bits256";
                             case Width::Plain:
                                 break;
                             }
                             return "Plain";
                         });

} // namespace

TEST_P(PatternKnownBytesTest, EveryPatternWritesItsPinnedStream)
{
    for (const KnownStream& known : KnownStreams()) {
        auto buffer = known.make();
        const Stream stream = FillStream(*buffer);
        EXPECT_EQ(stream.head, known.head) << known.name;
        EXPECT_EQ(stream.digest, known.digest) << known.name;
    }
}

// The standard's check value (the 10000th output for the default seed 5489) and the
// digest of runs of every length class, taken one by one and in runs.
TEST_P(PatternKnownBytesTest, MersenneTwisterSequenceIsPinned)
{
    Buffers::MersenneTwister generator(5489);
    std::vector<std::uint32_t> first(9999);
    generator.Generate(first.data(), first.size());
    EXPECT_EQ(generator.Next(), 4123659995u);

    Buffers::MersenneTwister runs(0x9E3779B9u);
    StreamDigest digest;
    for (std::size_t run : { 1, 623, 624, 625, 7, 1500, 2, 100000 }) {
        std::vector<std::uint32_t> values(run);
        if (run == 1) {
            values[0] = runs.Next();
        } else {
            runs.Generate(values.data(), run);
        }
        for (std::uint32_t value : values) {
            const std::uint8_t bytes[4]
                = { static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24) };
            digest.Add(bytes, 4);
        }
    }
    EXPECT_EQ(digest.Hex(), "c673858ee2a6632da6b7f6521c45a56e93bdc4ba38874807aef5bbb29bbe8e65");
}

// The group check over lengths that end inside and after whole vector blocks, from
// several offsets of a 64-byte line: the pattern passes, and one flipped bit anywhere
// fails it.
TEST_P(PatternKnownBytesTest, GroupCheckFindsEveryFlippedBit)
{
    Buffers::VerifiableRandom pattern(11);
    std::vector<std::uint8_t> block(1024 + 64);
    ASSERT_TRUE(pattern.Fill(block.data(), static_cast<std::uint32_t>(block.size())));
    for (std::size_t start : { 0, 4, 28, 60 }) {
        for (std::size_t length : { 0, 4, 124, 128, 132, 252, 256, 260, 384, 508, 1024 }) {
            std::vector<std::uint8_t> data(block.begin() + start, block.begin() + start + length);
            EXPECT_TRUE(Buffers::SectorCompare::AllGroupsComplementary(data.data(), length)) << start << " " << length;
            for (std::size_t at = 0; at < length; ++at) {
                const std::uint8_t bit = static_cast<std::uint8_t>(1u << (at % 8));
                data[at] ^= bit;
                EXPECT_FALSE(Buffers::SectorCompare::AllGroupsComplementary(data.data(), length))
                    << start << " " << length << " " << at;
                data[at] ^= bit;
            }
        }
    }
}
