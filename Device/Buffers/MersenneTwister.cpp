#include "Device/Buffers/MersenneTwister.h"

#include <algorithm>

namespace Buffers {

namespace {

// Parameters of MT19937 (Matsumoto and Nishimura, 1998).
constexpr std::size_t kShift = 397;
constexpr std::uint32_t kMatrix = 0x9908B0DFu;
constexpr std::uint32_t kUpper = 0x80000000u;
constexpr std::uint32_t kLower = 0x7FFFFFFFu;
constexpr std::uint32_t kInitMultiplier = 1812433253u;

std::uint32_t Mix(std::uint32_t current, std::uint32_t next, std::uint32_t far)
{
    const std::uint32_t y = (current & kUpper) | (next & kLower);
    return far ^ (y >> 1) ^ ((0u - (y & 1u)) & kMatrix);
}

std::uint32_t Temper(std::uint32_t y)
{
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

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
    // Three loops so that each reads only values it may: the first reads words that
    // are not yet renewed, the second words renewed 227 steps before, far enough
    // apart for vector lanes.
    std::uint32_t* s = m_state.data();
    std::size_t i = 0;
    for (; i < StateSize - kShift; ++i) {
        s[i] = Mix(s[i], s[i + 1], s[i + kShift]);
    }
    for (; i < StateSize - 1; ++i) {
        s[i] = Mix(s[i], s[i + 1], s[i + kShift - StateSize]);
    }
    s[StateSize - 1] = Mix(s[StateSize - 1], s[0], s[kShift - 1]);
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
    while (count > 0) {
        if (m_index == StateSize) {
            Twist();
        }
        const std::size_t n = std::min(count, StateSize - m_index);
        const std::uint32_t* from = m_state.data() + m_index;
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = Temper(from[i]);
        }
        m_index += n;
        out += n;
        count -= n;
    }
}

} // namespace Buffers
