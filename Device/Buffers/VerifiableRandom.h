#pragma once

#include "Device/Buffers/IBuffer.h"
#include "Device/Buffers/MersenneTwister.h"

namespace Buffers {

// Random data that can be checked without regenerating it (kind 3): each 32-bit
// draw becomes 8 bytes b0 b1 ~b0 ~b1 b2 b3 ~b2 ~b3, so every 4-byte group carries
// its own complement. The generator is never rewound: each pass writes new data.
class VerifiableRandom : public IBuffer {
public:
    VerifiableRandom();
    // A fixed seed, for reproducing a stream.
    explicit VerifiableRandom(std::uint32_t seed);

    std::int32_t GetKind() const override { return KindVerifiableRandom; }
    [[nodiscard]] bool Fill(std::uint8_t* data, std::uint32_t length) override;
    bool Verify(const std::uint8_t* data, std::uint32_t length, std::uint32_t sectorSize,
                std::int32_t* mismatchedSectors) override;

private:
    MersenneTwister m_generator;
};

} // namespace Buffers
