#pragma once

#include <cstdint>
#include <random>
#include <vector>

// A run of logical sectors.
struct SectorRange {
    std::uint64_t count = 0;
    std::uint64_t start = 0;

    bool operator==(const SectorRange&) const = default;
};

// The sectors that an overwrite or a verification covers, as ascending ranges that
// never overlap, with a cursor that hands them out in chunks. A map is filled once
// before the passes that share it run; each pass rewinds the cursor with Reset.
class SectorMap {
public:
    // total: the device's sector count; block: logical sectors per physical sector
    // (0 counts as 1); first and reserved: sectors left out at the start and at the end.
    SectorMap(std::uint64_t total, std::uint64_t block, std::uint64_t first, std::uint64_t reserved);

    // Every usable sector.
    void SelectAll();
    // The first and the last physical block of the usable region.
    void SelectBoundaries();
    // A random sample of at least percent of the usable region plus one sector, made
    // of whole physical blocks, always with the first and the last block; above 90 %
    // (or on a region too small to slice) every sector.
    void SelectPercentage(std::uint32_t percent);
    // A random sample of as many sectors as `taken` selects, none of them among those, in
    // as many runs as it has and spread over the rest of the usable region; every sector
    // it leaves out when there are no more than that.
    void SelectOutside(const SectorMap& taken);
    // The same with the sectors to keep away from (ascending by start, overlaps allowed),
    // the number wanted and the runs to spread them in given.
    void SelectAwayFrom(const std::vector<SectorRange>& avoid, std::uint64_t wanted, std::uint64_t runCount);

    void Reset();
    // The next chunk of at most limit sectors; false once every range has been handed out.
    bool NextChunk(std::uint64_t limit, std::uint64_t& start, std::uint64_t& count);

    std::uint64_t GetSelectedCount() const;
    // The sectors that could be selected: all but the ones left out.
    std::uint64_t GetUsableCount() const;
    const std::vector<SectorRange>& GetRanges() const { return m_ranges; }

    // Fixes the sampling sequence, for reproducing a sample.
    void Seed(std::uint32_t seed) { m_generator.seed(seed); }

private:
    // Appends two sample blocks of sampleSize sectors inside the slice; false, with
    // nothing added, when no place was found.
    bool PlaceSampleBlocks(std::uint64_t sliceStart, std::uint64_t sliceSize, std::uint64_t sampleSize);
    std::uint64_t AlignUp(std::uint64_t sector) const;
    // A uniform draw from 0 to limit inclusive.
    std::uint64_t Draw(std::uint64_t limit);
    // End of the usable region (one past its last sector).
    std::uint64_t UsableEnd() const { return m_total - m_reserved; }

    std::mt19937 m_generator;
    std::vector<SectorRange> m_ranges;
    std::size_t m_range = 0;
    std::uint64_t m_position = 0;
    std::uint64_t m_total;
    std::uint64_t m_block;
    std::uint64_t m_first;
    std::uint64_t m_reserved;
};
