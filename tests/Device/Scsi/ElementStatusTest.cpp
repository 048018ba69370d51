/*
 * Checks the commands for physical element status, removal and restoring, then the decoding of the
 * status answer and the counting of depopulated elements. Answers are built in memory with a
 * chosen announced count and buffer size, so that the two can contradict each other.
 */
#include "Device/Scsi/ElementStatus.h"

#include "ScsiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

using ScsiTestSupport::CdbBytes;

struct Element {
    std::uint32_t id;
    std::uint8_t type;
    std::uint8_t health;
};

// Builds an answer of exactly size bytes, which must be at least 8 because bytes 3 and 7 are
// written unchecked. The announced count is kept apart from the elements given, and both counts
// keep their low byte only.
Bytes Status(std::uint32_t announced, const std::vector<Element>& elements, std::size_t size)
{
    Bytes data(size, 0);
    data[3] = static_cast<std::uint8_t>(announced);
    data[7] = static_cast<std::uint8_t>(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // A 32-byte header comes first, so element 0 starts at byte 32 and element 1 at byte 64.
        const std::size_t at = 32 * (i + 1);
        // A descriptor that would not fit whole is left out, which keeps the writes below inside
        // the buffer.
        if (at + 32 > size)
            break;
        data[at + 4] = static_cast<std::uint8_t>(elements[i].id >> 24);
        data[at + 5] = static_cast<std::uint8_t>(elements[i].id >> 16);
        data[at + 6] = static_cast<std::uint8_t>(elements[i].id >> 8);
        data[at + 7] = static_cast<std::uint8_t>(elements[i].id);
        data[at + 14] = elements[i].type;
        data[at + 15] = elements[i].health;
    }
    return data;
}

TEST(ScsiElementStatusTest, Cdbs)
{
    EXPECT_EQ(CdbBytes(Scsi::MakeGetPhysicalElementStatus(0x01020304, 2048)),
              (Bytes { 0x9E, 0x17, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0, 0, 0x08, 0x00, 0, 0 }));
    EXPECT_EQ(CdbBytes(Scsi::MakeRemoveElementAndTruncate(5)),
              (Bytes { 0x9E, 0x18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0 }));
    EXPECT_EQ(CdbBytes(Scsi::MakeRestoreElementsAndRebuild()),
              (Bytes { 0x9E, 0x19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
}

TEST(ScsiElementStatusTest, DecodesWhatIsAnnouncedAndFits)
{
    const auto all = Scsi::DecodeElementStatus(Status(3, { { 1, 1, 0x10 }, { 2, 1, 0xFF }, { 3, 2, 0x20 } }, 512));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].id, 2u);
    EXPECT_EQ(all[1].health, 0xFF);
    EXPECT_EQ(all[2].type, 2);
    // A drive that announces more than the buffer holds: the walk stops at its end.
    const auto cut = Scsi::DecodeElementStatus(Status(200, { { 1, 1, 0x10 }, { 2, 1, 0x10 } }, 96));
    EXPECT_EQ(cut.size(), 2u);
    EXPECT_TRUE(Scsi::DecodeElementStatus(Bytes(16, 0xFF)).empty());
    // The descriptor is present in the buffer, but an announced count of 0 means it must not be
    // read.
    EXPECT_TRUE(Scsi::DecodeElementStatus(Status(0, { { 1, 1, 0x10 } }, 512)).empty());
}

TEST(ScsiElementStatusTest, CountsHealthAboveFAhAndPicksTheLastStorageElement)
{
    const std::vector<Scsi::ElementDescriptor> elements = {
        { 1, 1, 0x10 }, { 2, 1, 0xFA }, { 3, 1, 0xFB }, { 4, 1, 0xFF }, { 5, 2, 0x10 }, { 6, 1, 0xFE },
    };
    const auto count = Scsi::CountDepopulatedElements(elements);
    // 0xFB, 0xFF and 0xFE count as depopulated; 0xFA is the highest health value that does not.
    EXPECT_EQ(count.depopulated, 3u);
    ASSERT_TRUE(count.defaultElement);
    // Element 6 is the last of type 1 but is depopulated, as are 4 and 3, and element 5 has type
    // 2. That leaves element 2.
    EXPECT_EQ(*count.defaultElement, 2u);
    EXPECT_FALSE(Scsi::CountDepopulatedElements({ { 7, 2, 0x10 } }).defaultElement);
}

} // namespace
