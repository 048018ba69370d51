#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Buffers {

// The 32-bit Mersenne Twister with the standard parameters: the same sequence as
// std::mt19937 for the same seed, made a whole state at a time so that the twist
// and the tempering run as vector loops (the standard engine's one-value-per-call
// form is several times slower than a pass needs).
class MersenneTwister {
public:
    static constexpr std::size_t StateSize = 624;

    explicit MersenneTwister(std::uint32_t seed);

    std::uint32_t Next();
    // Writes the next count values, in order, to out.
    void Generate(std::uint32_t* out, std::size_t count);

private:
    void Twist();

    // On whole cache lines, for the vector loops.
    alignas(64) std::array<std::uint32_t, StateSize> m_state;
    std::size_t m_index;
};

} // namespace Buffers
