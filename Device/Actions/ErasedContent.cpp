#include "Device/Actions/ErasedContent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

namespace {

// The noise test's limits. A sector of n uniform random bytes is taken for kept data when
// one of three tests fires; each limit is the weakest whose bound stays within its share,
// so that the three together stay below 1e-15 per sector (union bound):
//  - some byte value occurs M times or more: P <= 256 * C(n, M) * 256^-M (a value, and M
//    positions that all hold it); share 1e-16. For n = 512, M = 26 (2.2e-17).
//  - at most K distinct byte values occur: P <= C(256, K) * (K / 256)^n (a set of K values
//    that holds every byte); share 1e-16. For n = 512, K = 175 (3.4e-17), so 176 or more
//    distinct values are needed; uniform bytes give 221 on average.
//  - a G-byte run starting at a multiple of 8 of the sector or of the sector before it
//    equals a G-byte run of the sector starting at a multiple of 7 elsewhere: each such
//    pair of runs is equal with probability exactly 256^-G (overlapping runs too: each byte
//    of the later run is fixed by an earlier one), and there are at most
//    (2 * A) * Q pairs with A = (n - G) / 8 + 1 and Q = (n - G) / 7 + 1; share 7e-16. For
//    n = 512, G = 8: 128 * 73 pairs, 5.1e-16.
// Together, for n = 512: below 5.7e-16.
// Text and file-system structures fail the first two (few distinct values, runs of zeros
// or spaces). A pattern of period p fails the third: inside one sector a run of n - p bytes
// repeats at distance p, and some start in any 56 consecutive ones is a multiple of 8 whose
// partner is a multiple of 7 (8 and 7 are coprime), so periods up to n - G - 55 (449 for
// 512-byte sectors) show in a sector alone; with the sector before it the run of p bytes
// that ends one sector repeats at the start of the next, so every period from G + 55 on
// shows too, up to a whole sector (equal neighbours) and beyond.
constexpr double CountShare = 1e-16;
constexpr double DistinctShare = 1e-16;
constexpr double RepeatShare = 7e-16;
constexpr std::uint32_t AlignedStride = 8;
constexpr std::uint32_t QueryStride = 7;
constexpr std::uint32_t ShortestRepeat = 8;

double LogChoose(double n, double k)
{
    return std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1);
}

