/*
 * Builds device pages byte by byte, hands them to the Scsi::Vpd decoders and checks the error code
 * together with the decoded value. Page makes the raw buffer; Designator and IdentificationPage
 * layer the identification format on it, and Fixed patches single bytes into a 64-byte page. The
 * header's length is given apart from the body and buffer size, so a test can make the three
 * disagree. Tables of named cases drive the parameterized suites, and no state passes from one
 * test to another.
 */
#include "Device/Scsi/Vpd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Common::DataStructs::ErrorCode;
namespace Vpd = Scsi::Vpd;

// A page: header (type, code, length) then the body; the buffer is `size` bytes
// (the body zero-padded or cut) unless size is 0.
std::vector<std::uint8_t> Page(std::uint8_t type, std::uint8_t code, std::uint16_t length,
                               std::vector<std::uint8_t> body, std::size_t size = 0)
{
    // The length goes in high byte first and is not checked against the body: 0x0140 becomes 0x01,
    // 0x40.
    std::vector<std::uint8_t> page
        = { type, code, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length) };
    page.insert(page.end(), body.begin(), body.end());
    // The size counts the four header bytes, so a size of 100 leaves 96 bytes for the body.
    if (size)
        page.resize(size, 0);
    return page;
}

// The string's characters as bytes, with no terminating zero added.
std::vector<std::uint8_t> Text(const std::string& text)
{
    return { text.begin(), text.end() };
}

// --- Supported pages ------------------------------------------------------------------

TEST(SupportedPagesTest, ListsThePages)
{
    Vpd::SupportedPages out;
    EXPECT_EQ(Vpd::DecodeSupportedPages(Page(0, 0x00, 5, { 0x00, 0x80, 0x83, 0xB0, 0xB1 }, 100), out),
              ErrorCode::Success);
    EXPECT_EQ(out.pages, (std::set<std::uint8_t> { 0x00, 0x80, 0x83, 0xB0, 0xB1 }));
    // Header and list take 4 + 5 = 9 bytes, well inside the 100-byte buffer.
    EXPECT_FALSE(out.truncated);
}

TEST(SupportedPagesTest, LongListIsCutToTheBuffer)
{
    std::vector<std::uint8_t> body;
    // The codes 0 to 119 are all distinct, so the size of the resulting set equals the number of
    // entries read.
    for (int i = 0; i < 120; ++i)
        body.push_back(static_cast<std::uint8_t>(i));
    Vpd::SupportedPages out;
    EXPECT_EQ(Vpd::DecodeSupportedPages(Page(0, 0x00, 120, body, 100), out), ErrorCode::Success);
    EXPECT_TRUE(out.truncated);
    // The listed count includes the header, 4 + 120 = 124, while the buffer has room for 100 - 4 =
    // 96 codes, the last of them 95.
    EXPECT_EQ(out.listed, 124u);
    EXPECT_EQ(out.pages.size(), 96u);
    EXPECT_EQ(*out.pages.rbegin(), 95);
}

TEST(SupportedPagesTest, WrongPageCodeIsMalformed)
{
    Vpd::SupportedPages out;
    EXPECT_EQ(Vpd::DecodeSupportedPages(Page(0, 0x80, 2, { 0x00, 0x80 }, 100), out), ErrorCode::InvalidBuffer);
    EXPECT_TRUE(out.pages.empty());
    // Two bytes end before the length field, so the header itself cannot be read.
    EXPECT_EQ(Vpd::DecodeSupportedPages(std::vector<std::uint8_t> { 0, 0 }, out), ErrorCode::InvalidBuffer);
}

// --- Unit serial number ---------------------------------------------------------------

struct TextCase {
    // Becomes part of the test's name, so it must be unique within its table and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<std::uint8_t> page;
    ErrorCode result;
    // For a refused page this is the text the output held before the call.
    std::string expected;
};

class SerialTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SerialTest, Decodes)
{
    // A starting value no page contains tells an output left alone from one set to an empty
    // string.
    std::string serial = "untouched";
    EXPECT_EQ(Vpd::DecodeUnitSerialNumber(GetParam().page, serial), GetParam().result);
    EXPECT_EQ(serial, GetParam().expected);
}

// Must stay above kSerials: that table reads it while being initialized, and objects in one source
// file are initialized in the order of their definition.
const std::string kSixty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwx";

