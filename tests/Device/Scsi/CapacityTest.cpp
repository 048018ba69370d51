/*
 * Feeds hand-made READ CAPACITY answers to the two decoders and checks the big-endian fields they
 * return. The 10-byte command's answer is covered by single tests, the 16-byte one by a table
 * whose rows also say whether decoding must succeed. An answer too short for its fields has to
 * give no value.
 */
#include "Device/Scsi/Capacity.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ReadCapacity10Test, LastLbaAndBlockLength)
{
    const std::vector<std::uint8_t> data = { 0x00, 0x3F, 0xFF, 0xFF, 0x00, 0x00, 0x10, 0x00 };
    const auto capacity = Scsi::DecodeReadCapacity10(data);
    ASSERT_TRUE(capacity);
    EXPECT_EQ(capacity->lastLba, 0x003FFFFFu);
    EXPECT_EQ(capacity->blockLength, 4096u);
}

TEST(ReadCapacity10Test, ShortAnswerIsRejected)
{
    const std::vector<std::uint8_t> data = { 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02 };
    EXPECT_FALSE(Scsi::DecodeReadCapacity10(data));
}

struct Capacity16Case {
    const char* name;
    std::vector<std::uint8_t> data;
    bool valid;
    std::uint64_t lastLba;
    std::uint32_t logical;
    std::uint32_t physical;
};

class ReadCapacity16Test : public ::testing::TestWithParam<Capacity16Case> {};

TEST_P(ReadCapacity16Test, Decodes)
{
    const auto capacity = Scsi::DecodeReadCapacity16(GetParam().data);
    ASSERT_EQ(capacity.has_value(), GetParam().valid);
    // The assertion above has settled that presence matches the row, so a row marked invalid ends
    // here with nothing to dereference; its zero numbers are never compared.
    if (!capacity)
        return;
    EXPECT_EQ(capacity->lastLba, GetParam().lastLba);
    EXPECT_EQ(capacity->logicalBlockLength, GetParam().logical);
    EXPECT_EQ(capacity->physicalBlockLength, GetParam().physical);
}

// The low four bits of byte 13 are an exponent on the logical length: 3 gives 512 << 3 = 4096, and
// 0xF0 gives exponent 0. A logical length of 0x80000000 with exponent 1 would need 33 bits, so it
// is refused.
const Capacity16Case kCapacity16Cases[] = {
    { "BeyondTwoTerabytes",
      { 0, 0, 0, 1, 0xD1, 0xC0, 0xBE, 0xAF, 0, 0, 2, 0, 0, 0, 0, 0 },
      true,
      0x1D1C0BEAFull,
      512,
      512 },
    { "FourKPhysical", { 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 2, 0, 0, 3, 0, 0 }, true, 0xFFFF, 512, 4096 },
    { "ExponentTakesLowFourBits", { 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x10, 0, 0, 0xF0, 0, 0 }, true, 1, 4096, 4096 },
    { "FourteenBytesSuffice", { 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 2, 0, 0, 1 }, true, 9, 512, 1024 },
    { "Short", { 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 2, 0, 0 }, false, 0, 0, 0 },
    { "PhysicalOverflows", { 0, 0, 0, 0, 0, 0, 0, 9, 0x80, 0, 0, 0, 0, 1 }, false, 0, 0, 0 },
};

INSTANTIATE_TEST_SUITE_P(Answers, ReadCapacity16Test, ::testing::ValuesIn(kCapacity16Cases), [](const auto& info) {
    return std::string(info.param.name);
});

} // namespace
