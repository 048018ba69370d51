#include "Device/Buffers/BsiRandom.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Buffers {

namespace {

constexpr const char* kCreateFailed = "unable to create random data";

// Blocks per cipher call in AES mode: large enough that the call's overhead
// vanishes, small enough that the keystream stays in the first-level cache.
constexpr std::size_t kAesBatchBlocks = 1024;

// The plain text whose OFB encryption is the keystream itself.
constexpr std::array<std::uint8_t, kAesBatchBlocks * 16> kZeros {};

// Blocks of expected data made per stretch of a Verify.
constexpr std::size_t kVerifyStretchBlocks = 4096;

void Xor16(std::uint8_t* block, const std::uint8_t* with)
{
    std::uint64_t a[2];
    std::uint64_t b[2];
    std::memcpy(a, block, 16);
    std::memcpy(b, with, 16);
    a[0] ^= b[0];
    a[1] ^= b[1];
    std::memcpy(block, a, 16);
}

} // namespace

BsiRandom::BsiRandom(bool useSha)
    : m_useSha(useSha)
{
    SetUp(nullptr);
}

BsiRandom::BsiRandom(bool useSha, const Seed& seed)
    : m_useSha(useSha)
{
    SetUp(&seed);
}

void BsiRandom::SetUp(const Seed* seed)
{
    bool ready = true;
    if (seed != nullptr) {
        m_seed = *seed;
    } else {
        ready = RAND_bytes(m_seed.data(), static_cast<int>(BlockSize())) == 1;
    }
    if (ready && !m_useSha) {
        m_cipher = EVP_CIPHER_CTX_new();
        ready = m_cipher != nullptr && EVP_EncryptInit_ex(m_cipher, EVP_aes_128_ofb(), nullptr, nullptr, nullptr) == 1;
        m_keystream.resize(kAesBatchBlocks * kAesBlock);
    }
    if (!ready || !Rewind()) {
        FreeCrypto();
        throw std::runtime_error(kCreateFailed);
    }
    m_expected.resize(kVerifyStretchBlocks * BlockSize());
}

BsiRandom::~BsiRandom()
{
    FreeCrypto();
}

void BsiRandom::FreeCrypto()
{
    EVP_CIPHER_CTX_free(m_cipher);
    m_cipher = nullptr;
}

// The SHA-1 chain hashes 20 bytes per step and is strictly serial. The provider
// dispatch of an EVP digest, and the one-shot SHA1() call that goes through it, cost
// many times the hash itself; even init, update and final spend a third of a step
// on buffering and padding. A 20-byte message is always one padded 64-byte block, so
// one compression of that block from the initial state is its digest. The direct
// SHA-1 calls are deprecated in OpenSSL 3 but still part of it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool BsiRandom::Sha1(const std::uint8_t* in, std::uint8_t* digest)
{
    // The message, the end marker, zeros and the length in bits (160), big-endian.
    std::uint8_t block[SHA_CBLOCK] = {};
    std::memcpy(block, in, kShaBlock);
    block[kShaBlock] = 0x80;
    block[SHA_CBLOCK - 1] = kShaBlock * 8;
    SHA_CTX context;
    if (SHA1_Init(&context) != 1) {
        return false;
    }
    SHA1_Transform(&context, block);
    const SHA_LONG words[5] = { context.h0, context.h1, context.h2, context.h3, context.h4 };
    for (std::size_t i = 0; i < 5; ++i) {
        digest[4 * i] = static_cast<std::uint8_t>(words[i] >> 24);
        digest[4 * i + 1] = static_cast<std::uint8_t>(words[i] >> 16);
        digest[4 * i + 2] = static_cast<std::uint8_t>(words[i] >> 8);
        digest[4 * i + 3] = static_cast<std::uint8_t>(words[i]);
    }
    return true;
}
#pragma GCC diagnostic pop

