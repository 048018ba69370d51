#include "Device/Actions/SectorMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct Chunk {
    std::uint64_t start;
    std::uint64_t count;
    bool operator==(const Chunk&) const = default;
};

std::vector<Chunk> Chunks(SectorMap& map, std::uint64_t limit)
{
    std::vector<Chunk> chunks;
    map.Reset();
    std::uint64_t start = 0;
    std::uint64_t count = 0;
    while (map.NextChunk(limit, start, count)) {
        chunks.push_back({ start, count });
    }
    return chunks;
}

struct FixedCase {
    const char* name;
    std::uint64_t total;
    std::uint64_t block;
    int selection; // 0 all, 1 boundaries, 2 percentage
    std::uint32_t percent;
    std::vector<SectorRange> expected;
};

TEST(SectorMapTest, FixedSelections)
{
    const FixedCase cases[] = {
        { "all", 1000, 8, 0, 0, { { 1000, 0 } } },
        { "all of nothing", 0, 8, 0, 0, {} },
        { "boundaries", 1000, 8, 1, 0, { { 8, 0 }, { 8, 992 } } },
        { "boundaries with block 0 as 1", 1000, 0, 1, 0, { { 1, 0 }, { 1, 999 } } },
        { "boundaries that would overlap", 12, 8, 1, 0, { { 12, 0 } } },
        { "boundaries that would meet", 16, 8, 1, 0, { { 16, 0 } } },
        { "91 percent", 1'000'000, 8, 2, 91, { { 1'000'000, 0 } } },
        { "100 percent", 1'000'000, 8, 2, 100, { { 1'000'000, 0 } } },
        { "10 percent on a region too small for slices", 20'000, 8, 2, 10, { { 20'000, 0 } } },
    };
    for (const FixedCase& c : cases) {
        SCOPED_TRACE(c.name);
        SectorMap map(c.total, c.block, 0, 0);
        if (c.selection == 0) {
            map.SelectAll();
        } else if (c.selection == 1) {
            map.SelectBoundaries();
        } else {
            map.SelectPercentage(c.percent);
        }
        EXPECT_EQ(map.GetRanges(), c.expected);
    }
}

TEST(SectorMapTest, NothingSelectedAtFirst)
{
    SectorMap map(1000, 1, 0, 0);
    EXPECT_EQ(map.GetSelectedCount(), 0u);
    std::uint64_t start = 0;
    std::uint64_t count = 0;
    EXPECT_FALSE(map.NextChunk(1024, start, count));
}

struct MapChunkCase {
    const char* name;
    std::uint64_t total;
    std::uint64_t block;
    bool boundaries;
    std::uint64_t limit;
    std::vector<Chunk> expected;
};

TEST(SectorMapTest, NextChunkSplitsRangesByTheLimit)
{
    const MapChunkCase cases[] = {
        { "2500 sectors by 1024", 2500, 1, false, 1024, { { 0, 1024 }, { 1024, 1024 }, { 2048, 452 } } },
        { "exact multiple", 2048, 1, false, 1024, { { 0, 1024 }, { 1024, 1024 } } },
        { "limit above the range", 100, 1, false, 1024, { { 0, 100 } } },
        { "limit 1", 3, 1, false, 1, { { 0, 1 }, { 1, 1 }, { 2, 1 } } },
        { "boundaries move to the next range", 1000, 8, true, 5, { { 0, 5 }, { 5, 3 }, { 992, 5 }, { 997, 3 } } },
        { "limit 0 gives nothing", 100, 1, false, 0, {} },
    };
    for (const MapChunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        SectorMap map(c.total, c.block, 0, 0);
        c.boundaries ? map.SelectBoundaries() : map.SelectAll();
        EXPECT_EQ(Chunks(map, c.limit), c.expected);
        // Reset starts over with the same chunks.
        EXPECT_EQ(Chunks(map, c.limit), c.expected);
    }
}

struct PercentageCase {
    std::uint64_t total;
    std::uint64_t block;
    std::uint32_t percent;
};

class SectorMapPercentageTest : public ::testing::TestWithParam<PercentageCase> {};

