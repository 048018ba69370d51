#include "Device/Bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

namespace {

constexpr std::array<std::uint8_t, 8> kField { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08 };

} // namespace

TEST(BytesTest, FieldsReadInBothOrders)
{
    struct Case {
        std::size_t offset, width;
        std::uint64_t big, little;
    };
    const Case cases[] = {
        { 0, 1, 0x01, 0x01 },
        { 1, 2, 0x0203, 0x0302 },
        { 4, 4, 0x05060708, 0x08070605 },
        { 0, 8, 0x0102030405060708, 0x0807060504030201 },
        { 8, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bytes::GetBe(kField, c.offset, c.width), c.big) << c.offset << '+' << c.width;
        EXPECT_EQ(Bytes::GetLe(kField, c.offset, c.width), c.little) << c.offset << '+' << c.width;
    }
    EXPECT_EQ(Bytes::Be16(kField, 6), 0x0708);
    EXPECT_EQ(Bytes::Le32(kField, 0), 0x04030201u);
    EXPECT_EQ(Bytes::Be64(kField, 0), 0x0102030405060708u);
}

TEST(BytesTest, WritesRoundTripAndTouchOnlyTheirField)
{
    std::array<std::uint8_t, 12> buffer {};
    ASSERT_TRUE(Bytes::PutBe(buffer, 2, 3, 0xA1B2C3));
    ASSERT_TRUE(Bytes::PutLe(buffer, 6, 4, 0xD4E5F607));
    const std::array<std::uint8_t, 12> expected { 0, 0, 0xA1, 0xB2, 0xC3, 0, 0x07, 0xF6, 0xE5, 0xD4, 0, 0 };
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(Bytes::GetBe(buffer, 2, 3), 0xA1B2C3u);
    EXPECT_EQ(Bytes::GetLe(buffer, 6, 4), 0xD4E5F607u);
    // Only the low bytes of a value wider than its field are written.
    ASSERT_TRUE(Bytes::PutBe(buffer, 0, 2, 0x123456));
    EXPECT_EQ(Bytes::Be16(buffer, 0), 0x3456);
}

TEST(BytesTest, AFieldOutsideItsBufferReadsZeroAndIsNotWritten)
{
    constexpr std::size_t huge = std::numeric_limits<std::size_t>::max();
    struct Case {
        std::size_t offset, width;
    };
    // Past the end, straddling it, an offset whose sum with the width wraps, wider than 8.
    const Case cases[] = { { 9, 1 }, { 6, 4 }, { huge, 2 }, { 2, huge }, { 0, 9 } };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 8> buffer = kField;
        EXPECT_EQ(Bytes::GetBe(buffer, c.offset, c.width), 0u) << c.offset << '+' << c.width;
        EXPECT_EQ(Bytes::GetLe(buffer, c.offset, c.width), 0u) << c.offset << '+' << c.width;
        EXPECT_FALSE(Bytes::PutBe(buffer, c.offset, c.width, ~0ull)) << c.offset << '+' << c.width;
        EXPECT_FALSE(Bytes::PutLe(buffer, c.offset, c.width, ~0ull)) << c.offset << '+' << c.width;
        EXPECT_EQ(buffer, kField);
    }
}
