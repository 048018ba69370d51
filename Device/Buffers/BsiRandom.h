#pragma once

#include "Device/Buffers/IBuffer.h"

#include <openssl/types.h>

#include <array>
#include <vector>

namespace Buffers {

// The BSI random pattern (kind 4): a chain of blocks, each derived from the one
// before, from a seed drawn once at construction. In SHA-1 mode (20-byte blocks)
// the next block is SHA-1(seed XOR block); in AES mode (16-byte blocks) it is the
// block run through one more step of an AES-128-OFB stream keyed with the seed.
//
// Every Fill starts on a fresh block (the rest of a partly used one is dropped),
// so a verification reproduces the overwrite only when it rewinds with Reset and
// asks for blocks of the same lengths in the same order. Once a crypto call has
// failed the buffer stays failed: Fill, Verify and Reset report it, and no weaker
// data is ever produced in its place.
class BsiRandom : public IBuffer {
public:
    using Seed = std::array<std::uint8_t, 20>;

    // Throws std::runtime_error("unable to create random data") when the seed or
    // the cipher cannot be set up.
    explicit BsiRandom(bool useSha);
    // A fixed seed (20 bytes in SHA-1 mode, the first 16 in AES mode), for
    // reproducing a stream.
    BsiRandom(bool useSha, const Seed& seed);
    ~BsiRandom() override;

    BsiRandom(const BsiRandom&) = delete;
    BsiRandom& operator=(const BsiRandom&) = delete;

    std::int32_t GetKind() const override { return KindBsiRandom; }
    [[nodiscard]] bool Fill(std::uint8_t* data, std::uint32_t length) override;
    bool Verify(const std::uint8_t* data, std::uint32_t length, std::uint32_t sectorSize,
                std::int32_t* mismatchedSectors) override;

    // Rewinds the stream to its first block; false when the buffer has failed.
    [[nodiscard]] bool Reset();

private:
    static constexpr std::size_t kShaBlock = 20;
    static constexpr std::size_t kAesBlock = 16;

    std::size_t BlockSize() const { return m_useSha ? kShaBlock : kAesBlock; }
    // Writes the next length bytes of the stream, advancing once per started block.
    bool Generate(std::uint8_t* out, std::size_t length);
    bool GenerateSha(std::uint8_t* out, std::size_t length);
    bool GenerateAes(std::uint8_t* out, std::size_t length);
    // The SHA-1 digest of 20 bytes.
    static bool Sha1(const std::uint8_t* in, std::uint8_t* digest);
    bool Rewind();
    void SetUp(const Seed* seed);
    void FreeCrypto();

    bool m_useSha;
    bool m_failed = false;
    Seed m_seed {};
    std::array<std::uint8_t, kShaBlock> m_current {};
    std::array<std::uint8_t, kShaBlock> m_scratch {};
    EVP_CIPHER_CTX* m_cipher = nullptr;
    // AES keystream of one batch of blocks, and the expected data of one stretch of
    // a Verify: both reused, so a pass allocates nothing per block.
    std::vector<std::uint8_t> m_keystream;
    std::vector<std::uint8_t> m_expected;
};

} // namespace Buffers
