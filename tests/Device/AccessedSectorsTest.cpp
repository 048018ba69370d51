#include "Device/AccessedSectors.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

// The record of what the host touched: runs that neither overlap nor touch, whatever order
// and overlap the transfers came in.
TEST(AccessedSectorsTest, TransfersMergeIntoRunsApart)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> notes; // first, count
        std::vector<SectorRange> runs;
    };
    const Case cases[] = {
        { "nothing", {}, {} },
        { "an empty transfer", { { 5, 0 } }, {} },
        { "chunks of one pass", { { 0, 8 }, { 8, 8 }, { 16, 4 } }, { { 20, 0 } } },
        { "apart, out of order", { { 100, 4 }, { 10, 2 } }, { { 2, 10 }, { 4, 100 } } },
        { "overlapping and inside", { { 10, 10 }, { 15, 10 }, { 12, 2 } }, { { 15, 10 } } },
        { "one that joins two", { { 0, 4 }, { 8, 4 }, { 4, 4 } }, { { 12, 0 } } },
        { "one that covers several", { { 2, 1 }, { 6, 1 }, { 9, 1 }, { 0, 20 } }, { { 20, 0 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessedSectors accessed;
        std::uint64_t count = 0;
        for (const auto& [first, sectors] : c.notes) {
            accessed.Note(first, sectors);
        }
        EXPECT_EQ(accessed.Runs(), c.runs);
        for (const SectorRange& run : c.runs) {
            count += run.count;
        }
        EXPECT_EQ(accessed.Count(), count);
    }
}

// A pass transfers on several threads at once: nothing is lost.
TEST(AccessedSectorsTest, ThreadsNoteAtOnce)
{
    AccessedSectors accessed;
    std::vector<std::thread> threads;
    for (std::uint64_t lane = 0; lane < 4; ++lane) {
        threads.emplace_back([&accessed, lane] {
            for (std::uint64_t chunk = lane; chunk < 4000; chunk += 4) {
                accessed.Note(chunk * 8, 8);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(accessed.Runs(), (std::vector<SectorRange> { { 32000, 0 } }));
}