std::uint64_t DigestOfSector(const std::uint8_t* bytes, std::size_t size)
{
    return std::hash<std::string_view> {}(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

std::uint64_t Word(const std::uint8_t* bytes)
{
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

} // namespace

ErasedContent::Limits ErasedContent::LimitsFor(std::uint32_t sectorSize)
{
    Limits limits;
    const double n = sectorSize;
    const double logByte = std::log(256.0);
    limits.maximumCount = sectorSize + 1;
    for (std::uint32_t m = 1; m <= sectorSize; ++m) {
        const double bound = std::exp(logByte + LogChoose(n, m) - m * logByte);
        if (bound <= CountShare) {
            limits.maximumCount = m;
            limits.countBound = bound;
            break;
        }
    }
    // The largest K within the share; the bound grows with K up to 256.
    limits.minimumDistinct = 1;
    for (std::uint32_t k = 1; k < 256; ++k) {
        const double bound = std::exp(LogChoose(256, k) + n * std::log(k / 256.0));
        if (bound > DistinctShare) {
            break;
        }
        limits.minimumDistinct = k + 1;
        limits.distinctBound = bound;
    }
    for (std::uint32_t g = ShortestRepeat; g <= sectorSize; ++g) {
        const double aligned = 2.0 * ((sectorSize - g) / AlignedStride + 1);
        const double queries = (sectorSize - g) / QueryStride + 1;
        const double bound = aligned * queries * std::exp(-(g * logByte));
        if (bound <= RepeatShare) {
            limits.repeatLength = g;
            limits.repeatBound = bound;
            break;
        }
    }
    return limits;
}

ErasedContent::ErasedContent(std::uint32_t sectorSize)
    : m_size(sectorSize)
    , m_limits(LimitsFor(sectorSize))
{
    std::size_t slotCount = 16;
    while (slotCount < 4 * (m_size / AlignedStride + 1)) {
        slotCount *= 2;
    }
    m_slots.assign(slotCount, 0);
    m_stamps.assign(slotCount, 0);
    m_words.assign(slotCount, 0);
}

bool ErasedContent::OneByteValue(const std::uint8_t* sector, std::uint32_t size)
{
    return size < 2 || std::memcmp(sector, sector + 1, size - 1) == 0;
}

void ErasedContent::Learn(const std::uint8_t* sector)
{
    if (m_learned.size() >= MaximumLearned || OneByteValue(sector, m_size) || ReadsAsNoise(sector, nullptr)) {
        return;
    }
    const std::uint64_t digest = DigestOfSector(sector, m_size);
    for (std::size_t i = 0; i < m_learned.size(); ++i) {
        if (m_learnedDigests[i] == digest && std::memcmp(m_learned[i].data(), sector, m_size) == 0) {
            return;
        }
    }
    m_learned.emplace_back(sector, sector + m_size);
    m_learnedDigests.push_back(digest);
}

bool ErasedContent::IsErased(const std::uint8_t* sector, const std::uint8_t* previous) const
{
    if (m_defined) {
        return sector[0] == *m_defined && OneByteValue(sector, m_size);
    }
    if (OneByteValue(sector, m_size)) {
        return true;
    }
    if (!m_learned.empty()) {
        const std::uint64_t digest = DigestOfSector(sector, m_size);
        for (std::size_t i = 0; i < m_learned.size(); ++i) {
            if (m_learnedDigests[i] == digest && std::memcmp(m_learned[i].data(), sector, m_size) == 0) {
                return true;
            }
        }
    }
    return ReadsAsNoise(sector, previous);
}

bool ErasedContent::ReadsAsNoise(const std::uint8_t* sector, const std::uint8_t* previous) const
{
    if (m_limits.repeatLength == 0 || m_limits.maximumCount > m_size) {
        return false; // too small a sector to tell noise from anything
    }
    std::array<std::uint16_t, 256> counts {};
    for (std::uint32_t i = 0; i < m_size; ++i) {
        ++counts[sector[i]];
    }
    std::uint32_t distinct = 0;
    std::uint32_t most = 0;
    for (const std::uint16_t count : counts) {
        distinct += count != 0 ? 1 : 0;
        most = std::max<std::uint32_t>(most, count);
    }
    if (most >= m_limits.maximumCount || distinct < m_limits.minimumDistinct) {
        return false;
    }
    return !HasRepeat(sector, previous);
}

bool ErasedContent::HasRepeat(const std::uint8_t* sector, const std::uint8_t* previous) const
{
    const std::uint32_t length = m_limits.repeatLength;
    const std::uint32_t last = m_size - length; // the last start of a run
    const std::size_t mask = m_slots.size() - 1;
    // A slot is taken when it holds this round's stamp: nothing to clear between sectors.
    if (++m_round == 0) {
        std::fill(m_stamps.begin(), m_stamps.end(), 0);
        m_round = 1;
    }
    const std::uint32_t round = m_round;
    const auto slotOf = [mask](const std::uint8_t* bytes) {
        return static_cast<std::size_t>((Word(bytes) * 0x9E3779B97F4A7C15ull) >> 40) & mask;
    };
    // Positions of the sector before are stored past the sector's own: m_size + start.
    const auto bytesAt = [&](std::uint32_t position) {
        return position < m_size ? sector + position : previous + (position - m_size);
    };
    const auto insert = [&](std::uint32_t position) {
        const std::uint8_t* bytes = bytesAt(position);
        std::size_t slot = slotOf(bytes);
        while (m_stamps[slot] == round) {
            slot = (slot + 1) & mask;
        }
        m_stamps[slot] = round;
        m_slots[slot] = position;
        m_words[slot] = Word(bytes);
    };
    for (std::uint32_t start = 0; start <= last; start += AlignedStride) {
        insert(start);
        if (previous) {
            insert(m_size + start);
        }
    }
    for (std::uint32_t start = 0; start <= last; start += QueryStride) {
        const std::uint8_t* run = sector + start;
        const std::uint64_t word = Word(run);
        for (std::size_t slot = slotOf(run); m_stamps[slot] == round; slot = (slot + 1) & mask) {
            const std::uint32_t position = m_slots[slot];
            if (m_words[slot] == word && position != start
                && (length == sizeof(word) || std::memcmp(bytesAt(position), run, length) == 0)) {
                return true;
            }
        }
    }
    return false;
}