bool BsiRandom::Rewind()
{
    if (m_useSha) {
        return Sha1(m_seed.data(), m_current.data());
    }
    // The seed is both key and initialisation vector; the first block is the first
    // keystream block, the encryption of 16 zero bytes.
    static constexpr std::uint8_t zeros[kAesBlock] = {};
    int written = 0;
    return EVP_EncryptInit_ex(m_cipher, nullptr, nullptr, m_seed.data(), m_seed.data()) == 1
        && EVP_EncryptUpdate(m_cipher, m_current.data(), &written, zeros, kAesBlock) == 1
        && written == static_cast<int>(kAesBlock);
}

bool BsiRandom::Reset()
{
    if (m_failed) {
        return false;
    }
    if (!Rewind()) {
        m_failed = true;
    }
    return !m_failed;
}

bool BsiRandom::GenerateSha(std::uint8_t* out, std::size_t length)
{
    for (std::size_t offset = 0; offset < length; offset += kShaBlock) {
        std::memcpy(out + offset, m_current.data(), std::min(kShaBlock, length - offset));
        for (std::size_t i = 0; i < kShaBlock; ++i) {
            m_scratch[i] = m_seed[i] ^ m_current[i];
        }
        if (!Sha1(m_scratch.data(), m_current.data())) {
            return false;
        }
    }
    return true;
}

bool BsiRandom::GenerateAes(std::uint8_t* out, std::size_t length)
{
    // Encrypting a block in OFB XORs it with the next keystream block, so the chain
    // is a running XOR of the keystream. The keystream of many blocks comes from one
    // cipher call over zeros; the running XOR is then applied here.
    std::size_t blocks = (length + kAesBlock - 1) / kAesBlock;
    std::size_t offset = 0;
    while (blocks > 0) {
        const std::size_t batch = std::min(blocks, kAesBatchBlocks);
        const int bytes = static_cast<int>(batch * kAesBlock);
        int written = 0;
        if (EVP_EncryptUpdate(m_cipher, m_keystream.data(), &written, kZeros.data(), bytes) != 1 || written != bytes) {
            return false;
        }
        for (std::size_t i = 0; i < batch; ++i) {
            std::memcpy(out + offset, m_current.data(), std::min(kAesBlock, length - offset));
            offset += kAesBlock;
            Xor16(m_current.data(), m_keystream.data() + i * kAesBlock);
        }
        blocks -= batch;
    }
    return true;
}

bool BsiRandom::Generate(std::uint8_t* out, std::size_t length)
{
    if (m_failed) {
        return false;
    }
    if (!(m_useSha ? GenerateSha(out, length) : GenerateAes(out, length))) {
        m_failed = true;
    }
    return !m_failed;
}

bool BsiRandom::Fill(std::uint8_t* data, std::uint32_t length)
{
    return Generate(data, length);
}

bool BsiRandom::Verify(const std::uint8_t* data, std::uint32_t length, std::uint32_t sectorSize,
                       std::int32_t* mismatchedSectors)
{
    if (sectorSize == 0 || m_failed) {
        return false;
    }
    // The expected data is made a stretch at a time; every stretch but the last is a
    // whole number of blocks, so together they are exactly what one Fill of the
    // block's length would write.
    const std::size_t stretch = m_expected.size();
    std::int32_t bad = 0;
    std::uint64_t lastBadSector = UINT64_MAX;
    for (std::size_t start = 0; start < length; start += stretch) {
        const std::size_t end = std::min<std::size_t>(start + stretch, length);
        if (!Generate(m_expected.data(), end - start)) {
            return false;
        }
        // One wide compare of the whole stretch; sector by sector only where it differs.
        if (std::memcmp(data + start, m_expected.data(), end - start) == 0) {
            continue;
        }
        for (std::size_t offset = start; offset < end;) {
            const std::uint64_t sector = offset / sectorSize;
            const std::size_t sectorEnd = std::min<std::uint64_t>((sector + 1) * sectorSize, length);
            const std::size_t pieceEnd = std::min(sectorEnd, end);
            if (sector != lastBadSector
                && std::memcmp(data + offset, m_expected.data() + (offset - start), pieceEnd - offset) != 0) {
                ++bad;
                lastBadSector = sector;
            }
            offset = pieceEnd;
        }
    }
    if (mismatchedSectors != nullptr) {
        *mismatchedSectors = bad;
    }
    return bad == 0;
}

} // namespace Buffers