TEST_P(SectorMapPercentageTest, SampleKeepsItsRules)
{
    const PercentageCase c = GetParam();
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        SectorMap map(c.total, c.block, 0, 0);
        map.Seed(seed);
        map.SelectPercentage(c.percent);
        const auto& ranges = map.GetRanges();
        ASSERT_GE(ranges.size(), 2u);
        EXPECT_LE(ranges.size(), 2002u);

        const std::uint64_t target = c.percent * c.total / 100 + 1;
        EXPECT_GE(map.GetSelectedCount(), target);
        EXPECT_LT(map.GetSelectedCount(), c.total);

        // The first and the last physical block are always part of the sample.
        EXPECT_EQ(ranges.front().start, 0u);
        EXPECT_GE(ranges.front().count, c.block);
        EXPECT_EQ(ranges.back().start + ranges.back().count, c.total);
        EXPECT_GE(ranges.back().count, c.block);

        std::uint64_t end = 0;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_GT(ranges[i].count, 0u);
            EXPECT_GE(ranges[i].start, end) << "ranges ascend without overlapping";
            if (i > 0 && i + 1 < ranges.size()) {
                EXPECT_EQ(ranges[i].start % c.block, 0u) << "samples start on a physical block";
            }
            end = ranges[i].start + ranges[i].count;
        }
        EXPECT_LE(end, c.total);
    }
}

