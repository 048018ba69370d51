#include "Device/Buffers/VerifiableRandom.h"

#include "Device/Buffers/SectorCompare.h"
#include "Device/Buffers/WideIntrinsics.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>

namespace Buffers {

namespace {

// The 8 bytes of one draw, as a word in memory order.
std::uint64_t Spread(std::uint32_t value)
{
    std::uint64_t group = (value & 0xFFFFu) | (static_cast<std::uint64_t>(value >> 16) << 32);
    group |= (~group & 0x0000FFFF0000FFFFULL) << 16;
    if constexpr (std::endian::native == std::endian::big) {
        group = __builtin_bswap64(group);
    }
    return group;
}

void SpreadPlain(const std::uint32_t* draws, std::uint32_t count, std::uint8_t* out)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t group = Spread(draws[i]);
        std::memcpy(out + 8 * i, &group, 8);
    }
}

#ifdef QM_WIDE_FORMS

// Eight draws to 64 bytes: each draw's low half with its complement above it, then its
// high half with its complement, as two 32-bit words in memory order (the processor is
// little-endian). Streamed, every store is a streaming one (out on a 32-byte boundary).
template <bool Streamed>
QM_WIDE_TARGET void SpreadWideStores(const std::uint32_t* draws, std::uint32_t count, std::uint8_t* out)
{
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    const __m256i high = _mm256_set1_epi32(static_cast<int>(0xFFFF0000u));
    std::uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(draws + i));
        const __m256i inverse = _mm256_xor_si256(v, _mm256_set1_epi32(-1));
        const __m256i first = _mm256_or_si256(_mm256_and_si256(v, low), _mm256_slli_epi32(inverse, 16));
        const __m256i second = _mm256_or_si256(_mm256_srli_epi32(v, 16), _mm256_and_si256(inverse, high));
        // Per 128-bit lane: draws 0, 1 (4, 5) and draws 2, 3 (6, 7).
        const __m256i a = _mm256_unpacklo_epi32(first, second);
        const __m256i b = _mm256_unpackhi_epi32(first, second);
        auto* const at = reinterpret_cast<__m256i*>(out + 8 * i);
        if constexpr (Streamed) {
            _mm256_stream_si256(at, _mm256_permute2x128_si256(a, b, 0x20));
            _mm256_stream_si256(at + 1, _mm256_permute2x128_si256(a, b, 0x31));
        } else {
            _mm256_storeu_si256(at, _mm256_permute2x128_si256(a, b, 0x20));
            _mm256_storeu_si256(at + 1, _mm256_permute2x128_si256(a, b, 0x31));
        }
    }
    SpreadPlain(draws + i, count - i, out + 8 * i);
}

// A filled block goes to the drive, not back to this processor, so an aligned block is
// written with streaming stores: no line of it waits in this processor's cache for the
// transfer (another processor's copy, or the device) to fetch, and no line is read before
// it is overwritten. Fill fences them before it returns.
QM_WIDE_TARGET void SpreadWide(const std::uint32_t* draws, std::uint32_t count, std::uint8_t* out)
{
    if (reinterpret_cast<std::uintptr_t>(out) % 32 == 0) {
        SpreadWideStores<true>(draws, count, out);
    } else {
        SpreadWideStores<false>(draws, count, out);
    }
}

