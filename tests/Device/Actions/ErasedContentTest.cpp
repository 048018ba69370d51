#include "Device/Actions/ErasedContent.h"
#include "Device/Actions/ReadBeforeErase.h"

#include "support/EraseTestDrives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using Sector = std::vector<std::uint8_t>;

Sector Noise(std::mt19937_64& random, std::size_t size)
{
    Sector bytes(size);
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(8, size - i));
    }
    return bytes;
}

// The period's bytes drawn at random, repeated from the start of the first sector over two.
std::pair<Sector, Sector> Periodic(std::mt19937_64& random, std::size_t period, std::size_t size)
{
    const Sector base = Noise(random, period);
    Sector first(size);
    Sector second(size);
    for (std::size_t i = 0; i < size; ++i) {
        first[i] = base[i % period];
        second[i] = base[(size + i) % period];
    }
    return { first, second };
}

Sector Text(const std::string& text, std::size_t size)
{
    Sector bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(text[i % text.size()]);
    }
    return bytes;
}

} // namespace

// Each limit keeps its share of the bound, and the three together stay below 1e-15 per
// sector, for the sector sizes drives have.
TEST(ErasedContentTest, TheNoiseTestsBoundsStayBelowTheTarget)
{
    for (const std::uint32_t size : { 512u, 520u, 528u, 4096u, 4160u, 4224u }) {
        SCOPED_TRACE(size);
        const ErasedContent::Limits limits = ErasedContent::LimitsFor(size);
        EXPECT_GT(limits.repeatLength, 0u);
        EXPECT_LE(limits.maximumCount, size);
        EXPECT_LT(limits.countBound + limits.distinctBound + limits.repeatBound, 1e-15);
    }
    const ErasedContent::Limits limits = ErasedContent::LimitsFor(512);
    EXPECT_EQ(limits.maximumCount, 26u);
    EXPECT_EQ(limits.minimumDistinct, 176u);
    EXPECT_EQ(limits.repeatLength, 8u);
}

// A new key's output passes, alone, after a sector of anything, and on larger sectors.
TEST(ErasedContentTest, NoiseReadsAsErased)
{
    std::mt19937_64 random(20260101);
    for (const std::uint32_t size : { 512u, 4096u }) {
        SCOPED_TRACE(size);
        const ErasedContent content(size);
        const Sector zeros(size, 0);
        const Sector text = Text("the quick brown fox jumps over the lazy dog ", size);
        Sector previous = Noise(random, size);
        const int rounds = size == 512 ? 8000 : 400;
        int kept = 0;
        for (int round = 0; round < rounds; ++round) {
            const Sector sector = Noise(random, size);
            const Sector* before[] = { nullptr, &previous, &zeros, &text };
            for (const Sector* other : before) {
                kept += content.IsErased(sector.data(), other ? other->data() : nullptr) ? 0 : 1;
            }
            previous = sector;
        }
        EXPECT_EQ(kept, 0);
    }
}

