#include "Device/Buffers/MersenneTwister.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// The same sequence as the standard engine, across state renewals and whether
// values are taken one by one or in runs of any length.
TEST(MersenneTwisterTest, MatchesTheStandardEngine)
{
    const std::uint32_t seeds[] = { 0, 1, 5489, 0xFFFFFFFFu, 123456789 };
    const std::size_t runs[] = { 1, 623, 624, 625, 7, 1500, 2, 3000 };
    for (std::uint32_t seed : seeds) {
        std::mt19937 reference(seed);
        Buffers::MersenneTwister generator(seed);
        for (std::size_t run : runs) {
            std::vector<std::uint32_t> values(run);
            if (run == 1) {
                values[0] = generator.Next();
            } else {
                generator.Generate(values.data(), run);
            }
            for (std::size_t i = 0; i < run; ++i) {
                ASSERT_EQ(values[i], reference()) << "seed " << seed << " run " << run << " index " << i;
            }
        }
    }
}
