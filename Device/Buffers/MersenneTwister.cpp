#include "Device/Buffers/MersenneTwister.h"

#include "Device/Buffers/WideIntrinsics.h"

#include <algorithm>

namespace Buffers {

namespace {

// Parameters of MT19937 (Matsumoto and Nishimura, 1998).
constexpr std::size_t kShift = 397;
constexpr std::uint32_t kMatrix = 0x9908B0DFu;
constexpr std::uint32_t kUpper = 0x80000000u;
constexpr std::uint32_t kLower = 0x7FFFFFFFu;
constexpr std::uint32_t kInitMultiplier = 1812433253u;
constexpr std::uint32_t kTemperB = 0x9D2C5680u;
constexpr std::uint32_t kTemperC = 0xEFC60000u;

std::uint32_t Mix(std::uint32_t current, std::uint32_t next, std::uint32_t far)
{
    const std::uint32_t y = (current & kUpper) | (next & kLower);
    return far ^ (y >> 1) ^ ((0u - (y & 1u)) & kMatrix);
}

std::uint32_t Temper(std::uint32_t y)
{
    y ^= y >> 11;
    y ^= (y << 7) & kTemperB;
    y ^= (y << 15) & kTemperC;
    y ^= y >> 18;
    return y;
}

// Three loops so that each reads only values it may: the first reads words that are not
// yet renewed, the second words renewed 227 steps before, far enough apart for vector
// lanes.
void TwistPlain(std::uint32_t* s)
{
    std::size_t i = 0;
    for (; i < MersenneTwister::StateSize - kShift; ++i) {
        s[i] = Mix(s[i], s[i + 1], s[i + kShift]);
    }
    for (; i < MersenneTwister::StateSize - 1; ++i) {
        s[i] = Mix(s[i], s[i + 1], s[i + kShift - MersenneTwister::StateSize]);
    }
    s[MersenneTwister::StateSize - 1] = Mix(s[MersenneTwister::StateSize - 1], s[0], s[kShift - 1]);
}

void TemperPlain(const std::uint32_t* from, std::uint32_t* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = Temper(from[i]);
    }
}

#ifdef QM_WIDE_FORMS

QM_WIDE_TARGET __m256i MixWide(__m256i current, __m256i next, __m256i far)
{
    const __m256i y = _mm256_or_si256(_mm256_and_si256(current, _mm256_set1_epi32(static_cast<int>(kUpper))),
                                      _mm256_and_si256(next, _mm256_set1_epi32(static_cast<int>(kLower))));
    const __m256i odd = _mm256_sub_epi32(_mm256_setzero_si256(), _mm256_and_si256(y, _mm256_set1_epi32(1)));
    const __m256i matrix = _mm256_and_si256(odd, _mm256_set1_epi32(static_cast<int>(kMatrix)));
    return _mm256_xor_si256(_mm256_xor_si256(far, _mm256_srli_epi32(y, 1)), matrix);
}

QM_WIDE_TARGET __m256i LoadWords(const std::uint32_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The plain loops' order, eight words at a time; the words an iteration reads are
// either all not yet renewed (s[i + 1 .. i + 8], s[i + 397 ..]) or all renewed at least
// 220 words before (s[i - 227 ..]), as in the plain form.
QM_WIDE_TARGET void TwistWide(std::uint32_t* s)
{
    constexpr std::size_t n = MersenneTwister::StateSize;
    std::size_t i = 0;
    for (; i + 8 <= n - kShift; i += 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + i),
                            MixWide(LoadWords(s + i), LoadWords(s + i + 1), LoadWords(s + i + kShift)));
    }
    for (; i < n - kShift; ++i) {
        s[i] = Mix(s[i], s[i + 1], s[i + kShift]);
    }
    for (; i + 8 <= n - 1; i += 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + i),
                            MixWide(LoadWords(s + i), LoadWords(s + i + 1), LoadWords(s + i + kShift - n)));
    }
    for (; i < n - 1; ++i) {
        s[i] = Mix(s[i], s[i + 1], s[i + kShift - n]);
    }
    s[n - 1] = Mix(s[n - 1], s[0], s[kShift - 1]);
}

QM_WIDE_TARGET void TemperWide(const std::uint32_t* from, std::uint32_t* out, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
        y = _mm256_xor_si256(y,
                             _mm256_and_si256(_mm256_slli_epi32(y, 7), _mm256_set1_epi32(static_cast<int>(kTemperB))));
        y = _mm256_xor_si256(y,
                             _mm256_and_si256(_mm256_slli_epi32(y, 15), _mm256_set1_epi32(static_cast<int>(kTemperC))));
        y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 18));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), y);
    }
    TemperPlain(from + i, out + i, n - i);
}