INSTANTIATE_TEST_SUITE_P(Regions, SectorMapPercentageTest,
                         ::testing::Values(PercentageCase { 10'000'000, 8, 10 }, PercentageCase { 10'000'000, 1, 10 },
                                           PercentageCase { 1'000'003, 8, 1 }, PercentageCase { 1'000'000, 8, 0 },
                                           PercentageCase { 50'000'000, 8, 90 }, PercentageCase { 100'000, 8, 5 }));

TEST(SectorMapPercentageTest, ALastSampleEndingInTheFinalPartialBlockReachesTheEnd)
{
    // Slices that barely hold two large samples, and a region ending in a partial block
    // (7 of 8 sectors): the last sample often ends inside that block, and its read must
    // still reach the region's last sector, which is no whole block of its own.
    constexpr std::uint64_t total = 10'000'007;
    int endedInside = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SectorMap map(total, 8, 0, 0);
        map.Seed(seed);
        map.SelectPercentage(90);
        const SectorRange& last = map.GetRanges().back();
        EXPECT_EQ(last.start + last.count, total) << seed;
        endedInside += last.count % 8 != 0;
        std::uint64_t start = 0;
        std::uint64_t count = 0;
        std::uint64_t end = 0;
        while (map.NextChunk(1024, start, count)) {
            end = start + count;
        }
        EXPECT_EQ(end, total) << seed;
    }
    EXPECT_GT(endedInside, 0) << "no seed placed the last sample in the final block";
}

TEST(SectorMapPercentageGrowth, StopsWhenNoRangeCanGrow)
{
    // 90 % of a region whose slices barely hold their samples: the samples and the
    // growth cannot reach the target, and the selection ends anyway.
    SectorMap map(200'000, 8, 0, 0);
    map.Seed(7);
    map.SelectPercentage(90);
    EXPECT_GT(map.GetSelectedCount(), 0u);
    EXPECT_LE(map.GetSelectedCount(), 200'000u);
}

TEST(SectorMapTest, LeftOutSectorsAreNeverSelected)
{
    SectorMap map(1000, 8, 16, 24);
    EXPECT_EQ(map.GetUsableCount(), 960u);
    map.SelectAll();
    EXPECT_EQ(map.GetRanges(), (std::vector<SectorRange> { { 960, 16 } }));
    map.SelectBoundaries();
    EXPECT_EQ(map.GetRanges(), (std::vector<SectorRange> { { 8, 16 }, { 8, 968 } }));

    SectorMap nothing(10, 1, 8, 8);
    EXPECT_EQ(nothing.GetUsableCount(), 0u);
    nothing.SelectAll();
    EXPECT_TRUE(nothing.GetRanges().empty());
}

// The sample beside a taken one: as many sectors, none of them taken, inside the usable
// region, in ascending runs that never overlap or meet; where the rest is no larger, all of it.
TEST(SectorMapTest, OutsideSampleOfTheSameSize)
{
    struct Case {
        const char* name;
        std::uint64_t total;
        std::uint64_t first;
        std::uint64_t reserved;
        int selection; // 0 all, 1 boundaries, 2 percentage
        std::uint32_t percent;
    };
    const Case cases[] = {
        { "beside a 10 percent sample", 1'000'000, 0, 0, 2, 10 },
        { "beside a 50 percent sample, more than the rest", 1'000'000, 0, 0, 2, 50 },
        { "beside the boundaries", 1'000'000, 0, 0, 1, 0 },
        { "beside the boundaries of a small region", 3, 0, 0, 1, 0 },
        { "beside everything", 1000, 0, 0, 0, 0 },
        { "with sectors left out at both ends", 1'000'000, 64, 128, 2, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectorMap taken(c.total, 1, c.first, c.reserved);
        taken.Seed(5);
        if (c.selection == 0) {
            taken.SelectAll();
        } else if (c.selection == 1) {
            taken.SelectBoundaries();
        } else {
            taken.SelectPercentage(c.percent);
        }
        SectorMap outside(c.total, 1, c.first, c.reserved);
        outside.Seed(9);
        outside.SelectOutside(taken);

        std::vector<bool> isTaken(c.total, false);
        for (const SectorRange& range : taken.GetRanges()) {
            for (std::uint64_t lba = range.start; lba < range.start + range.count; ++lba) {
                isTaken[lba] = true;
            }
        }
        std::uint64_t rest = 0;
        for (std::uint64_t lba = c.first; lba < c.total - c.reserved; ++lba) {
            rest += isTaken[lba] ? 0 : 1;
        }
        std::uint64_t end = 0;
        for (const SectorRange& range : outside.GetRanges()) {
            ASSERT_GT(range.count, 0u);
            EXPECT_GE(range.start, c.first);
            EXPECT_LE(range.start + range.count, c.total - c.reserved);
            if (&range != &outside.GetRanges().front()) {
                EXPECT_GT(range.start, end) << "ascending, apart";
            }
            end = range.start + range.count;
            for (std::uint64_t lba = range.start; lba < end; ++lba) {
                ASSERT_FALSE(isTaken[lba]) << lba;
            }
        }
        EXPECT_EQ(outside.GetSelectedCount(), std::min(taken.GetSelectedCount(), rest));
        if (taken.GetSelectedCount() < rest && taken.GetRanges().size() > 2) {
            // Spread like the taken sample, not one block.
            EXPECT_GE(outside.GetRanges().size(), taken.GetRanges().size() / 2);
        }
    }
}

// A sample drawn away from several sets of sectors at once (both samples of a marking pass
// and what the host touched, overlapping one another): as many sectors as wanted, none of
// them among those, spread over the whole usable region; all that is left when that is less.
TEST(SectorMapTest, ASampleAwayFromWhatWasSeen)
{
    constexpr std::uint64_t Total = 200'000;
    struct Case {
        const char* name;
        std::vector<SectorRange> avoid; // ascending by start
        std::uint64_t wanted;
        std::uint64_t runs;
        std::uint64_t selected;
    };
    std::vector<SectorRange> seen;
    for (std::uint64_t start = 0; start < Total; start += 1000) {
        seen.push_back({ 20, start });
        seen.push_back({ 50, start + 10 }); // overlaps the run before
    }
    seen.push_back({ 3000, 50'000 });
    std::sort(seen.begin(), seen.end(), [](const SectorRange& a, const SectorRange& b) {
        return a.start < b.start;
    });
    const Case cases[] = {
        { "beside overlapping sets", seen, 12'000, 400, 12'000 },
        { "one run", seen, 500, 1, 500 },
        { "more than is left", { { Total - 100, 50 } }, Total, 10, 100 },
        { "nothing left", { { Total, 0 } }, 10, 2, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectorMap map(Total, 1, 0, 0);
        map.Seed(11);
        map.SelectAwayFrom(c.avoid, c.wanted, c.runs);
        std::vector<bool> avoided(Total, false);
        for (const SectorRange& range : c.avoid) {
            for (std::uint64_t lba = range.start; lba < range.start + range.count; ++lba) {
                avoided[lba] = true;
            }
        }
        for (const SectorRange& range : map.GetRanges()) {
            for (std::uint64_t lba = range.start; lba < range.start + range.count; ++lba) {
                ASSERT_FALSE(avoided[lba]) << lba;
            }
        }
        EXPECT_EQ(map.GetSelectedCount(), c.selected);
        if (c.runs > 100) {
            const auto& ranges = map.GetRanges();
            ASSERT_FALSE(ranges.empty());
            EXPECT_LT(ranges.front().start, Total / 10) << "from near the start";
            EXPECT_GT(ranges.back().start, Total - Total / 10) << "to near the end";
            EXPECT_GE(ranges.size(), c.runs / 2);
        }
    }
}

} // namespace