#include "Device/Actions/ErasedContent.h"

#include "Device/Actions/ReadBeforeErase.h"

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
    // 64 marks or more for each run the repeat test stores: a run of noise seldom meets
    // another's hash.
    std::size_t buckets = 64;
    m_bucketShift = 64 - 6;
    while (buckets < 64 * 2 * (m_size / AlignedStride + 1)) {
        buckets *= 2;
        --m_bucketShift;
    }
}

bool ErasedContent::OneByteValue(const std::uint8_t* sector, std::uint32_t size)
{
    return size < 2 || std::memcmp(sector, sector + 1, size - 1) == 0;
}

std::uint64_t ErasedContent::Digest(const std::uint8_t* sector, std::uint32_t size)
{
    return std::hash<std::string_view> {}(std::string_view(reinterpret_cast<const char*>(sector), size));
}

std::uint32_t ErasedContent::Period(const std::uint8_t* sector, std::uint32_t size)
{
    for (std::uint32_t p = 1; p <= MaximumPeriod && p < size; ++p) {
        if (sector[p] == sector[0] && std::memcmp(sector, sector + p, size - p) == 0) {
            return p;
        }
    }
    return 0;
}

void ErasedContent::Learn(const std::uint8_t* sector)
{
    // A content with more data of its own than a short pattern, or one the host read before
    // the erase, may be the user's data that the drive copied there: never the erased look.
    if (OneByteValue(sector, m_size) || Period(sector, m_size) == 0) {
        return;
    }
    const std::uint64_t digest = Digest(sector, m_size);
    for (std::size_t i = 0; i < m_learned.size(); ++i) {
        if (m_learnedDigests[i] == digest && std::memcmp(m_learned[i].data(), sector, m_size) == 0) {
            ++m_sightings[i];
            return;
        }
    }
    if (m_learned.size() >= MaximumLearned || (m_readBefore && m_readBefore->Holds(sector, m_size))) {
        return;
    }
    m_learned.emplace_back(sector, sector + m_size);
    m_learnedDigests.push_back(digest);
    m_sightings.push_back(1);
}

std::size_t ErasedContent::GetLearnedCount() const
{
    return static_cast<std::size_t>(std::count_if(m_sightings.begin(), m_sightings.end(), [](std::uint32_t seen) {
        return seen >= MinimumSightings;
    }));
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
        const std::uint64_t digest = Digest(sector, m_size);
        for (std::size_t i = 0; i < m_learned.size(); ++i) {
            if (m_learnedDigests[i] == digest && m_sightings[i] >= MinimumSightings
                && std::memcmp(m_learned[i].data(), sector, m_size) == 0) {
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
    // Four count tables, each for every fourth byte, the bytes taken eight at a time: an
    // increment does not wait for the one before it when neighbouring bytes are equal.
    std::array<std::array<std::uint16_t, 256>, 4> counts {};
    std::uint32_t i = 0;
    for (; i + 8 <= m_size; i += 8) {
        const std::uint64_t word = Word(sector + i);
        for (std::uint32_t byte = 0; byte < 8; ++byte) {
            ++counts[byte % 4][(word >> (8 * byte)) & 0xFF];
        }
    }
    for (; i < m_size; ++i) {
        ++counts[0][sector[i]];
    }
    std::uint32_t distinct = 0;
    std::uint32_t most = 0;
    for (std::size_t value = 0; value < 256; ++value) {
        const std::uint32_t count
            = static_cast<std::uint32_t>(counts[0][value]) + counts[1][value] + counts[2][value] + counts[3][value];
        distinct += count != 0 ? 1 : 0;
        most = std::max(most, count);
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
    // The runs at multiples of 8 are marked by the hash of their first eight bytes, once
    // and twice or more; a run at a multiple of 7 whose hash marks a run other than itself
    // is compared with every run at a multiple of 8. Few runs of noise share a hash with
    // another, so the marks are all that most of them meet.
    const std::uint32_t shift = m_bucketShift;
    const auto bucketOf = [shift](std::uint64_t word) {
        return static_cast<std::size_t>((word * 0x9E3779B97F4A7C15ull) >> shift);
    };
    const std::size_t words = (std::size_t(1) << (64 - shift)) / 64;
    thread_local std::vector<std::uint64_t> marks;
    marks.assign(2 * words, 0);
    std::uint64_t* const once = marks.data();
    std::uint64_t* const twice = once + words;
    const auto add = [once, twice, &bucketOf](const std::uint8_t* run) {
        const std::size_t bucket = bucketOf(Word(run));
        const std::uint64_t bit = std::uint64_t(1) << (bucket % 64);
        twice[bucket / 64] |= once[bucket / 64] & bit;
        once[bucket / 64] |= bit;
    };
    for (std::uint32_t start = 0; start <= last; start += AlignedStride) {
        add(sector + start);
    }
    if (previous) {
        for (std::uint32_t start = 0; start <= last; start += AlignedStride) {
            add(previous + start);
        }
    }
    const auto equal = [length](const std::uint8_t* stored, const std::uint8_t* run, std::uint64_t word) {
        return Word(stored) == word && (length == sizeof(word) || std::memcmp(stored, run, length) == 0);
    };
    for (std::uint32_t start = 0; start <= last; start += QueryStride) {
        const std::uint8_t* run = sector + start;
        const std::uint64_t word = Word(run);
        const std::size_t bucket = bucketOf(word);
        const std::uint64_t* const marked = start % AlignedStride == 0 ? twice : once;
        if ((marked[bucket / 64] >> (bucket % 64) & 1) == 0) {
            continue;
        }
        // Whether any run at a multiple of 8 starts with the same eight bytes, without a
        // branch for each; then the runs themselves.
        bool near = false;
        for (std::uint32_t stored = 0; stored <= last; stored += AlignedStride) {
            near |= (Word(sector + stored) == word) & (stored != start);
            near |= previous != nullptr && Word(previous + stored) == word;
        }
        if (!near) {
            continue;
        }
        for (std::uint32_t stored = 0; stored <= last; stored += AlignedStride) {
            if ((stored != start && equal(sector + stored, run, word))
                || (previous && equal(previous + stored, run, word))) {
                return true;
            }
        }
    }
    return false;
}