QM_WIDER_TARGET __m512i MixWider(__m512i current, __m512i next, __m512i far)
{
    const __m512i y = _mm512_or_si512(_mm512_and_si512(current, _mm512_set1_epi32(static_cast<int>(kUpper))),
                                      _mm512_and_si512(next, _mm512_set1_epi32(static_cast<int>(kLower))));
    const __m512i odd = _mm512_sub_epi32(_mm512_setzero_si512(), _mm512_and_si512(y, _mm512_set1_epi32(1)));
    const __m512i matrix = _mm512_and_si512(odd, _mm512_set1_epi32(static_cast<int>(kMatrix)));
    return _mm512_xor_si512(_mm512_xor_si512(far, _mm512_srli_epi32(y, 1)), matrix);
}

// As the 256-bit form, sixteen words at a time: the far words of the second loop were
// renewed at least 212 words before.
QM_WIDER_TARGET void TwistWider(std::uint32_t* s)
{
    constexpr std::size_t n = MersenneTwister::StateSize;
    std::size_t i = 0;
    for (; i + 16 <= n - kShift; i += 16) {
        _mm512_storeu_si512(
            s + i,
            MixWider(_mm512_loadu_si512(s + i), _mm512_loadu_si512(s + i + 1), _mm512_loadu_si512(s + i + kShift)));
    }
    for (; i < n - kShift; ++i) {
        s[i] = Mix(s[i], s[i + 1], s[i + kShift]);
    }
    for (; i + 16 <= n - 1; i += 16) {
        _mm512_storeu_si512(
            s + i,
            MixWider(_mm512_loadu_si512(s + i), _mm512_loadu_si512(s + i + 1), _mm512_loadu_si512(s + i + kShift - n)));
    }
    for (; i < n - 1; ++i) {
        s[i] = Mix(s[i], s[i + 1], s[i + kShift - n]);
    }
    s[n - 1] = Mix(s[n - 1], s[0], s[kShift - 1]);
}

QM_WIDER_TARGET void TemperWider(const std::uint32_t* from, std::uint32_t* out, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m512i y = _mm512_loadu_si512(from + i);
        y = _mm512_xor_si512(y, _mm512_srli_epi32(y, 11));
        y = _mm512_xor_si512(y,
                             _mm512_and_si512(_mm512_slli_epi32(y, 7), _mm512_set1_epi32(static_cast<int>(kTemperB))));
        y = _mm512_xor_si512(y,
                             _mm512_and_si512(_mm512_slli_epi32(y, 15), _mm512_set1_epi32(static_cast<int>(kTemperC))));
        y = _mm512_xor_si512(y, _mm512_srli_epi32(y, 18));
        _mm512_storeu_si512(out + i, y);
    }
    TemperWide(from + i, out + i, n - i);
}

#endif

} // namespace

MersenneTwister::MersenneTwister(std::uint32_t seed)
    : m_index(StateSize)
{
    m_state[0] = seed;
    for (std::uint32_t i = 1; i < StateSize; ++i) {
        m_state[i] = kInitMultiplier * (m_state[i - 1] ^ (m_state[i - 1] >> 30)) + i;
    }
}

void MersenneTwister::Twist()
{
#ifdef QM_WIDE_FORMS
    switch (WideForms::Active()) {
    case WideForms::Width::Bits512:
        TwistWider(m_state.data());
        m_index = 0;
        return;
    case WideForms::Width::Bits256:
        TwistWide(m_state.data());
        m_index = 0;
        return;
    case WideForms::Width::Plain:
        break;
    }
#endif
    TwistPlain(m_state.data());
    m_index = 0;
}

std::uint32_t MersenneTwister::Next()
{
    if (m_index == StateSize) {
        Twist();
    }
    return Temper(m_state[m_index++]);
}

void MersenneTwister::Generate(std::uint32_t* out, std::size_t count)
{
#ifdef QM_WIDE_FORMS
    const WideForms::Width width = WideForms::Active();
#endif
    while (count > 0) {
        if (m_index == StateSize) {
            Twist();
        }
        const std::size_t n = std::min(count, StateSize - m_index);
        const std::uint32_t* from = m_state.data() + m_index;
#ifdef QM_WIDE_FORMS
        if (width == WideForms::Width::Bits512) {
            TemperWider(from, out, n);
        } else if (width == WideForms::Width::Bits256) {
            TemperWide(from, out, n);
        } else {
            TemperPlain(from, out, n);
        }
#else
        TemperPlain(from, out, n);
#endif
        m_index += n;
        out += n;
        count -= n;
    }
}

} // namespace Buffers