// A serial of three characters succeeds but comes out empty, and one of sixty is cut to its first
// fifty. Control bytes and those above ASCII are dropped while spaces stay, even a leading one, so
// the ten-byte case gives the six characters " ABC D". A page claiming 200 bytes in a 12-byte
// buffer yields the eight that are there.
const TextCase kSerials[] = {
    { "Plain", Page(0, 0x80, 8, Text("Z1Z2Z3Z4"), 252), ErrorCode::Success, "Z1Z2Z3Z4" },
    { "ThreeCharactersCountAsEmpty", Page(0, 0x80, 3, Text("ABC"), 252), ErrorCode::Success, "" },
    { "FiftyOfSixty", Page(0, 0x80, 60, Text(kSixty), 252), ErrorCode::Success, kSixty.substr(0, 50) },
    { "ControlAndHighBytesGoSpacesStay",
      Page(0, 0x80, 10, { ' ', 'A', 0x01, 'B', 0xC3, 'C', ' ', 'D', 0x7F, '\n' }, 252), ErrorCode::Success, " ABC D" },
    { "LengthBeyondBuffer", Page(0, 0x80, 200, Text("SERIAL99")), ErrorCode::Success, "SERIAL99" },
    { "WrongPageCode", Page(0, 0x81, 8, Text("Z1Z2Z3Z4"), 252), ErrorCode::InvalidBuffer, "untouched" },
};

INSTANTIATE_TEST_SUITE_P(Pages, SerialTest, ::testing::ValuesIn(kSerials), [](const auto& info) {
    return std::string(info.param.name);
});

// A fixture of its own lets firmware cases share TextCase without being run against the serial
// number decoder.
class FirmwareTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FirmwareTest, Decodes)
{
    std::string firmware = "untouched";
    EXPECT_EQ(Vpd::DecodeFirmware(GetParam().page, firmware), GetParam().result);
    EXPECT_EQ(firmware, GetParam().expected);
}

// At most eight characters are taken, and fewer when the page length says so: length 2 over the
// body "V7XXXXXX" gives "V7". Trailing blanks are part of the result.
const TextCase kFirmwares[] = {
    { "EightBytes", Page(0, 0xC0, 8, Text("S001A123"), 252), ErrorCode::Success, "S001A123" },
    { "OnlyEightOfMore", Page(0, 0xC0, 12, Text("ABCDEFGHIJKL"), 252), ErrorCode::Success, "ABCDEFGH" },
    { "ShortPage", Page(0, 0xC0, 2, Text("V7XXXXXX"), 252), ErrorCode::Success, "V7" },
    { "BlanksKept", Page(0, 0xC0, 8, Text("S1      "), 252), ErrorCode::Success, "S1      " },
    { "WrongPageCode", Page(0, 0xC1, 8, Text("S001A123"), 252), ErrorCode::InvalidBuffer, "untouched" },
};

INSTANTIATE_TEST_SUITE_P(Pages, FirmwareTest, ::testing::ValuesIn(kFirmwares), [](const auto& info) {
    return std::string(info.param.name);
});

// --- Device identification ------------------------------------------------------------

