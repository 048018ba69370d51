#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class ReadBeforeErase;

// What a firmware erase may leave in a sector, and the judgement of a sector read after it:
// erased, or data the erase kept. Where the method defines what it leaves (a byte value),
// only that passes. Otherwise a sector passes that holds one byte value throughout, that
// reads as noise (a new key's output), or that equals the drive's look of erased sectors
// learned from the marked sample after the erase: a pattern of short period (a vendor
// pattern say) that many marked sectors gave and no read before the erase returned, so that
// a copy of the user's data never passes for it. Anything else (text, file-system
// structures, a longer pattern repeated within a sector or from the sector before) is kept
// data.
//
// The noise test takes uniform random bytes for kept data with a probability below 1e-15
// per sector (see the limits in the source); data that is itself noise (encrypted or
// compressed) passes it, which no read can help.
class ErasedContent {
public:
    explicit ErasedContent(std::uint32_t sectorSize);

    std::uint32_t GetSectorSize() const { return m_size; }

    // The erase leaves this byte in every sector: nothing else passes.
    void Define(std::uint8_t value) { m_defined = value; }
    std::optional<std::uint8_t> GetDefined() const { return m_defined; }

    // A sector the erase was seen to reach: its content, when it is a pattern of at most
    // MaximumPeriod bytes (not one byte value) that no read before the erase returned, is
    // counted, and passes from now on once MinimumSightings sectors gave it. At most
    // MaximumLearned contents are counted.
    void Learn(const std::uint8_t* sector);
    // The contents read before the erase, none of which is learned; none by default.
    void SetReadBeforeErase(std::shared_ptr<const ReadBeforeErase> read) { m_readBefore = std::move(read); }
    // The contents that pass.
    std::size_t GetLearnedCount() const;

    // previous: the sector before it on the medium, read in the same transfer, or null.
    // The judgement's scratch space is the calling thread's: threads may judge at once.
    bool IsErased(const std::uint8_t* sector, const std::uint8_t* previous) const;

    // Each byte of the sector equal to the first.
    static bool OneByteValue(const std::uint8_t* sector, std::uint32_t size);
    // Whether the sector reads as uniform random bytes would (previous as above).
    bool ReadsAsNoise(const std::uint8_t* sector, const std::uint8_t* previous) const;
    // The shortest p up to MaximumPeriod with every byte equal to the one p before it; 0
    // when there is none: all the data such a sector carries is its first p bytes.
    static std::uint32_t Period(const std::uint8_t* sector, std::uint32_t size);
    // The digest contents are told apart by (equal contents, equal digests).
    static std::uint64_t Digest(const std::uint8_t* sector, std::uint32_t size);

    static constexpr std::size_t MaximumLearned = 64;
    static constexpr std::uint32_t MaximumPeriod = 64;
    static constexpr std::uint32_t MinimumSightings = 16;

    // The limits the noise test applies to a sector of this size, and the bound each gives
    // on taking uniform random bytes for kept data.
    struct Limits {
        std::uint32_t maximumCount = 0;    // a byte value this often or more is no noise
        std::uint32_t minimumDistinct = 0; // fewer distinct byte values is no noise
        std::uint32_t repeatLength = 0;    // a repeat of this many bytes is no noise
        double countBound = 0;
        double distinctBound = 0;
        double repeatBound = 0;
    };
    static Limits LimitsFor(std::uint32_t sectorSize);
    const Limits& GetLimits() const { return m_limits; }

private:
    bool HasRepeat(const std::uint8_t* sector, const std::uint8_t* previous) const;

    std::uint32_t m_size;
    Limits m_limits;
    std::optional<std::uint8_t> m_defined;
    std::vector<std::vector<std::uint8_t>> m_learned;
    std::vector<std::uint64_t> m_learnedDigests;
    std::vector<std::uint32_t> m_sightings;
    std::shared_ptr<const ReadBeforeErase> m_readBefore;
    // The repeat test marks runs by 64 - m_bucketShift bits of a hash.
    std::uint32_t m_bucketShift = 0;
};
