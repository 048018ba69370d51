/*
 * Checks the SCSI commands and parameter lists that start a SANITIZE or FORMAT UNIT, the time-outs
 * for formatting, and the reading of progress from sense data. Two builders produce sense in the
 * fixed and the descriptor format. A table sends their output to the decoder of either operation
 * and compares result, percentage and note, because the two operations judge similar sense
 * differently.
 */
#include "Device/Scsi/FirmwareErase.h"

#include "ScsiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Common::DataStructs::ErrorCode;
using Bytes = std::vector<std::uint8_t>;
using Note = Scsi::EraseProgress::Note;

using ScsiTestSupport::CdbBytes;

TEST(ScsiFirmwareEraseTest, SanitizeCdbs)
{
    using Action = Scsi::SanitizeServiceAction;
    // Byte 1 is 0xA0 combined with the service action, so 0x1F gives 0xBF. Overwrite is the one
    // action here that sends a parameter list, and its 8 bytes are announced in bytes 7 and 8.
    EXPECT_EQ(CdbBytes(Scsi::MakeSanitize(Action::Overwrite)), (Bytes { 0x48, 0xA1, 0, 0, 0, 0, 0, 0x00, 0x08, 0 }));
    EXPECT_EQ(CdbBytes(Scsi::MakeSanitize(Action::BlockErase)), (Bytes { 0x48, 0xA2, 0, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(CdbBytes(Scsi::MakeSanitize(Action::CryptographicErase)), (Bytes { 0x48, 0xA3, 0, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(CdbBytes(Scsi::MakeSanitize(Action::ExitFailureMode)), (Bytes { 0x48, 0xBF, 0, 0, 0, 0, 0, 0, 0, 0 }));
}

TEST(ScsiFirmwareEraseTest, OverwriteParameterList)
{
    const auto list = Scsi::MakeSanitizeOverwriteList(0x11223344, 3, true);
    ASSERT_TRUE(list);
    // 0x83 is the invert flag 0x80 plus the count 3. Bytes 2 and 3 hold the pattern's length, 4,
    // and the pattern follows with its highest byte first.
    EXPECT_EQ(Bytes(list->begin(), list->end()), (Bytes { 0x83, 0, 0x00, 0x04, 0x11, 0x22, 0x33, 0x44 }));
    // A count of 0 would be invalid to the drive: it is sent as 1.
    EXPECT_EQ((*Scsi::MakeSanitizeOverwriteList(0, 0, false))[0], 0x01);
    EXPECT_EQ((*Scsi::MakeSanitizeOverwriteList(0, 31, false))[0], 0x1F);
    // The count has five bits in byte 0. 31 fills them as 0x1F; 32 would spill into the flags, so
    // no list is made.
    EXPECT_FALSE(Scsi::MakeSanitizeOverwriteList(0, 32, false));
}

TEST(ScsiFirmwareEraseTest, FormatUnitCdbAndList)
{
    EXPECT_EQ(CdbBytes(Scsi::MakeFormatUnit()), (Bytes { 0x04, 0x18, 0, 0, 0, 0 }));
    const auto immediate = Scsi::MakeFormatUnitList(false, true);
    // The list has a fixed array and a separate length, so just the used part is compared.
    // Returning at once adds 0x02 to the flags, turning 0xB0 into 0xB2.
    EXPECT_EQ(Bytes(immediate.bytes.begin(), immediate.bytes.begin() + immediate.length),
              (Bytes { 0x00, 0xB2, 0x00, 0x00 }));
    const auto waiting = Scsi::MakeFormatUnitList(false, false);
    EXPECT_EQ(Bytes(waiting.bytes.begin(), waiting.bytes.begin() + waiting.length), (Bytes { 0x00, 0xB0, 0x00, 0x00 }));
    const auto secure = Scsi::MakeFormatUnitList(true, true);
    // The secure form adds the flag 0x08, making 0xBA, and four more bytes after the header, so
    // the length grows from 4 to 8.
    EXPECT_EQ(Bytes(secure.bytes.begin(), secure.bytes.begin() + secure.length),
              (Bytes { 0x00, 0xBA, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00 }));
}

TEST(ScsiFirmwareEraseTest, FormatUnitTimeouts)
{
    constexpr std::uint32_t tenHours = 36000000;
    // A format that returns at once needs one minute whatever the capacity. A waiting one holds
    // the command open until the end, so its time-out grows with the capacity and starts at ten
    // hours, even for a capacity of 0.
    EXPECT_EQ(Scsi::FormatUnitTimeout(2500000000000ull, true), 60000u);
    EXPECT_EQ(Scsi::FormatUnitTimeout(2500000000000ull, false), 2 * tenHours);
    EXPECT_EQ(Scsi::FormatUnitTimeout(500000000000ull, false), tenHours);
    EXPECT_EQ(Scsi::FormatUnitTimeout(0, false), tenHours);
    // Beyond what 32 bits of milliseconds hold, the longest time-out there is.
    EXPECT_EQ(Scsi::FormatUnitTimeout(200000000000000ull, false), 0xFFFFFFFFu);
}

TEST(ScsiFirmwareEraseTest, RequestSenseCdb)
{
    EXPECT_EQ(CdbBytes(Scsi::MakeRequestSense(252)), (Bytes { 0x03, 0, 0, 0, 252, 0 }));
}

// --- Progress from sense data ----------------------------------------------------------

Bytes FixedSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, bool sksv = false, std::uint16_t progress = 0,
                 std::uint8_t code = 0x70)
{
    // The buffer has the 252 bytes that the REQUEST SENSE test above asks for, with everything not
    // set here left at zero.
    Bytes sense(252, 0);
    sense[0] = code;
    sense[2] = key;
    // Additional length counts from byte 8, so 10 reaches byte 17, the last byte of the progress
    // field.
    sense[7] = 10;
    sense[12] = asc;
    sense[13] = ascq;
    // Bit 0x80 in byte 15 declares the progress field valid. The progress is written below even
    // without it, so a case can show that a decoder ignores a number the drive has not vouched
    // for.
    if (sksv)
        sense[15] = 0x80;
    // Progress is a fraction of 65536, highest byte first: 0x4000 is 16384 / 65536, or 25 percent.
    sense[16] = static_cast<std::uint8_t>(progress >> 8);
    sense[17] = static_cast<std::uint8_t>(progress);
    return sense;
}

// Selects the descriptor that follows the 8-byte header. Two kinds can carry progress; the others
// stand for a valid bit left clear, a wrong descriptor length and no descriptor at all.
enum class Desc { None, SenseKeySpecific, SenseKeySpecificClear, ProgressIndication, BadLength };

Bytes DescriptorSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, Desc desc = Desc::None,
                      std::uint16_t progress = 0, std::uint8_t code = 0x72)
{
    Bytes sense(252, 0);
    sense[0] = code;
    // In this format the key sits in byte 1 and the two codes in bytes 2 and 3, not in bytes 2, 12
    // and 13 as in fixed sense.
    sense[1] = key;
    sense[2] = asc;
    sense[3] = ascq;
    Bytes d;
    const auto hi = static_cast<std::uint8_t>(progress >> 8);
    const auto lo = static_cast<std::uint8_t>(progress);
    switch (desc) {
    case Desc::None:
        break;
    case Desc::SenseKeySpecific:
        // The valid bit is in byte 4 of this descriptor and the progress in bytes 5 and 6.
        d = { 0x02, 0x06, 0, 0, 0x80, hi, lo, 0 };
        break;
    case Desc::SenseKeySpecificClear:
        d = { 0x02, 0x06, 0, 0, 0x00, hi, lo, 0 };
        break;
    case Desc::ProgressIndication:
        // Here the progress is in bytes 6 and 7 and has no valid bit; the descriptor repeats the
        // key and codes it belongs to.
        d = { 0x0A, 0x06, key, asc, ascq, 0, hi, lo };
        break;
    case Desc::BadLength:
        // Progress sits where it would in a good descriptor, but the length says 8 where 6 is
        // expected, so it must not be used.
        d = { 0x0A, 0x08, key, asc, ascq, 0, hi, lo, 0, 0 };
        break;
    }
    // The additional length is 0 when there is no descriptor. The longest one has 10 bytes, so the
    // copy to byte 8 stays well inside the buffer.
    sense[7] = static_cast<std::uint8_t>(d.size());
    std::copy(d.begin(), d.end(), sense.begin() + 8);
    return sense;
}

struct ProgressCase {
    const char* name;
    bool format; // FORMAT UNIT, else SANITIZE
    Bytes sense;
    ErrorCode result;
    double percent;
    Note note;
};

class ScsiEraseProgressTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ScsiEraseProgressTest, Decodes)
{
    const ProgressCase& c = GetParam();
    // Both decoders take a pointer and a size and return the same type, so one body serves both
    // operations.
    const auto progress = c.format ? Scsi::DecodeFormatUnitProgress(c.sense.data(), c.sense.size())
                                   : Scsi::DecodeSanitizeProgress(c.sense.data(), c.sense.size());
    EXPECT_EQ(progress.result, c.result);
    // The percentages are exact in binary, for instance 0x1000 / 65536 * 100 = 6.25, so no wider
    // tolerance is needed.
    EXPECT_DOUBLE_EQ(progress.percent, c.percent);
    EXPECT_EQ(progress.note, c.note);
}

// The two operations part ways in several rows. Sense that says "in progress" but has no usable
// progress is an error for FORMAT UNIT, while SANITIZE reports 100 percent with a note that it
// seems done. Key 0 with the code 00/16 is unrecognized for FORMAT UNIT but complete for SANITIZE.
// For SANITIZE a unit attention also depends on the format: fixed sense gives an error, descriptor
// sense gives success at 0 percent. Response code 0xF0 is 0x70 with the top bit set and must read
// the same.
const ProgressCase kProgress[] = {
    // FORMAT UNIT, fixed sense
    { "FormatFixedRunning", true, FixedSense(2, 0x04, 0x04, true, 0x4000), ErrorCode::Success, 25.0, Note::None },
    { "FormatFixedDeferred", true, FixedSense(2, 0x04, 0x04, true, 0x8000, 0x71), ErrorCode::Success, 50.0,
      Note::None },
    { "FormatFixedValidBit", true, FixedSense(2, 0x04, 0x04, true, 0x8000, 0xF0), ErrorCode::Success, 50.0,
      Note::None },
    { "FormatFixedRunningNoSksv", true, FixedSense(2, 0x04, 0x04, false, 0x4000), ErrorCode::DeviceError, 0.0,
      Note::Unrecognized },
    { "FormatFixedFailed", true, FixedSense(2, 0x31, 0x01), ErrorCode::DeviceError, 0.0, Note::FormatFailed },
    { "FormatFixedDone", true, FixedSense(0, 0, 0), ErrorCode::Success, 100.0, Note::None },
    { "FormatFixedOther", true, FixedSense(6, 0x29, 0), ErrorCode::DeviceError, 0.0, Note::Unrecognized },
    { "FormatFixedNoSenseWithCode", true, FixedSense(0, 0x00, 0x16), ErrorCode::DeviceError, 0.0, Note::Unrecognized },
    // FORMAT UNIT, descriptor sense
    { "FormatDescriptorSks", true, DescriptorSense(2, 0x04, 0x04, Desc::SenseKeySpecific, 0xC000), ErrorCode::Success,
      75.0, Note::None },
    { "FormatDescriptorProgress", true, DescriptorSense(2, 0x04, 0x04, Desc::ProgressIndication, 0x8000),
      ErrorCode::Success, 50.0, Note::None },
    { "FormatDescriptorSksClear", true, DescriptorSense(2, 0x04, 0x04, Desc::SenseKeySpecificClear, 0x8000),
      ErrorCode::DeviceError, 0.0, Note::Unrecognized },
    { "FormatDescriptorBadLength", true, DescriptorSense(2, 0x04, 0x04, Desc::BadLength, 0x8000),
      ErrorCode::DeviceError, 0.0, Note::Unrecognized },
    { "FormatDescriptorNone", true, DescriptorSense(2, 0x04, 0x04), ErrorCode::DeviceError, 0.0, Note::Unrecognized },
    { "FormatDescriptorFailed", true, DescriptorSense(2, 0x31, 0x01), ErrorCode::DeviceError, 0.0, Note::FormatFailed },
    { "FormatDescriptorDone", true, DescriptorSense(0, 0, 0, Desc::None, 0, 0x73), ErrorCode::Success, 100.0,
      Note::None },
    { "FormatDescriptorOther", true, DescriptorSense(6, 0x29, 0), ErrorCode::DeviceError, 0.0, Note::Unrecognized },
    { "FormatOtherResponseCode", true, FixedSense(0, 0, 0, false, 0, 0x00), ErrorCode::DeviceError, 0.0,
      Note::Unrecognized },
    // SANITIZE, fixed sense
    { "SanitizeFixedHalf", false, FixedSense(2, 0x04, 0x1B, true, 0x8000), ErrorCode::Success, 50.0, Note::None },
    { "SanitizeFixedAborted", false, FixedSense(0x0B, 0x04, 0x1B, true, 0x1000), ErrorCode::Success, 6.25, Note::None },
    { "SanitizeFixedNoSksv", false, FixedSense(0x0B, 0x04, 0x1B), ErrorCode::Success, 100.0, Note::SeemsDone },
    { "SanitizeFixedFailed", false, FixedSense(2, 0x31, 0x03), ErrorCode::DeviceError, 0.0, Note::SanitizeFailed },
    { "SanitizeFixedFailedMediumError", false, FixedSense(3, 0x31, 0x03), ErrorCode::DeviceError, 0.0,
      Note::SanitizeFailed },
    { "SanitizeFixedUnitAttention", false, FixedSense(6, 0x29, 0), ErrorCode::DeviceError, 0.0, Note::Unrecognized },
    { "SanitizeFixedDone", false, FixedSense(0, 0, 0), ErrorCode::Success, 100.0, Note::None },
    { "SanitizeFixedNoSenseKeyWithCode", false, FixedSense(0, 0x00, 0x16), ErrorCode::Success, 100.0, Note::None },
    // SANITIZE, descriptor sense
    { "SanitizeDescriptorSks", false, DescriptorSense(2, 0x04, 0x1B, Desc::SenseKeySpecific, 0x8000),
      ErrorCode::Success, 50.0, Note::None },
    { "SanitizeDescriptorProgress", false, DescriptorSense(0x0B, 0x04, 0x1B, Desc::ProgressIndication, 0x4000),
      ErrorCode::Success, 25.0, Note::None },
    { "SanitizeDescriptorNone", false, DescriptorSense(2, 0x04, 0x1B), ErrorCode::Success, 100.0,
      Note::SeemsDoneDescriptor },
    { "SanitizeDescriptorFailed", false, DescriptorSense(0x0B, 0x31, 0x03), ErrorCode::DeviceError, 0.0,
      Note::SanitizeFailed },
    { "SanitizeDescriptorFailedMediumError", false, DescriptorSense(3, 0x31, 0x03), ErrorCode::DeviceError, 0.0,
      Note::SanitizeFailed },
    { "SanitizeDescriptorUnitAttention", false, DescriptorSense(6, 0x29, 0), ErrorCode::Success, 0.0, Note::None },
    { "SanitizeDescriptorDone", false, DescriptorSense(0, 0, 0), ErrorCode::Success, 100.0, Note::None },
    { "SanitizeOtherResponseCode", false, FixedSense(2, 0x04, 0x1B, true, 0x8000, 0x7F), ErrorCode::DeviceError, 0.0,
      Note::Unrecognized },
};

INSTANTIATE_TEST_SUITE_P(Sense, ScsiEraseProgressTest, ::testing::ValuesIn(kProgress), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(ScsiFirmwareEraseTest, ShortSenseHasNoProgress)
{
    Bytes sense = FixedSense(2, 0x04, 0x1B, true, 0x8000);
    // Cut before the progress field: the drive said less than it claims.
    const auto progress = Scsi::DecodeSanitizeProgress(sense.data(), 16);
    EXPECT_EQ(progress.note, Note::SeemsDone);
    EXPECT_FALSE(Scsi::FindSenseProgress(sense.data(), 16));
    EXPECT_EQ(Scsi::FindSenseProgress(sense.data(), sense.size()), 0x8000);
    // With size 0 there is not even a response code to look at, so the pointer's contents must not
    // matter.
    EXPECT_EQ(Scsi::DecodeFormatUnitProgress(sense.data(), 0).note, Note::Unrecognized);
}

} // namespace