std::vector<std::uint8_t> Designator(std::uint8_t codeSet, std::uint8_t type, std::vector<std::uint8_t> value)
{
    // The first argument fills the whole first byte, so 0x61 sets the upper four bits as well as
    // code set 1. The value's size must fit in one byte; eight bytes of value make a designator of
    // twelve.
    std::vector<std::uint8_t> bytes = { codeSet, type, 0x00, static_cast<std::uint8_t>(value.size()) };
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

std::vector<std::uint8_t> IdentificationPage(const std::vector<std::vector<std::uint8_t>>& designators)
{
    std::vector<std::uint8_t> body;
    for (const auto& d : designators)
        body.insert(body.end(), d.begin(), d.end());
    // The page length is the sum of the designators, so header and body agree unless a test alters
    // the page afterwards.
    return Page(0, 0x83, static_cast<std::uint16_t>(body.size()), body);
}

// Read high byte first, this is 0x5000C5001234ABCD; the leading 5 is what marks the format.
const std::vector<std::uint8_t> kNaa5 = { 0x50, 0x00, 0xC5, 0x00, 0x12, 0x34, 0xAB, 0xCD };

struct IdentificationCase {
    const char* name;
    std::vector<std::uint8_t> page;
    ErrorCode result;
    std::optional<std::uint64_t> eui64;
    std::optional<std::uint64_t> naa;
    // Added to the page's own length to get the length the decoder is told to expect. With 4, a
    // 12-byte body is announced as 16, as if the page had changed between two reads.
    int lengthAdjust = 0;
};

class IdentificationTest : public ::testing::TestWithParam<IdentificationCase> {};

TEST_P(IdentificationTest, Decodes)
{
    const auto& page = GetParam().page;
    // PageLength is dereferenced unchecked, so a page in this table needs a complete header.
    const auto expected = static_cast<std::uint16_t>(*Vpd::PageLength(page) + GetParam().lengthAdjust);
    Vpd::Identifiers out;
    EXPECT_EQ(Vpd::DecodeDeviceIdentification(page, expected, out), GetParam().result);
    // Compared for refused pages too, where both identifiers must still be empty.
    EXPECT_EQ(out.eui64, GetParam().eui64);
    EXPECT_EQ(out.naa, GetParam().naa);
}

// Only binary designators with no protocol bits count, of type 2 for eui64 and type 3 for naa, and
// the last usable one wins. A value of four bytes is stepped over and the next designator is still
// found. One claiming 0x20 bytes is read all the same, because the eight needed are inside the
// page. A body of eight bytes gives success with nothing decoded.
const IdentificationCase kIdentifications[] = {
    { "Naa5", IdentificationPage({ Designator(0x01, 0x03, kNaa5) }), ErrorCode::Success, std::nullopt,
      0x5000C5001234ABCDull },
    { "Naa6Skipped",
      IdentificationPage({ Designator(0x01, 0x03, { 0x60, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }) }),
      ErrorCode::Success, std::nullopt, std::nullopt },
    { "Eui64", IdentificationPage({ Designator(0x01, 0x02, { 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77 }) }),
      ErrorCode::Success, 0x0011223344556677ull, std::nullopt },
    { "ZeroEui64Skipped",
      IdentificationPage({ Designator(0x01, 0x02, { 0, 0, 0, 0, 0, 0, 0, 0 }), Designator(0x01, 0x03, kNaa5) }),
      ErrorCode::Success, std::nullopt, 0x5000C5001234ABCDull },
    { "AsciiAndOtherProtocolsSkipped",
      IdentificationPage(
          { Designator(0x02, 0x03, kNaa5), Designator(0x61, 0x03, kNaa5), Designator(0x01, 0x01, kNaa5) }),
      ErrorCode::Success, std::nullopt, std::nullopt },
    { "LaterReplacesEarlier",
      IdentificationPage({ Designator(0x01, 0x03, kNaa5), Designator(0x01, 0x03, { 0x5F, 1, 2, 3, 4, 5, 6, 7 }) }),
      ErrorCode::Success, std::nullopt, 0x5F01020304050607ull },
    { "ShortDesignatorNotRead",
      IdentificationPage({ Designator(0x01, 0x03, { 0x50, 1, 2, 3 }), Designator(0x01, 0x02, kNaa5) }),
      ErrorCode::Success, 0x5000C5001234ABCDull, std::nullopt },
    { "DesignatorPastPage", Page(0, 0x83, 12, { 0x01, 0x03, 0x00, 0x20, 0x50, 1, 2, 3, 4, 5, 6, 7 }),
      ErrorCode::Success, std::nullopt, 0x5001020304050607ull },
    { "TooShortToParse", Page(0, 0x83, 8, { 0x01, 0x03, 0x00, 0x04, 0x50, 1, 2, 3 }), ErrorCode::Success, std::nullopt,
      std::nullopt },
    { "LengthChangedBetweenReads", IdentificationPage({ Designator(0x01, 0x03, kNaa5) }), ErrorCode::InvalidBuffer,
      std::nullopt, std::nullopt, 4 },
    { "WrongPageCode", Page(0, 0x80, 12, Designator(0x01, 0x03, kNaa5)), ErrorCode::InvalidBuffer, std::nullopt,
      std::nullopt },
};

INSTANTIATE_TEST_SUITE_P(Pages, IdentificationTest, ::testing::ValuesIn(kIdentifications), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(IdentificationBoundsTest, TruncatedBufferIsNeverOverrun)
{
    // The page claims 24 bytes of designators, the buffer holds only the first.
    auto page = IdentificationPage({ Designator(0x01, 0x03, kNaa5), Designator(0x01, 0x02, kNaa5) });
    // Keeps the header, the whole first designator and six bytes of the second: its own four-byte
    // header and two of its eight value bytes.
    page.resize(4 + 12 + 6);
    Vpd::Identifiers out;
    EXPECT_EQ(Vpd::DecodeDeviceIdentification(page, 24, out), ErrorCode::Success);
    EXPECT_EQ(out.naa, 0x5000C5001234ABCDull);
    EXPECT_FALSE(out.eui64);
}

// --- Fixed-size pages -----------------------------------------------------------------

std::vector<std::uint8_t> Fixed(std::uint8_t code, std::vector<std::pair<std::size_t, std::uint8_t>> bytes,
                                std::uint16_t length = 0x3C, std::uint8_t type = 0, std::size_t size = 64)
{
    // The default size of 64 is the four header bytes plus the default length 0x3C. Offsets count
    // from the start of the page, header included, and must lie below the size, since they index
    // without a check.
    auto page = Page(type, code, length, {}, size);
    for (auto [offset, value] : bytes)
        page[offset] = value;
    return page;
}

TEST(ExtendedInquiryTest, SelfTestMinutes)
{
    std::uint32_t minutes = 0;
    // Bytes 10 and 11 form one number, high byte first: 0x012C is 300.
    EXPECT_EQ(Vpd::DecodeExtendedInquiry(Fixed(0x86, { { 10, 0x01 }, { 11, 0x2C } }), minutes), ErrorCode::Success);
    EXPECT_EQ(minutes, 300u);
}

struct MalformedCase {
    const char* name;
    std::vector<std::uint8_t> page;
};

class MalformedFixedPageTest : public ::testing::TestWithParam<MalformedCase> {};

// Every fixed-size reader refuses the same malformed headers and leaves its output alone.
TEST_P(MalformedFixedPageTest, EveryReaderRefuses)
{
    auto page = GetParam().page;
    for (std::uint8_t code : { 0x86, 0xB0, 0xB1, 0xB6 }) {
        // The table is shared by four readers, so its placeholder code is replaced by the one
        // under test; otherwise a page would be refused for its code and not for its length. Code
        // 0x00 is left in place because there the wrong code is the point.
        if (page.size() > 1 && page[1] != 0x00)
            page[1] = code;
        // Outputs are made anew for each reader; the 7 shows that minutes is not even reset to
        // zero.
        std::uint32_t minutes = 7;
        Vpd::BlockLimits limits;
        std::optional<std::int32_t> media;
        Vpd::ZonedCharacteristics zoned;
        ErrorCode result = ErrorCode::Success;
        switch (code) {
        case 0x86:
            result = Vpd::DecodeExtendedInquiry(page, minutes);
            break;
        case 0xB0:
            result = Vpd::DecodeBlockLimits(page, limits);
            break;
        case 0xB1:
            result = Vpd::DecodeBlockCharacteristics(page, media);
            break;
        // The code left over from the list is 0xB6.
        default:
            result = Vpd::DecodeZonedBlockCharacteristics(page, zoned);
            break;
        }
        // Four readers run under one test name, so the message says which one failed.
        EXPECT_EQ(result, ErrorCode::InvalidBuffer) << std::hex << int(code);
        EXPECT_EQ(minutes, 7u);
        EXPECT_EQ(limits.maximumTransferLength, 0u);
        EXPECT_EQ(limits.maximumWriteSameLength, 0u);
        EXPECT_FALSE(media);
        EXPECT_FALSE(zoned.zoneType);
    }
}

// The 0x40 page comes in a matching 68-byte buffer, so its length alone is at fault, while the
// 63-byte buffer is one short of 64. Byte 8 is 0xFF so that a reader that went on regardless would
// find something other than zeros, such as a nonzero maximum transfer length.
const MalformedCase kMalformed[] = {
    { "PageLength40h", Fixed(0x01, { { 8, 0xFF } }, 0x40, 0, 68) },
    { "PageLengthShort", Fixed(0x01, { { 8, 0xFF } }, 0x10) },
    { "BufferShort", Fixed(0x01, { { 8, 0xFF } }, 0x3C, 0, 63) },
    { "WrongCode", Fixed(0x00, { { 8, 0xFF } }) },
    { "NoHeader", { 0x00, 0xB0 } },
};

INSTANTIATE_TEST_SUITE_P(Pages, MalformedFixedPageTest, ::testing::ValuesIn(kMalformed), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(BlockLimitsTest, Fields)
{
    Vpd::BlockLimits limits;
    // Fields are stored high byte first. Bytes 8 to 11 hold 00 01 00 00, which is 0x10000, and
    // 0x40 at byte 22 of the field at 20 to 23 gives 0x4000. The write same length spans 36 to 43;
    // setting its first and last byte proves that all 64 bits are read.
    const auto page = Fixed(0xB0,
                            { { 8, 0x00 },
                              { 9, 0x01 },
                              { 10, 0x00 },
                              { 11, 0x00 },
                              { 15, 0x80 },
                              { 22, 0x40 },
                              { 27, 0x01 },
                              { 36, 0x01 },
                              { 43, 0x02 } });
    EXPECT_EQ(Vpd::DecodeBlockLimits(page, limits), ErrorCode::Success);
    EXPECT_EQ(limits.maximumTransferLength, 0x10000u);
    EXPECT_EQ(limits.optimalTransferLength, 0x80u);
    EXPECT_EQ(limits.maximumUnmapLbaCount, 0x4000u);
    EXPECT_EQ(limits.maximumUnmapBlockDescriptorCount, 1u);
    EXPECT_EQ(limits.maximumWriteSameLength, 0x0100000000000002ull);
}

struct RotationCase {
    std::uint16_t rate;
    std::optional<std::int32_t> media;
};

TEST(BlockCharacteristicsTest, RotationRateGivesMediaType)
{
    // 0x1C20 is 7200 rpm. 0x0401 and 0xFFFE are the ends of the range taken as rotating, and
    // 0x0400 and 0xFFFF lie just outside it. Rate 1 means media type 1; the rest leave the type
    // unset, though decoding succeeds.
    const RotationCase cases[] = {
        { 0x1C20, 0 },
        { 0x0401, 0 },
        { 0xFFFE, 0 },
        { 0x0001, 1 },
        { 0x0000, std::nullopt },
        { 0x0002, std::nullopt },
        { 0x0400, std::nullopt },
        { 0xFFFF, std::nullopt },
    };
    for (const auto& c : cases) {
        std::optional<std::int32_t> media;
        const auto page
            = Fixed(0xB1, { { 4, static_cast<std::uint8_t>(c.rate >> 8) }, { 5, static_cast<std::uint8_t>(c.rate) } });
        EXPECT_EQ(Vpd::DecodeBlockCharacteristics(page, media), ErrorCode::Success);
        EXPECT_EQ(media, c.media) << std::hex << c.rate;
    }
}

struct ZonedCase {
    // Goes into byte 0 of the page, whose device type can decide the zone type.
    std::uint8_t type;
    std::uint8_t byte4;
    std::optional<std::int32_t> zone;
    bool unknown;
};

TEST(ZonedCharacteristicsTest, ZoneTypeByDeviceTypeAndExtension)
{
    // For type 0x00 the zone type comes from bits 4 and 5 of byte 4, so 0x0F still means not
    // zoned. Value 0x30 gives a zone type and also fills unknownExtension. Type 0x14 is host
    // managed although its bits say 1, and 0x0E gets no zone type at all.
    const ZonedCase cases[] = {
        { 0x00, 0x00, Vpd::Zone::NotZoned, false },    { 0x00, 0x10, Vpd::Zone::HostAware, false },
        { 0x00, 0x20, Vpd::Zone::ZoneDomains, false }, { 0x00, 0x30, Vpd::Zone::DeviceManaged, true },
        { 0x00, 0x0F, Vpd::Zone::NotZoned, false },    { 0x14, 0x10, Vpd::Zone::HostManaged, false },
        { 0x0E, 0x10, std::nullopt, false },
    };
    for (const auto& c : cases) {
        Vpd::ZonedCharacteristics zoned;
        EXPECT_EQ(Vpd::DecodeZonedBlockCharacteristics(Fixed(0xB6, { { 4, c.byte4 } }, 0x3C, c.type), zoned),
                  ErrorCode::Success);
        // The casts make the bytes print as numbers; a uint8_t would be streamed as a character.
        EXPECT_EQ(zoned.zoneType, c.zone) << int(c.type) << " " << int(c.byte4);
        EXPECT_EQ(zoned.unknownExtension.has_value(), c.unknown);
    }
}

} // namespace