// The same with sixteen draws: the two words of draw j go to words 2j and 2j + 1;
// streamed as above when the block is on a 64-byte boundary.
QM_WIDER_TARGET void SpreadWider(const std::uint32_t* draws, std::uint32_t count, std::uint8_t* out)
{
    const bool aligned = reinterpret_cast<std::uintptr_t>(out) % 64 == 0;
    const __m512i low = _mm512_set1_epi32(0xFFFF);
    const __m512i high = _mm512_set1_epi32(static_cast<int>(0xFFFF0000u));
    const __m512i firstHalf = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i secondHalf = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    std::uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i v = _mm512_loadu_si512(draws + i);
        const __m512i inverse = _mm512_xor_si512(v, _mm512_set1_epi32(-1));
        const __m512i first = _mm512_or_si512(_mm512_and_si512(v, low), _mm512_slli_epi32(inverse, 16));
        const __m512i second = _mm512_or_si512(_mm512_srli_epi32(v, 16), _mm512_and_si512(inverse, high));
        const __m512i lower = _mm512_permutex2var_epi32(first, firstHalf, second);
        const __m512i upper = _mm512_permutex2var_epi32(first, secondHalf, second);
        if (aligned) {
            _mm512_stream_si512(reinterpret_cast<__m512i*>(out + 8 * i), lower);
            _mm512_stream_si512(reinterpret_cast<__m512i*>(out + 8 * i + 64), upper);
        } else {
            _mm512_storeu_si512(out + 8 * i, lower);
            _mm512_storeu_si512(out + 8 * i + 64, upper);
        }
    }
    SpreadWide(draws + i, count - i, out + 8 * i);
}

#endif

} // namespace

VerifiableRandom::VerifiableRandom()
    : m_generator(std::random_device {}())
{
}

VerifiableRandom::VerifiableRandom(std::uint32_t seed)
    : m_generator(seed)
{
}

bool VerifiableRandom::Fill(std::uint8_t* data, std::uint32_t length)
{
    // On whole cache lines, as the state: a vector store that straddles two lines costs
    // about twice one within a line.
    alignas(64) std::uint32_t draws[MersenneTwister::StateSize];
    std::uint32_t offset = 0;
#ifdef QM_WIDE_FORMS
    const WideForms::Width width = WideForms::Active();
#endif
    while (length - offset >= 8) {
        const std::uint32_t count = std::min<std::uint32_t>((length - offset) / 8, MersenneTwister::StateSize);
        m_generator.Generate(draws, count);
#ifdef QM_WIDE_FORMS
        if (width == WideForms::Width::Bits512) {
            SpreadWider(draws, count, data + offset);
        } else if (width == WideForms::Width::Bits256) {
            SpreadWide(draws, count, data + offset);
        } else {
            SpreadPlain(draws, count, data + offset);
        }
#else
        SpreadPlain(draws, count, data + offset);
#endif
        offset += 8 * count;
    }
#ifdef QM_WIDE_FORMS
    if (width != WideForms::Width::Plain) {
        // The streaming stores are weakly ordered: all of them are visible before the block
        // is handed on.
        _mm_sfence();
    }
#endif
    if (offset < length) {
        const std::uint64_t group = Spread(m_generator.Next());
        std::memcpy(data + offset, &group, length - offset);
    }
    return true;
}

bool VerifiableRandom::Verify(const std::uint8_t* data, std::uint32_t length, std::uint32_t sectorSize,
                              std::int32_t* mismatchedSectors)
{
    if (sectorSize == 0) {
        return false;
    }
    std::int32_t bad = 0;
    if (sectorSize % 4 == 0) {
        // Every sector but the last is whole groups, so one check of the block's whole
        // groups answers for all of them; sector by sector only when it fails.
        if (SectorCompare::AllGroupsComplementary(data, length & ~3u)) {
            if (mismatchedSectors != nullptr) {
                *mismatchedSectors = 0;
            }
            return true;
        }
        bad = SectorCompare::CountBadSectors(length, sectorSize, [&](std::uint32_t offset, std::uint32_t bytes) {
            return SectorCompare::AllGroupsComplementary(data + offset, bytes & ~3u);
        });
    } else {
        bad = SectorCompare::CountBadSectorsByWords(data, length, sectorSize, [](const std::uint8_t* group) {
            return SectorCompare::AllGroupsComplementary(group, 4);
        });
    }
    if (mismatchedSectors != nullptr) {
        *mismatchedSectors = bad;
    }
    return bad == 0;
}

} // namespace Buffers
