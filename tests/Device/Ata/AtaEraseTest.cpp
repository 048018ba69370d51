#include "Device/Ata/AtaErase.h"

#include <gtest/gtest.h>

#include <string>

using namespace Ata::Erase;

TEST(AtaEraseTest, SecurityWord)
{
    const struct {
        std::uint16_t word;
        bool supported, enabled, locked, frozen, expired;
    } cases[] = {
        { 0x0000, false, false, false, false, false }, { 0x000B, true, true, false, true, false },
        { 0x0003, true, true, false, false, false },   { 0x0007, true, true, true, false, false },
        { 0x0011, true, false, false, false, true },   { 0x000E, false, false, false, false, false },
    };
    for (const auto& c : cases) {
        const SecurityState s = ReadSecurity(c.word);
        EXPECT_EQ(s.supported, c.supported) << std::hex << c.word;
        EXPECT_EQ(s.enabled, c.enabled) << std::hex << c.word;
        EXPECT_EQ(s.locked, c.locked) << std::hex << c.word;
        EXPECT_EQ(s.frozen, c.frozen) << std::hex << c.word;
        EXPECT_EQ(s.expired, c.expired) << std::hex << c.word;
    }
    EXPECT_TRUE(ReadSecurity(0x0021).enhancedSupported);
    EXPECT_FALSE(ReadSecurity(0x0020).enhancedSupported);
}

TEST(AtaEraseTest, PasswordBlocks)
{
    const std::string password(31, 'a');
    PasswordOptions erase;
    erase.enhanced = true;
    Ata::Block block = PasswordBlock(password, erase);
    EXPECT_EQ(block[0], 0x02);
    EXPECT_EQ(block[1], 0x00);
    EXPECT_EQ(std::string(block.begin() + 2, block.begin() + 33), password);
    EXPECT_EQ(block[33], 0) << "always one zero byte after the password";
    for (std::size_t i = 34; i < block.size(); ++i)
        ASSERT_EQ(block[i], 0) << i;

    PasswordOptions master;
    master.master = true;
    master.maximum = true;
    master.masterPasswordId = 0x1234;
    block = PasswordBlock("pw", master);
    EXPECT_EQ(block[0], 0x01);
    EXPECT_EQ(block[1], 0x01);
    EXPECT_EQ(block[2], 'p');
    EXPECT_EQ(block[4], 0);
    EXPECT_EQ(block[34], 0x34);
    EXPECT_EQ(block[35], 0x12);
}

TEST(AtaEraseTest, MasterPasswordRevision)
{
    EXPECT_EQ(NextMasterPasswordId(0x0001), 0x0002);
    EXPECT_EQ(NextMasterPasswordId(0xFFFE), 0x0001);
    EXPECT_EQ(NextMasterPasswordId(0x0000), 0x0000);
    EXPECT_EQ(NextMasterPasswordId(0xFFFF), 0xFFFF);
}

TEST(AtaEraseTest, EraseMinutes)
{
    const struct {
        std::uint16_t word;
        std::uint32_t minutes;
    } cases[] = { { 0x00FF, 508 }, { 0x0000, 0 }, { 0x803C, 120 }, { 0x0001, 2 }, { 0x00FE, 508 }, { 0x80FF, 510 } };
    for (const auto& c : cases)
        EXPECT_EQ(EraseMinutes(c.word), c.minutes) << std::hex << c.word;
}

TEST(AtaEraseTest, SanitizeFieldsPerMajorVersion)
{
    const struct {
        int version;
        std::uint8_t passes;
        bool invert;
        std::uint16_t overwriteCount, methodCount, statusCount;
        std::uint8_t device;
    } cases[] = {
        { 7, 16, false, 0x10, 0x10, 0x01, 0x00 },
        { 6, 16, false, 0x00, 0x00, 0x00, 0xA0 },
        { 9, 1, true, 0x91, 0x10, 0x01, 0x00 },
        { 5, 3, true, 0x83, 0x00, 0x00, 0xA0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OverwriteCount(c.version, c.passes, c.invert), c.overwriteCount) << c.version;
        EXPECT_EQ(MethodCount(c.version), c.methodCount);
        EXPECT_EQ(StatusClearCount(c.version), c.statusCount);
        EXPECT_EQ(SanitizeDevice(c.version), c.device);
    }
    EXPECT_EQ(OverwriteLba(0xDEADBEEF), 0x4F57DEADBEEFull);
}

TEST(AtaEraseTest, SanitizeProgress)
{
    EXPECT_DOUBLE_EQ(SanitizeProgress(0x4000, 0x8000), 50.0);
    EXPECT_DOUBLE_EQ(SanitizeProgress(0x0000, 0xFFFF), 100.0);
    EXPECT_DOUBLE_EQ(SanitizeProgress(0x8000, 0x1234), 100.0);
    EXPECT_DOUBLE_EQ(SanitizeProgress(0x4000, 0x0000), 0.0);
    EXPECT_DOUBLE_EQ(SanitizeProgress(0x4000, 0x12340000), 0.0) << "only LBA 15:0";
}
