#include "Device/Buffers/RepeatingBytes.h"

#include "Device/Buffers/PatternReference.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using Buffers::RepeatingBytes;

namespace {

const std::vector<std::uint8_t> kThree = { 0x92, 0x49, 0x24 };

std::vector<std::uint8_t> Repetition(const std::vector<std::uint8_t>& pattern, std::size_t length,
                                     std::size_t phase = 0)
{
    std::vector<std::uint8_t> out(length);
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = pattern[(phase + i) % pattern.size()];
    }
    return out;
}

std::vector<std::uint8_t> Pattern(std::size_t length)
{
    std::vector<std::uint8_t> pattern(length);
    for (std::size_t i = 0; i < length; ++i) {
        pattern[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    return pattern;
}

// Fills blockCount blocks of blockSize one after another, as an overwrite does.
std::vector<std::uint8_t> FillBlocks(RepeatingBytes& buffer, std::uint32_t blockSize, std::uint32_t blockCount)
{
    std::vector<std::uint8_t> data(static_cast<std::size_t>(blockSize) * blockCount);
    for (std::uint32_t i = 0; i < blockCount; ++i) {
        EXPECT_TRUE(buffer.Fill(data.data() + static_cast<std::size_t>(i) * blockSize, blockSize));
    }
    return data;
}

} // namespace

TEST(RepeatingBytesTest, PhaseCarriesAcrossBlocks)
{
    RepeatingBytes buffer(kThree.data(), 3);
    EXPECT_EQ(buffer.GetKind(), IBuffer::KindRepeatingBytes);
    const std::vector<std::uint8_t> data = FillBlocks(buffer, 512, 2);
    EXPECT_EQ(data[510], 0x92);
    EXPECT_EQ(data[511], 0x49);
    EXPECT_EQ(data[512], 0x24);
    EXPECT_EQ(data, Repetition(kThree, 1024));
}

TEST(RepeatingBytesTest, FillOfAnyLengthsIsOneRepetition)
{
    const std::size_t patternLengths[] = { 1, 2, 3, 5, 512, 1000, 70000 };
    const std::uint32_t blockLengths[] = { 4, 512, 100, 131072, 3, 65536 * 3 + 4 };
    for (std::size_t patternLength : patternLengths) {
        const std::vector<std::uint8_t> pattern = Pattern(patternLength);
        RepeatingBytes buffer(pattern.data(), static_cast<std::uint32_t>(patternLength));
        std::vector<std::uint8_t> all;
        for (std::uint32_t length : blockLengths) {
            std::vector<std::uint8_t> block(length);
            ASSERT_TRUE(buffer.Fill(block.data(), length));
            all.insert(all.end(), block.begin(), block.end());
        }
        EXPECT_EQ(all, Repetition(pattern, all.size())) << patternLength;
    }
}

TEST(RepeatingBytesTest, WithoutPatternNothingIsProduced)
{
    RepeatingBytes buffer(nullptr, 0);
    EXPECT_FALSE(buffer.IsInitialized());
    EXPECT_TRUE(buffer.GetPattern().empty());
    std::vector<std::uint8_t> data(512, 0);
    EXPECT_FALSE(buffer.Fill(data.data(), 512));
    std::int32_t count = -1;
    EXPECT_FALSE(buffer.Verify(data.data(), 512, 512, &count));
    EXPECT_EQ(count, -1);
}

TEST(RepeatingBytesTest, InitializeSetsThePatternAndStartsOver)
{
    RepeatingBytes buffer(kThree.data(), 3);
    std::vector<std::uint8_t> data(512);
    ASSERT_TRUE(buffer.Fill(data.data(), 512));

    const std::vector<std::uint8_t> sector = Pattern(512);
    buffer.Initialize(sector.data(), 512);
    EXPECT_TRUE(buffer.IsInitialized());
    EXPECT_EQ(buffer.GetPattern(), sector);
    ASSERT_TRUE(buffer.Fill(data.data(), 512));
    EXPECT_EQ(data, sector);

    buffer.Initialize(kThree.data(), 0);
    EXPECT_EQ(buffer.GetPattern(), sector);
}

TEST(RepeatingBytesTest, InitializeGivesAPatternToAnEmptyBuffer)
{
    RepeatingBytes buffer(nullptr, 0);
    const std::vector<std::uint8_t> sector = Pattern(512);
    buffer.Initialize(sector.data(), 512);
    EXPECT_TRUE(buffer.IsInitialized());
    std::vector<std::uint8_t> device = Repetition(sector, 8 * 512);
    std::int32_t count = -1;
    EXPECT_TRUE(buffer.Verify(device.data(), 8 * 512, 512, &count));
    EXPECT_EQ(count, 0);
}

// A block that starts inside a 3-byte pattern is recognised; the pattern itself
// stays as it was given.
TEST(RepeatingBytesTest, BlockStartingInsideThePatternPasses)
{
    for (std::size_t phase : { 1, 2 }) {
        RepeatingBytes buffer(kThree.data(), 3);
        const std::vector<std::uint8_t> data = Repetition(kThree, 2048, phase);
        std::int32_t count = -1;
        EXPECT_TRUE(buffer.Verify(data.data(), 2048, 512, &count)) << phase;
        EXPECT_EQ(count, 0);
        EXPECT_EQ(buffer.GetPattern(), kThree);
    }
}

// Blocks filled one by one and read back in other block sizes: the phase carried
// from block to block keeps every sector in step.
TEST(RepeatingBytesTest, VerifyCarriesThePhaseAcrossBlocks)
{
    RepeatingBytes writer(kThree.data(), 3);
    const std::vector<std::uint8_t> data = FillBlocks(writer, 512, 32);
    RepeatingBytes reader(kThree.data(), 3);
    for (std::size_t offset = 0; offset < data.size(); offset += 4 * 512) {
        std::int32_t count = -1;
        EXPECT_TRUE(reader.Verify(data.data() + offset, 4 * 512, 512, &count)) << offset;
        EXPECT_EQ(count, 0);
    }
}

TEST(RepeatingBytesTest, BadSectorsAreCountedExactlyForAnyPatternLength)
{
    struct Case {
        std::size_t patternLength;
        std::vector<std::uint32_t> bad;
    };
    const Case cases[] = {
        { 3, { 0, 2 } },    { 3, { 1 } },    { 3, { 0 } },      { 3, { 3 } },       { 4, { 0, 2 } },
        { 5, { 0, 1, 2 } }, { 7, { 2, 3 } }, { 512, { 0, 2 } }, { 1000, { 1, 3 } }, { 2048, { 0, 3 } },
    };
    for (const auto& c : cases) {
        for (std::uint32_t offsetInSector : { 0u, 1u, 255u, 511u }) {
            const std::vector<std::uint8_t> pattern = Pattern(c.patternLength);
            RepeatingBytes buffer(pattern.data(), static_cast<std::uint32_t>(c.patternLength));
            std::vector<std::uint8_t> data = Repetition(pattern, 4 * 512);
            PatternReference::DamageAt(data, 512, c.bad, offsetInSector);
            std::int32_t count = -1;
            EXPECT_FALSE(buffer.Verify(data.data(), 4 * 512, 512, &count));
            EXPECT_EQ(count, static_cast<std::int32_t>(c.bad.size()))
                << "pattern " << c.patternLength << " offset " << offsetInSector;
        }
    }
}

// A partial verification reads blocks that are not contiguous: each block's phase
// is found again from its first good sector, even when its first sectors are bad.
TEST(RepeatingBytesTest, JumpsBetweenBlocksAreFollowed)
{
    std::mt19937 random(5);
    for (std::size_t patternLength : { 3, 5, 1000 }) {
        const std::vector<std::uint8_t> pattern = Pattern(patternLength);
        RepeatingBytes writer(pattern.data(), static_cast<std::uint32_t>(patternLength));
        std::vector<std::uint8_t> device = FillBlocks(writer, 512, 256);
        RepeatingBytes reader(pattern.data(), static_cast<std::uint32_t>(patternLength));
        struct Read {
            std::uint32_t firstSector;
            std::uint32_t sectors;
            std::vector<std::uint32_t> bad; // relative to the block
        };
        const Read reads[] = {
            { 10, 4, {} },      { 40, 8, { 0, 1, 5 } }, { 41, 3, {} },
            { 100, 16, { 0 } }, { 7, 1, {} },           { 200, 8, { 1, 2, 3, 4, 5, 6, 7 } },
        };
        for (const auto& read : reads) {
            std::vector<std::uint8_t> block(device.begin() + read.firstSector * 512,
                                            device.begin() + (read.firstSector + read.sectors) * 512);
            PatternReference::Damage(block, 512, read.bad, random);
            std::int32_t count = -1;
            reader.Verify(block.data(), static_cast<std::uint32_t>(block.size()), 512, &count);
            EXPECT_EQ(count, static_cast<std::int32_t>(read.bad.size()))
                << "pattern " << patternLength << " at " << read.firstSector;
        }
    }
}

TEST(RepeatingBytesTest, ForeignDataFailsEverySector)
{
    RepeatingBytes buffer(kThree.data(), 3);
    std::vector<std::uint8_t> zeros(4 * 512, 0);
    std::int32_t count = -1;
    EXPECT_FALSE(buffer.Verify(zeros.data(), 4 * 512, 512, &count));
    EXPECT_EQ(count, 4);
}

TEST(RepeatingBytesTest, SectorSizeZeroLeavesTheCount)
{
    RepeatingBytes buffer(kThree.data(), 3);
    std::vector<std::uint8_t> data = Repetition(kThree, 512);
    std::int32_t count = 9;
    EXPECT_FALSE(buffer.Verify(data.data(), 512, 0, &count));
    EXPECT_EQ(count, 9);
}

// A sector read back from a pattern read off the drive: a zero sector against a
// pattern that is zero but for a stamp matches under no phase, and the search
// for one stays cheap.
TEST(RepeatingBytesTest, ZeroSectorsAgainstAMostlyZeroPattern)
{
    std::vector<std::uint8_t> pattern(4096, 0);
    pattern[3000] = 0x7E;
    RepeatingBytes buffer(pattern.data(), 4096);
    std::vector<std::uint8_t> zeros(256 * 4096, 0);
    std::int32_t count = -1;
    EXPECT_FALSE(buffer.Verify(zeros.data(), static_cast<std::uint32_t>(zeros.size()), 4096, &count));
    EXPECT_EQ(count, 256);
}

// Sectors longer than the buffer's compare window are found and judged whole.
TEST(RepeatingBytesTest, SectorsLongerThanTheWindow)
{
    const std::uint32_t sectorSize = 256 * 1024;
    RepeatingBytes buffer(kThree.data(), 3);
    std::vector<std::uint8_t> data = Repetition(kThree, 2 * sectorSize, 1);
    std::int32_t count = -1;
    EXPECT_TRUE(buffer.Verify(data.data(), 2 * sectorSize, sectorSize, &count));
    EXPECT_EQ(count, 0);

    data[sectorSize - 1] ^= 0x01;
    RepeatingBytes fresh(kThree.data(), 3);
    EXPECT_FALSE(fresh.Verify(data.data(), 2 * sectorSize, sectorSize, &count));
    EXPECT_EQ(count, 1);
}
