#pragma once

#include <cstdint>

// A pattern buffer: produces the data that an overwrite pass writes and checks the
// data that its verification reads back. One buffer is shared by a pass and the
// verification that follows it, and used on that operation's thread only; the one
// exception is Verify of a kind that keeps no state (RepeatingByte, VerifiableRandom),
// which a verification runs on its transfer lanes, on several blocks at once.
class IBuffer {
public:
    // The kind numbers that the actions and the erasure classification read.
    static constexpr std::int32_t KindRepeatingByte = 1;
    static constexpr std::int32_t KindRepeatingBytes = 2;
    static constexpr std::int32_t KindVerifiableRandom = 3;
    static constexpr std::int32_t KindBsiRandom = 4;

    virtual ~IBuffer() = default;

    virtual std::int32_t GetKind() const = 0;

    // Writes length bytes of pattern into data. False when the pattern could not be
    // produced (a failed crypto call, no pattern set): the block then holds no valid
    // pattern and must not be written; the pass has failed.
    [[nodiscard]] virtual bool Fill(std::uint8_t* data, std::uint32_t length) = 0;

    // Checks length bytes read back, sector by sector, and stores the number of
    // mismatching sectors in *mismatchedSectors; true when there is none. When the
    // block cannot be checked at all (sector size 0, or the expected data could not
    // be produced) the result is false and *mismatchedSectors is left as it was, so
    // a caller that presets it to a negative value can tell that case apart.
    virtual bool Verify(const std::uint8_t* data, std::uint32_t length, std::uint32_t sectorSize,
                        std::int32_t* mismatchedSectors)
        = 0;
};
