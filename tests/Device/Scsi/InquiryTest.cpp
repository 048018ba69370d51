/*
 * Decodes standard INQUIRY data built in memory and checks that the text fields lose their
 * padding, that byte 0 is split into two fields, and that data under 36 bytes is refused.
 */
#include "Device/Scsi/Inquiry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

std::vector<std::uint8_t> Inquiry(std::uint8_t byte0, std::uint8_t byte1, std::uint8_t version, const char* vendor,
                                  const char* product, const char* revision)
{
    // Spaces are the padding of the text fields; the copies below bring no terminating zero, so
    // the rest of a field stays blank.
    std::vector<std::uint8_t> data(36, ' ');
    data[0] = byte0;
    data[1] = byte1;
    data[2] = version;
    data[3] = 0x12;
    // The additional length counts the bytes after byte 4: 36 - 5 = 31.
    data[4] = 31;
    // Limiting the copy to the field's 8 bytes keeps a long vendor from running into the product;
    // the next two lines do the same for their fields.
    std::memcpy(&data[8], vendor, std::min<std::size_t>(8, std::strlen(vendor)));
    std::memcpy(&data[16], product, std::min<std::size_t>(16, std::strlen(product)));
    std::memcpy(&data[32], revision, std::min<std::size_t>(4, std::strlen(revision)));
    return data;
}

TEST(StandardInquiryTest, FieldsWithoutPadding)
{
    const auto inquiry = Scsi::DecodeStandardInquiry(Inquiry(0x00, 0x80, 0x06, "SEAGATE", "ST4000NM0023", "0004"));
    ASSERT_TRUE(inquiry);
    EXPECT_EQ(inquiry->peripheralQualifier, 0);
    EXPECT_EQ(inquiry->peripheralType, 0);
    EXPECT_TRUE(inquiry->removable);
    EXPECT_EQ(inquiry->version, 6);
    EXPECT_EQ(inquiry->vendor, "SEAGATE");
    EXPECT_EQ(inquiry->product, "ST4000NM0023");
    EXPECT_EQ(inquiry->revision, "0004");
}

TEST(StandardInquiryTest, QualifierAndTypeShareByteZero)
{
    // 0x74 is 011 10100 in binary: the top three bits give qualifier 3, the low five type 0x14.
    const auto inquiry = Scsi::DecodeStandardInquiry(Inquiry(0x74, 0x00, 0x07, "", "", ""));
    ASSERT_TRUE(inquiry);
    EXPECT_EQ(inquiry->peripheralQualifier, 3);
    EXPECT_EQ(inquiry->peripheralType, 0x14);
    EXPECT_FALSE(inquiry->removable);
    EXPECT_EQ(inquiry->vendor, "");
}

TEST(StandardInquiryTest, ShortDataIsRejected)
{
    auto data = Inquiry(0, 0, 6, "A", "B", "C");
    data.resize(35);
    EXPECT_FALSE(Scsi::DecodeStandardInquiry(data));
}

} // namespace