// What a drive keeps is no noise: text, file-system structures, a pattern repeated at any
// period up to a sector (alone where a sector shows the repeat, with the sector before it
// for every period), the test drives' own image, and a sector whose second half alone
// holds data.
TEST(ErasedContentTest, KeptDataIsNotErased)
{
    std::mt19937_64 random(7);
    const ErasedContent content(512);
    const auto kept = [&content](const Sector& sector, const Sector* previous = nullptr) {
        return !content.IsErased(sector.data(), previous ? previous->data() : nullptr);
    };

    EXPECT_TRUE(kept(Text("Minutes of the meeting held on the third of March, in the small hall. ", 512)));
    EXPECT_TRUE(kept(Text("Ünïcødé tëxt, 日本語のテキスト, кириллица и греческий αβγ. ", 512)));
    EXPECT_TRUE(
        kept(Text("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0NTY3ODk+Lw==\n", 512)));
    Sector hex = Text("0123456789abcdef", 512);
    std::shuffle(hex.begin(), hex.end(), random);
    EXPECT_TRUE(kept(hex)) << "hexadecimal digits in any order";

    // A FAT: one 32-bit entry per cluster, each the next.
    Sector fat(512, 0);
    for (std::uint32_t i = 0; i < 128; ++i) {
        const std::uint32_t next = 0x1234 + i;
        std::memcpy(fat.data() + 4 * i, &next, 4);
    }
    EXPECT_TRUE(kept(fat));
    // A boot sector: a jump, an OEM name, a parameter block, code and the signature.
    Sector boot(512, 0);
    const char head[] = "\xEB\x58\x90MSDOS5.0\x00\x02\x08\x20\x00\x02";
    std::memcpy(boot.data(), head, sizeof(head) - 1);
    const Sector code = Noise(random, 420);
    std::copy(code.begin(), code.end(), boot.begin() + 90);
    boot[510] = 0x55;
    boot[511] = 0xAA;
    EXPECT_TRUE(kept(boot));
    // An inode table block: a few fields each, the rest zero.
    Sector inodes(512, 0);
    for (std::size_t at = 0; at < 512; at += 128) {
        const Sector fields = Noise(random, 40);
        std::copy(fields.begin(), fields.end(), inodes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    EXPECT_TRUE(kept(inodes));

    for (std::size_t period = 2; period <= 512; ++period) {
        SCOPED_TRACE(period);
        const auto [first, second] = Periodic(random, period, 512);
        EXPECT_TRUE(kept(second, &first));
        if (period <= 449) {
            EXPECT_TRUE(kept(first)) << "alone";
        }
    }
    const QByteArray image = EraseTestDrives::OriginalContent();
    for (const std::size_t lba : { 0u, 1u, 250u, 70000u, 147455u }) {
        SCOPED_TRACE(lba);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.constData()) + lba * 512;
        EXPECT_TRUE(kept(Sector(bytes, bytes + 512)));
    }

    // The first half zeros, the second text, or noise: one byte value is judged over the
    // whole sector.
    Sector halfText(512, 0);
    const Sector words = Text("kept in the second half only ", 256);
    std::copy(words.begin(), words.end(), halfText.begin() + 256);
    EXPECT_TRUE(kept(halfText));
    EXPECT_FALSE(ErasedContent::OneByteValue(halfText.data(), 512));
    Sector halfNoise(512, 0);
    const Sector tail = Noise(random, 256);
    std::copy(tail.begin(), tail.end(), halfNoise.begin() + 256);
    EXPECT_TRUE(kept(halfNoise));
    Sector lastByte(512, 0);
    lastByte[511] = 1;
    EXPECT_TRUE(kept(lastByte));
}

// One byte value passes unless the method defines what it leaves; then only that value
// passes, and noise neither. What the marked sample read after the erase passes too, but
// only that, and noise or one byte value are never learned.
TEST(ErasedContentTest, DefinedAndLearnedContent)
{
    std::mt19937_64 random(3);
    const Sector zeros(512, 0);
    const Sector ones(512, 0xFF);
    const Sector noise = Noise(random, 512);
    Sector vendor(512);
    for (std::size_t i = 0; i < 512; ++i) {
        vendor[i] = std::array<std::uint8_t, 4> { 0xDE, 0xAD, 0xBE, 0xEF }[i % 4];
    }
    Sector other = vendor;
    other[100] ^= 1;

    ErasedContent any(512);
    EXPECT_TRUE(any.IsErased(zeros.data(), nullptr));
    EXPECT_TRUE(any.IsErased(ones.data(), nullptr));
    EXPECT_TRUE(any.IsErased(noise.data(), nullptr));
    EXPECT_FALSE(any.IsErased(vendor.data(), nullptr));
    any.Learn(noise.data());
    any.Learn(ones.data());
    EXPECT_EQ(any.GetLearnedCount(), 0u);
    // Given by enough marked sectors, and only then.
    for (std::uint32_t i = 1; i < ErasedContent::MinimumSightings; ++i) {
        any.Learn(vendor.data());
    }
    EXPECT_EQ(any.GetLearnedCount(), 0u);
    EXPECT_FALSE(any.IsErased(vendor.data(), nullptr));
    any.Learn(vendor.data());
    EXPECT_EQ(any.GetLearnedCount(), 1u);
    EXPECT_TRUE(any.IsErased(vendor.data(), nullptr));
    EXPECT_FALSE(any.IsErased(other.data(), nullptr));

    ErasedContent defined(512);
    defined.Define(0x00);
    defined.Learn(vendor.data());
    EXPECT_TRUE(defined.IsErased(zeros.data(), nullptr));
    EXPECT_FALSE(defined.IsErased(ones.data(), nullptr));
    EXPECT_FALSE(defined.IsErased(noise.data(), nullptr));
    EXPECT_FALSE(defined.IsErased(vendor.data(), nullptr));
    Sector halfDefined(512, 0);
    halfDefined[300] = 0x20;
    EXPECT_FALSE(defined.IsErased(halfDefined.data(), nullptr));

    // At most so many contents are kept.
    ErasedContent capped(512);
    for (std::size_t i = 0; i < ErasedContent::MaximumLearned + 5; ++i) {
        const Sector learned = Periodic(random, 8, 512).first;
        for (std::uint32_t seen = 0; seen < ErasedContent::MinimumSightings; ++seen) {
            capped.Learn(learned.data());
        }
    }
    EXPECT_EQ(capped.GetLearnedCount(), ErasedContent::MaximumLearned);
}

// A content that may be the user's data is never the erased look, however many marked sectors
// give it: one with more data of its own than a short pattern (a copy of a program, a longer
// record), or one a read before the erase returned. A short pattern no read returned is.
TEST(ErasedContentTest, OnlyAShortPatternNoReadReturnedIsLearned)
{
    std::mt19937_64 random(17);
    const auto learnedOften = [](ErasedContent& content, const Sector& sector) {
        for (std::uint32_t i = 0; i < 4 * ErasedContent::MinimumSightings; ++i) {
            content.Learn(sector.data());
        }
        return content.IsErased(sector.data(), nullptr);
    };
    Sector program(512);
    for (std::size_t i = 0; i < program.size(); ++i) {
        // Code-like: small values, many zeros, no period.
        program[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 0 : (i * i * 31 + i / 5) % 97);
    }
    ASSERT_EQ(ErasedContent::Period(program.data(), 512), 0u);
    const Sector longRecord = Periodic(random, ErasedContent::MaximumPeriod + 1, 512).first;
    const Sector shortRecord = Periodic(random, ErasedContent::MaximumPeriod, 512).first;
    const Sector readBefore = Periodic(random, 12, 512).first;
    EXPECT_EQ(ErasedContent::Period(shortRecord.data(), 512), ErasedContent::MaximumPeriod);
    EXPECT_EQ(ErasedContent::Period(readBefore.data(), 512), 12u);

    auto read = std::make_shared<ReadBeforeErase>();
    // The reads before the erase: text, zeros, noise and one short pattern.
    Sector before;
    for (const Sector& sector : { Text("Minutes of the meeting held on the third of March. ", 512), Sector(512, 0),
                                  Noise(random, 512), program, readBefore }) {
        before.insert(before.end(), sector.begin(), sector.end());
    }
    read->Note(before.data(), 5, 512);
    EXPECT_TRUE(read->Holds(readBefore.data(), 512));
    EXPECT_FALSE(read->Holds(shortRecord.data(), 512));

    ErasedContent content(512);
    content.SetReadBeforeErase(read);
    EXPECT_FALSE(learnedOften(content, program));
    EXPECT_FALSE(learnedOften(content, longRecord));
    EXPECT_FALSE(learnedOften(content, readBefore));
    EXPECT_TRUE(learnedOften(content, shortRecord));
    EXPECT_EQ(content.GetLearnedCount(), 1u);

    // More short patterns read than are kept: none is learned any more.
    auto flooded = std::make_shared<ReadBeforeErase>();
    for (std::size_t i = 0; i <= ReadBeforeErase::MaximumKept; ++i) {
        flooded->Note(Periodic(random, 16, 512).first.data(), 1, 512);
    }
    ErasedContent overflowed(512);
    overflowed.SetReadBeforeErase(flooded);
    EXPECT_FALSE(learnedOften(overflowed, shortRecord));
}

namespace {

// The noise test as its limits state it, plainly: one count table, and every run at a
// multiple of 8 (of the sector or the one before it) compared with every run at a multiple
// of 7 elsewhere in the sector.
bool PlainNoise(const ErasedContent::Limits& limits, const Sector& sector, const Sector* previous)
{
    const std::uint32_t size = static_cast<std::uint32_t>(sector.size());
    std::array<std::uint32_t, 256> counts {};
    for (const std::uint8_t byte : sector) {
        ++counts[byte];
    }
    const auto distinct = std::count_if(counts.begin(), counts.end(), [](std::uint32_t c) {
        return c != 0;
    });
    if (*std::max_element(counts.begin(), counts.end()) >= limits.maximumCount
        || static_cast<std::uint32_t>(distinct) < limits.minimumDistinct) {
        return false;
    }
    const std::uint32_t length = limits.repeatLength;
    for (std::uint32_t query = 0; query + length <= size; query += 7) {
        for (std::uint32_t stored = 0; stored + length <= size; stored += 8) {
            if (stored != query && std::memcmp(sector.data() + stored, sector.data() + query, length) == 0) {
                return false;
            }
            if (previous && std::memcmp(previous->data() + stored, sector.data() + query, length) == 0) {
                return false;
            }
        }
    }
    return true;
}

// A sector of noise made to sit at one of the noise test's limits.
enum class Near { Nothing, CountLimit, DistinctLimit, Repeat, FirstEightBytes, OneByteShort };

Sector NearLimit(std::mt19937_64& random, Near near, const ErasedContent::Limits& limits, const Sector* before,
                 std::uint32_t size)
{
    Sector sector = Noise(random, size);
    const std::uint32_t length = limits.repeatLength;
    const auto runAt = [&](std::uint32_t stride) {
        return static_cast<std::uint32_t>(random() % ((size - length) / stride + 1)) * stride;
    };
    switch (near) {
    case Near::Nothing:
        break;
    case Near::CountLimit: {
        // One value just below the limit or at it.
        const std::uint8_t value = static_cast<std::uint8_t>(random());
        auto have = static_cast<std::uint32_t>(std::count(sector.begin(), sector.end(), value));
        const std::uint32_t want = limits.maximumCount - 1 + static_cast<std::uint32_t>(random() % 2);
        while (have < want) {
            std::uint8_t& byte = sector[random() % size];
            have += byte != value ? 1 : 0;
            byte = value;
        }
        break;
    }
    case Near::DistinctLimit: {
        // Just enough distinct values, or one too few, each at least once.
        const std::uint32_t values = limits.minimumDistinct - static_cast<std::uint32_t>(random() % 2);
        std::array<std::uint8_t, 256> set {};
        std::iota(set.begin(), set.end(), std::uint8_t { 0 });
        std::shuffle(set.begin(), set.end(), random);
        for (std::uint32_t i = 0; i < size; ++i) {
            sector[i] = set[i < values ? i : random() % values];
        }
        std::shuffle(sector.begin(), sector.end(), random);
        break;
    }
    case Near::Repeat:
    case Near::FirstEightBytes:
    case Near::OneByteShort: {
        // A run at a multiple of 8, of the sector or (every other time) of the one before,
        // copied to a multiple of 7: whole, its first eight bytes, or all but its last byte.
        const std::uint32_t bytes = near == Near::Repeat ? length : near == Near::FirstEightBytes ? 8 : length - 1;
        const std::uint8_t* from = (before && random() % 2 == 0 ? before->data() : sector.data()) + runAt(8);
        std::memmove(sector.data() + runAt(7), from, bytes);
        break;
    }
    }
    return sector;
}

} // namespace

// The judgement decides as the plain test does, alone and after a sector, on noise and on
// sectors made to sit at each limit, for small and large sectors (whose repeat length
// exceeds eight bytes).
TEST(ErasedContentTest, TheNoiseTestDecidesAsThePlainOne)
{
    std::mt19937_64 random(42);
    for (const std::uint32_t size : { 512u, 520u, 4096u, 4160u }) {
        SCOPED_TRACE(size);
        const ErasedContent content(size);
        const ErasedContent::Limits& limits = content.GetLimits();
        for (const Near near : { Near::Nothing, Near::CountLimit, Near::DistinctLimit, Near::Repeat,
                                 Near::FirstEightBytes, Near::OneByteShort }) {
            SCOPED_TRACE(static_cast<int>(near));
            const int rounds = size <= 520 ? 600 : 60;
            int mismatches = 0;
            int noise = 0;
            for (int round = 0; round < rounds; ++round) {
                const Sector before = Noise(random, size);
                const Sector* previous = round % 2 == 0 ? &before : nullptr;
                const Sector sector = NearLimit(random, near, limits, previous, size);
                const bool plain = PlainNoise(limits, sector, previous);
                mismatches += content.ReadsAsNoise(sector.data(), previous ? previous->data() : nullptr) != plain;
                noise += plain ? 1 : 0;
            }
            EXPECT_EQ(mismatches, 0);
            // Noise passes, a whole repeat mostly fails (unless copied onto itself), and
            // each limit is met from both sides.
            if (near == Near::Nothing) {
                EXPECT_EQ(noise, rounds);
            } else if (near == Near::Repeat) {
                EXPECT_LT(noise, rounds / 10);
            } else if (near == Near::CountLimit || near == Near::DistinctLimit) {
                EXPECT_GT(noise, 0);
                EXPECT_LT(noise, rounds);
            }
        }
    }
}
