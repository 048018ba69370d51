/*
 * Exercises Medium as a disk image in a temporary directory: bounds, geometry, key changes, fills
 * and persistence. Each test opens an image through the fixture, changes it, then compares what
 * reads return with bytes computed in the test. Offsets often fall inside a sector or block, so
 * the partial paths run as well as the aligned ones.
 */
#include "emulator/core/Medium.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using emu::Medium;

namespace {

class MediumTest : public ::testing::Test {
protected:
    // The path is fixed, so a second call within one test reopens the same image. A failed open is
    // only recorded here, and the caller still receives the null pointer.
    std::shared_ptr<Medium> Open(uint64_t size = 1 << 20, uint32_t logical = 512, uint32_t physical = 4096)
    {
        QString error;
        auto medium = Medium::Open(dir.filePath("disk.img"), size, logical, physical, &error);
        EXPECT_NE(medium, nullptr) << error.toStdString();
        return medium;
    }
    std::vector<uint8_t> Read(Medium& medium, uint64_t offset, size_t length)
    {
        // The 0xEE prefill keeps a read that leaves the buffer untouched from passing as zeroes.
        std::vector<uint8_t> out(length, 0xEE);
        EXPECT_TRUE(medium.Read(offset, out));
        return out;
    }
    static std::vector<uint8_t> Bytes(size_t length, uint8_t seed)
    {
        std::vector<uint8_t> bytes(length);
        // Steps of 7 modulo 256 make neighbouring bytes differ, so shifted data shows: seed 3
        // gives 3, 10, 17. The sequence repeats every 256 bytes.
        for (size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<uint8_t>(seed + i * 7);
        return bytes;
    }
    QTemporaryDir dir;
};

TEST_F(MediumTest, NewMediumReadsZeroesAndKeepsWrites)
{
    auto medium = Open();
    EXPECT_EQ(medium->LogicalSectors(), 2048u);
    EXPECT_EQ(Read(*medium, 0, 512), std::vector<uint8_t>(512, 0));
    const auto data = Bytes(1536, 3);
    // Bytes 1000 to 2535 start and end inside a sector.
    ASSERT_TRUE(medium->Write(1000, data));
    EXPECT_EQ(Read(*medium, 1000, 1536), data);
}

TEST_F(MediumTest, RejectsRangesOutsideTheMedium)
{
    auto medium = Open(4096);
    std::vector<uint8_t> buffer(512);
    EXPECT_FALSE(medium->Read(4096 - 256, buffer));
    EXPECT_FALSE(medium->Write(8192, buffer));
    EXPECT_FALSE(medium->FillZero(4000, 512));
    // 3584 + 512 is exactly 4096, so a range may end at the medium's last byte.
    EXPECT_TRUE(medium->Read(4096 - 512, buffer));
}

TEST_F(MediumTest, RejectsBadGeometry)
{
    struct Case {
        uint64_t size;
        uint32_t logical;
        uint32_t physical;
    };
    // In order: a size that is no multiple of the sector, a 520-byte sector, a physical sector
    // smaller than the logical one, an empty medium, and a physical sector of three logical ones.
    const Case cases[]
        = { { 1000, 512, 512 }, { 4096, 520, 520 }, { 4096, 4096, 512 }, { 0, 512, 512 }, { 8192, 512, 1536 } };
    for (const auto& c : cases) {
        QString error;
        EXPECT_EQ(Medium::Open(dir.filePath("bad.img"), c.size, c.logical, c.physical, &error), nullptr) << c.size;
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST_F(MediumTest, CryptoEraseMakesOldDataUnreadableAndNewDataReadable)
{
    auto medium = Open();
    const auto secret = Bytes(4096, 42);
    ASSERT_TRUE(medium->Write(8192, secret));
    EXPECT_EQ(medium->MediaKeyGeneration(), 0u);
    ASSERT_TRUE(medium->ChangeMediaKey());
    EXPECT_EQ(medium->MediaKeyGeneration(), 1u);
    const auto after = Read(*medium, 8192, 4096);
    EXPECT_NE(after, secret);
    EXPECT_NE(Read(*medium, 0, 512), std::vector<uint8_t>(512, 0)) << "unwritten areas must not read as zeroes either";
    const auto fresh = Bytes(700, 9);
    ASSERT_TRUE(medium->Write(100, fresh)); // unaligned: read-modify-write under the new key
    EXPECT_EQ(Read(*medium, 100, 700), fresh);
}

TEST_F(MediumTest, FullFillSetsTheBackgroundWithoutWritingBlocks)
{
    auto medium = Open(64 << 20);
    ASSERT_TRUE(medium->Write(0, Bytes(1 << 20, 1)));
    const uint8_t pattern[] = { 0xDE, 0xAD, 0xBE, 0xEF };
    ASSERT_TRUE(medium->FillPattern(0, medium->SizeBytes(), pattern));
    // 4094 % 4 is 2, so the read starts at 0xBE, and it crosses the 4096 boundary to show that the
    // pattern continues there.
    const auto bytes = Read(*medium, 4094, 8);
    const std::vector<uint8_t> expected { 0xBE, 0xEF, 0xDE, 0xAD, 0xBE, 0xEF, 0xDE, 0xAD };
    EXPECT_EQ(bytes, expected);
    struct stat info {};
    ASSERT_EQ(::stat(medium->ImagePath().toLocal8Bit().constData(), &info), 0);
    EXPECT_LT(info.st_blocks * 512, 1 << 20) << "a whole-medium fill must not allocate the image";
    // A partial write over the pattern background keeps the rest of its block.
    ASSERT_TRUE(medium->Write(512, std::vector<uint8_t>(512, 0x11)));
    EXPECT_EQ(Read(*medium, 0, 4)[0], 0xDE);
    EXPECT_EQ(Read(*medium, 1024, 4), (std::vector<uint8_t> { 0xDE, 0xAD, 0xBE, 0xEF }));
}

TEST_F(MediumTest, PartialFillsAffectOnlyTheirRange)
{
    auto medium = Open();
    const auto data = Bytes(64 * 1024, 5);
    ASSERT_TRUE(medium->Write(0, data));
    // The range ends at 21000, so with 4096-byte blocks both its first and last block are only
    // partly cleared.
    ASSERT_TRUE(medium->FillZero(1000, 20000));
    const auto after = Read(*medium, 0, 64 * 1024);
    for (size_t i = 0; i < after.size(); ++i) {
        const uint8_t expected = (i >= 1000 && i < 21000) ? 0 : data[i];
        ASSERT_EQ(after[i], expected) << i;
    }
    const uint8_t pattern[] = { 1, 2, 3 };
    ASSERT_TRUE(medium->FillPattern(30000, 10, pattern));
    EXPECT_EQ(Read(*medium, 30000, 4), (std::vector<uint8_t> { 1, 2, 3, 1 }));
}

TEST_F(MediumTest, StateSurvivesReopening)
{
    const auto data = Bytes(512, 77);
    {
        // The scope destroys the first Medium before the reopen, so the key generation and data
        // must come from storage.
        auto medium = Open();
        ASSERT_TRUE(medium->ChangeMediaKey());
        ASSERT_TRUE(medium->Write(512, data));
    }
    auto reopened = Open();
    EXPECT_EQ(reopened->MediaKeyGeneration(), 1u);
    EXPECT_EQ(Read(*reopened, 512, 512), data);
}

} // namespace
