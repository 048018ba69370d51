#pragma once

#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Buffers/IBuffer.h"

#include <vector>

namespace Buffers {

// A multi-byte pattern repeated without a break across consecutive blocks (kind 2).
//
// Fill carries the pattern's phase from one block to the next. Verify keeps a phase
// of its own, so the expected byte at every offset follows from where the block
// starts in the repetition: a bad sector does not shift the sectors after it, and a
// block that starts inside the pattern is recognised for any pattern length.
class RepeatingBytes : public IBuffer {
public:
    // With length 0 the buffer has no pattern until Initialize.
    RepeatingBytes(const std::uint8_t* bytes, std::uint32_t length);

    std::int32_t GetKind() const override { return KindRepeatingBytes; }
    // False when no pattern is set.
    [[nodiscard]] bool Fill(std::uint8_t* data, std::uint32_t length) override;
    bool Verify(const std::uint8_t* data, std::uint32_t length, std::uint32_t sectorSize,
                std::int32_t* mismatchedSectors) override;

    std::vector<std::uint8_t> GetPattern() const;
    bool IsInitialized() const { return m_initialized; }
    // Replaces the pattern and starts both phases over; a length of 0 changes nothing.
    void Initialize(const std::uint8_t* bytes, std::uint32_t length);

private:
    // Whether bytes at data match the repetition from the given pattern phase on.
    bool Matches(const std::uint8_t* data, std::uint32_t bytes, std::uint32_t phase) const;
    // A pattern phase under which the sector at data matches, or m_length if none.
    std::uint32_t FindPhase(const std::uint8_t* data, std::uint32_t bytes) const;

    // The pattern repeated over its own length plus m_window bytes, so any stretch of
    // up to m_window bytes at any phase is one contiguous run of it.
    AlignedBuffer m_repeated;
    std::uint32_t m_length = 0;
    std::uint32_t m_window = 0;
    std::uint32_t m_phase = 0;
    std::uint32_t m_verifyPhase = 0;
    bool m_initialized = false;
};

} // namespace Buffers
