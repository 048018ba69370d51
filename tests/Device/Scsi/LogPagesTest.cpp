/*
 * Tests the SCSI log page code from the LOG SENSE command to the text shown to the user. Small
 * builders assemble pages and parameters, which are decoded into parameters with a bounded value
 * and then read as counters, temperatures, dates or self-test entries. Further tests cover the
 * commands and time-outs that start self-tests. The last group compares two SMART records and
 * keeps one notification in step with the resulting text.
 */
#include "Device/Scsi/LogPages.h"

#include "ScsiTestSupport.h"

#include "datastructs/DeviceNotification.h"
#include "datastructs/Smart.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace Log = Scsi::Log;
using Bytes = std::vector<std::uint8_t>;
using Common::DataStructs::ErrorCode;
using Common::DataStructs::SelfTestType;

// A page of this code whose PAGE LENGTH covers the parameters given.
Bytes ParameterPage(std::uint8_t code, const Bytes& parameters, std::uint8_t subpage = 0)
{
    // PAGE LENGTH leaves out these four header bytes: two parameters with 4-byte values make 16,
    // although the page then has 20 bytes. Tests of malformed pages patch bytes 2 and 3
    // afterwards.
    Bytes page = { code, subpage, static_cast<std::uint8_t>(parameters.size() >> 8),
                   static_cast<std::uint8_t>(parameters.size()) };
    page.insert(page.end(), parameters.begin(), parameters.end());
    return page;
}

Bytes Parameter(std::uint16_t code, const Bytes& value)
{
    // The header is the code, a control byte and a one-byte length, so a value may have at most
    // 255 bytes before its length wraps.
    Bytes bytes = { static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code), 0x02,
                    static_cast<std::uint8_t>(value.size()) };
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

using ScsiTestSupport::operator+;

// Makes an already decoded parameter without going through a page. The value must fit the fixed
// array, as the copy has no check of its own. The code keeps its default, so tests that depend on
// another code set it afterwards.
Log::LogParameter Value(const Bytes& value)
{
    Log::LogParameter parameter;
    parameter.length = static_cast<std::uint8_t>(value.size());
    std::copy(value.begin(), value.end(), parameter.value.begin());
    return parameter;
}

TEST(LogSenseCdbTest, CurrentCumulativeValuesOfThePage)
{
    const Scsi::Cdb cdb = Log::MakeLogSense(0x15, 0x01, 0x0203, 0x1234);
    ASSERT_EQ(cdb.length, 10);
    // 0x55 is 0x40, which asks for current cumulative values, plus page 0x15. The parameter
    // pointer 0x0203 goes to bytes 5 and 6 and the allocation length 0x1234 to bytes 7 and 8.
    const Bytes expected = { 0x4D, 0x00, 0x55, 0x01, 0x00, 0x02, 0x03, 0x12, 0x34, 0x00 };
    EXPECT_EQ(Bytes(cdb.data(), cdb.data() + 10), expected);
}

TEST(LogPageDecodeTest, HeaderAndParametersInOrder)
{
    const Bytes page = ParameterPage(0x4D, Parameter(0x0000, { 0, 41 }) + Parameter(0x0001, { 0, 70 }), 0x00);
    const Log::ParsedLogPage parsed = Log::DecodeLogPage(page);
    EXPECT_EQ(parsed.result, ErrorCode::Success);
    EXPECT_EQ(parsed.pageCode, 0x0D); // the DS and SPF bits are not part of the code
    EXPECT_EQ(parsed.subpageCode, 0);
    // Each of the two parameters takes 4 header bytes and 2 value bytes, so the length is 2 * 6 =
    // 12.
    EXPECT_EQ(parsed.pageLength, 12);
    ASSERT_EQ(parsed.parameters.size(), 2u);
    EXPECT_EQ(parsed.parameters[0].code, 0x0000);
    EXPECT_EQ(parsed.parameters[0].length, 2);
    EXPECT_EQ(parsed.parameters[0].value[1], 41);
    EXPECT_EQ(parsed.parameters[1].code, 0x0001);
    EXPECT_EQ(parsed.parameters[1].value[1], 70);
    // Bytes past a value's length read as zero and do not show the start of the next parameter.
    EXPECT_EQ(parsed.parameters[1].value[2], 0);
}

TEST(LogPageDecodeTest, LongParameterIsCutAndTheNextFoundAfterItsFullLength)
{
    // The bytes count from 1 to 40, so the last one kept, at index 31, must be 32.
    Bytes forty(40);
    for (std::size_t i = 0; i < forty.size(); ++i)
        forty[i] = static_cast<std::uint8_t>(i + 1);
    const Bytes page = ParameterPage(0x10, Parameter(0x0001, forty) + Parameter(0x0002, { 0xAB }));
    Log::DecodeNotes notes;
    // The notes are optional; the test above decodes without them.
    const auto parsed = Log::DecodeLogPage(page, &notes);
    ASSERT_EQ(parsed.parameters.size(), 2u);
    EXPECT_EQ(parsed.parameters[0].length, 32);
    EXPECT_EQ(parsed.parameters[0].value[31], 32);
    // The second parameter's header sits 44 bytes after the first one's.
    EXPECT_EQ(parsed.parameters[1].code, 0x0002);
    EXPECT_EQ(parsed.parameters[1].value[0], 0xAB);
    ASSERT_EQ(notes.truncatedLengths.size(), 1u);
    // The notes keep the length the drive gave, 40, as the parameter itself now says 32.
    EXPECT_EQ(notes.truncatedLengths[0], 40);
    // Shortening a value that lies wholly inside the page is no overrun; the two are reported
    // apart.
    EXPECT_FALSE(notes.overrun);
}

TEST(LogPageDecodeTest, ShortAndMalformedPages)
{
    struct Case {
        const char* name;
        Bytes page;
        std::size_t parameters;
        bool overrun;
    };
    // Each parameter takes 4 + 4 = 8 bytes, which is where the patched lengths below come from: 8
    // ends after the first, and 12 ends after the second one's header.
    const Bytes two = Parameter(0x0000, { 1, 2, 3, 4 }) + Parameter(0x0001, { 5, 6, 7, 8 });
    Bytes lyingLength = ParameterPage(0x02, two);
    lyingLength[3] = 0x40; // claims more than the buffer holds
    Bytes shortLength = ParameterPage(0x02, two);
    shortLength[3] = 8; // ends inside nothing: only the first parameter is in the page
    Bytes cutInside = ParameterPage(0x02, two);
    cutInside[3] = 12; // the second parameter's header is in, its value is not
    Bytes valueOverrun = ParameterPage(0x02, Parameter(0x0000, { 1, 2, 3, 4 }));
    // Byte 7 is the length byte of the first parameter: four bytes of page header, then index 3 of
    // the parameter's own.
    valueOverrun[7] = 200; // a parameter length past the page's end
    // An overrun is noted when a parameter's header is inside the page but its value is not, and
    // that parameter is dropped. A page length beyond the buffer is instead cut to the buffer, and
    // one to three bytes left at the end are passed over, both without a note.
    const Case cases[] = {
        { "empty buffer", {}, 0, false },
        { "header only", ParameterPage(0x02, {}), 0, false },
        { "header cut", { 0x02, 0x00, 0x00 }, 0, false },
        { "length beyond the buffer", lyingLength, 2, false },
        { "length ends after one parameter", shortLength, 1, false },
        { "second value outside the page", cutInside, 1, true },
        { "parameter length past the page", valueOverrun, 0, true },
        { "trailing bytes too few for a header", ParameterPage(0x02, two + Bytes { 0x00, 0x07 }), 2, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log::DecodeNotes notes;
        const auto parsed = Log::DecodeLogPage(c.page, &notes);
        EXPECT_EQ(parsed.parameters.size(), c.parameters);
        EXPECT_EQ(notes.overrun, c.overrun);
    }
    // The table compares counts, where a cut header looks like an empty page. The result code is
    // what tells them apart.
    EXPECT_EQ(Log::DecodeLogPage(Bytes { 0x02, 0x00, 0x00 }).result, ErrorCode::InvalidBuffer);
}

TEST(LogParameterValueTest, ByLength)
{
    struct Case {
        Bytes value;
        std::uint64_t expected;
    };
    // Values of 1, 2, 3, 4, 6, 8 and 10 bytes are read as big-endian numbers; the other lengths
    // tried here give NoValue, even when the bytes would fit 64 bits. A 10-byte value is wider
    // than the result: if either of its first two bytes is not 0, it becomes the largest 64-bit
    // number instead of losing its high part.
    const Case cases[] = {
        { {}, Log::NoValue },
        { { 0x2C }, 0x2C },
        { { 0x01, 0x2C }, 300 },
        { { 0x01, 0x00, 0x01 }, 0x010001 },
        { { 0x00, 0x00, 0x01, 0x2C }, 300 },
        { { 0x00, 0x00, 0x01, 0x2C, 0x00 }, Log::NoValue },
        { { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06 }, 0x010203040506 },
        { { 0, 0, 0, 0, 0, 0, 7 }, Log::NoValue },
        { { 0x80, 0, 0, 0, 0, 0, 0, 1 }, 0x8000000000000001 },
        { { 0, 0, 0, 0, 0, 0, 0, 0, 9 }, Log::NoValue },
        { { 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34 }, 0x1234 },
        { { 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 1 }, 0xFFFFFFFFFFFFFFFF },
        { { 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 1 }, 0xFFFFFFFFFFFFFFFF },
        { Bytes(11, 0), Log::NoValue },
        { Bytes(32, 1), Log::NoValue },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Log::ParameterValue(Value(c.value)), c.expected) << "length " << c.value.size();
}

TEST(LogParameterValueTest, CountersReadOverTheirOwnLength)
{
    EXPECT_EQ(Log::CounterValue(Value({ 0, 0, 0, 0, 0, 0, 0, 11 })), 11u);
    EXPECT_EQ(Log::CounterValue(Value({ 0, 0, 0, 11 })), 11u);
    // An empty counter is 0 here, where ParameterValue gives NoValue, so sums over counters need
    // no special case.
    EXPECT_EQ(Log::CounterValue(Value({})), 0u);
    // Offset and count pick the bytes: 0x000186A0 is 100000.
    EXPECT_EQ(Log::ValueBytes(Value({ 0x00, 0x01, 0x86, 0xA0 }), 0, 4), 100000u);
    EXPECT_EQ(Log::ValueBytes(Value({ 0x00, 0x01 }), 30, 8), 0u); // never past the stored bytes
}

TEST(InformationalExceptionsTest, HealthAndTemperatures)
{
    struct Case {
        Bytes value;
        const char* health;
        std::optional<std::uint8_t> temperature;
        std::optional<std::uint8_t> trip;
    };
    // Byte 0 decides the health: 0x5D and 0x0B fail, while 0x5C, just below 0x5D, passes. Byte 2
    // is the temperature and byte 3 the trip point, and in both 0 and 0xFF mean that there is
    // none. A value too short to hold them still gives a health text.
    const Case cases[] = {
        { { 0x00, 0x00, 38, 65 }, "PASSED", 38, 65 },
        { { 0x5D, 0x10, 38, 0 }, "FAILED!", 38, std::nullopt },
        { { 0x0B, 0x01, 0xFF, 0xFF }, "FAILED!", std::nullopt, std::nullopt },
        { { 0x5C, 0x00, 0, 70 }, "PASSED", std::nullopt, 70 },
        { { 0x00 }, "PASSED", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        const auto parameter = Value(c.value);
        EXPECT_EQ(Log::HealthText(parameter), c.health);
        EXPECT_EQ(Log::ExceptionTemperature(parameter), c.temperature);
        EXPECT_EQ(Log::ExceptionTripTemperature(parameter), c.trip);
    }
}

TEST(ManufactureDateTest, WeekThenYear)
{
    struct Case {
        Bytes value;
        std::string text;
    };
    // The year is in bytes 0 to 3 and the week in bytes 4 and 5. Zero bytes and missing bytes
    // leave their part of the text empty, but the labels stay. In the last row 0xE9 becomes the
    // UTF-8 pair C3 A9; the literal is split after it because the digits 23 would otherwise be
    // taken into the hex escape.
    const Case cases[] = {
        { { '2', '0', '1', '9', '0', '7' }, "Week: 07 Year: 2019" },
        { { '2', '0', '2', '4' }, "Week:  Year: 2024" },
        { { 0, 0, 0, 0, '1', '2' }, "Week: 12 Year: " },
        { Bytes(6, 0), "Week:  Year: " },
        { {}, "Week:  Year: " },
        { { 'Y', 0xE9, '2', '3', '0', '1' },
          "Week: 01 Year: Y\xC3\xA9"
          "23" }, // Latin-1 read as such
    };
    for (const Case& c : cases)
        EXPECT_EQ(Log::ManufactureDateText(Value(c.value)), c.text);
}

TEST(SelfTestResultsTest, CodesAndResults)
{
    struct Case {
        std::uint8_t code;
        std::int32_t type;
        const char* name;
    };
    // Foreground codes 5 and 6 map to the same types as background codes 1 and 2, so the type
    // alone does not tell them apart; the name does. Codes 3 and 7 are reserved and give type 0.
    const Case codes[] = {
        { 0, 1, "default" },
        { 1, 2, "Background short self-test" },
        { 2, 3, "Background extended self-test" },
        { 3, 0, "Reserved" },
        { 4, 6, "Abort background self-test" },
        { 5, 2, "Foreground short self-test" },
        { 6, 3, "Foreground extended self-test" },
        { 7, 0, "Reserved" },
    };
    for (const Case& c : codes) {
        EXPECT_EQ(Common::DataStructs::ToInt(Log::SelfTestTypeOf(c.code)), c.type) << int(c.code);
        EXPECT_EQ(Log::SelfTestName(c.code), c.name);
    }
    // The position in the array is the result code, which the text repeats in brackets, so the
    // order must not change.
    const char* results[] = {
        "completed without error [0]",
        "aborted by a SEND DIAGNOSTIC command [1]",
        "aborted by something other than a SEND DIAGNOSTIC command [2]",
        "unable to complete, unknown error occurred [3]",
        "completed with a failure in an unknown test segment [4]",
        "completed with a failure in the first segment [5]",
        "completed with a failure in the second segment [6]",
        "completed with a failure in another segment [7]",
        "Reserved [8]",
        "Reserved [9]",
        "Reserved [10]",
        "Reserved [11]",
        "Reserved [12]",
        "Reserved [13]",
        "Reserved [14]",
        "in progress [15]",
    };
    // The result is a four-bit field, so these 16 values cover it completely.
    for (std::uint8_t result = 0; result < 16; ++result)
        EXPECT_EQ(Log::SelfTestResultText(result), results[result]);
}

TEST(SelfTestResultsTest, EntriesFromParametersOneToTwenty)
{
    // Byte 0 holds two fields: 0x25 is 001 0 0101 in binary, self-test code 1 in the top three
    // bits and result 5 in the low four. Hours are in bytes 2 and 3, and the address of the first
    // failure in bytes 4 to 11.
    Log::LogParameter first = Value({ 0x25, 0x00, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0x03, 0x11, 0x00, 0x00 });
    first.code = 0x0001;
    // 0xC0 gives code 6 with result 0. The value stops after the address, at 12 bytes, and still
    // has to decode.
    Log::LogParameter last = Value({ 0xC0, 0x00, 0x00, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF });
    // 0x14 is 20, the last code that holds a self-test result.
    last.code = 0x0014;
    Log::LogParameter beyond = first;
    // Codes 0x15 and 0x00 lie just outside 1 to 20. Both copies carry a valid entry, so nothing
    // but the code can exclude them.
    beyond.code = 0x0015;
    Log::LogParameter zero = first;
    zero.code = 0x0000;
    const auto entries = Log::DecodeSelfTestResults({ zero, first, beyond, last });
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Type, 2);
    EXPECT_EQ(entries[0].Name, "Background short self-test");
    EXPECT_EQ(entries[0].Result, "completed with a failure in the first segment [5]");
    EXPECT_EQ(entries[0].LifeTimeHours, 0x0102u);
    EXPECT_EQ(entries[0].AddressOfFirstFailure, 0x1234u);
    EXPECT_EQ(entries[0].RemainingPercent, 0);
    EXPECT_EQ(entries[1].Name, "Foreground extended self-test");
    EXPECT_EQ(entries[1].Result, "completed without error [0]");
    EXPECT_EQ(entries[1].LifeTimeHours, 7u);
    // An address of all ones is passed on unchanged and not turned into 0.
    EXPECT_EQ(entries[1].AddressOfFirstFailure, 0xFFFFFFFFFFFFFFFFu);
}

TEST(PendingDefectsTest, LastParameterZeroWins)
{
    // Neither a nor b sets a code, so both count as parameter zero through the default.
    Log::LogParameter a = Value({ 0, 0, 0, 3 });
    Log::LogParameter b = Value({ 0, 0, 1, 0 });
    Log::LogParameter other = Value({ 0, 0, 0, 9 });
    other.code = 0x0001;
    // The value of b, 0x0100 = 256, replaces the 3 of a, and the parameter with code 1 is passed
    // over.
    EXPECT_EQ(Log::PendingDefectCount({ a, other, b }), 256u);
    // Without a parameter zero there is no count at all, which differs from a count of 0.
    EXPECT_EQ(Log::PendingDefectCount({ other }), std::nullopt);
    EXPECT_EQ(Log::PendingDefectCount({}), std::nullopt);
}

TEST(SendDiagnosticTest, CodesCdbsAndTimeouts)
{
    struct Case {
        SelfTestType type;
        bool foreground;
        std::optional<std::uint8_t> code;
        std::uint8_t byte1;
        std::uint32_t timeout; // with 90 extended minutes
        std::uint32_t timeoutWithoutMinutes;
    };
    // Byte 1 is the self-test code shifted left by five: 5 << 5 is 0xA0. A background test returns
    // at once and gets one minute, a foreground short test two. The foreground extended test lasts
    // as long as the drive says, 90 * 60000 = 5400000 ms, or two hours when it gives no minutes.
    // Abort exists only in the background, and the types without a code cannot be started this
    // way.
    const Case cases[] = {
        { SelfTestType::Short, false, 1, 0x20, 60000, 60000 },
        { SelfTestType::Short, true, 5, 0xA0, 120000, 120000 },
        { SelfTestType::Extended, false, 2, 0x40, 60000, 60000 },
        { SelfTestType::Extended, true, 6, 0xC0, 90 * 60000, 2 * 3600 * 1000 },
        { SelfTestType::Abort, false, 4, 0x80, 60000, 60000 },
        { SelfTestType::Abort, true, std::nullopt, 0, 0, 0 },
        { SelfTestType::Conveyance, false, std::nullopt, 0, 0, 0 },
        { SelfTestType::Offline, true, std::nullopt, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        // The trace is one number, the type times ten plus 1 for foreground, which identifies the
        // failing row.
        SCOPED_TRACE(Common::DataStructs::ToInt(c.type) * 10 + c.foreground);
        EXPECT_EQ(Log::SelfTestCode(c.type, c.foreground), c.code);
        // A combination without a code has no command to build, and the zeros in its row are
        // placeholders; going on would dereference an empty optional.
        if (!c.code)
            continue;
        const Scsi::Cdb cdb = Log::MakeSendDiagnostic(*c.code);
        ASSERT_EQ(cdb.length, 6);
        EXPECT_EQ(Bytes(cdb.data(), cdb.data() + 6), (Bytes { 0x1D, c.byte1, 0, 0, 0, 0 }));
        EXPECT_EQ(Log::SelfTestTimeout(c.type, c.foreground, 90), c.timeout);
        EXPECT_EQ(Log::SelfTestTimeout(c.type, c.foreground, 0), c.timeoutWithoutMinutes);
    }
    // 65535 minutes are 3932100000 ms, which still fits 32 unsigned bits but not 32 signed ones,
    // so the product has to be unsigned.
    EXPECT_EQ(Log::SelfTestTimeout(SelfTestType::Extended, true, 0xFFFF), 0xFFFFu * 60000);
}

// Makes a SMART record with the three uncorrected counters as text. Leaving out the last argument
// leaves the reallocated attribute out of the record, which is not the same as giving it the value
// 0.
Common::DataStructs::Smart Counters(const char* write, const char* read, const char* verify,
                                    const char* reallocated = nullptr)
{
    Common::DataStructs::Smart smart;
    smart.SmartAttributes.emplace_back("6520", "Total_Uncorrected_Write_Errors", write);
    smart.SmartAttributes.emplace_back("6519", "Total_Uncorrected_Read_Errors", read);
    smart.SmartAttributes.emplace_back("6521", "Total_Uncorrected_Verify_Errors", verify);
    if (reallocated)
        smart.SmartAttributes.emplace_back("5", "Reallocated_Sector_Ct", reallocated);
    return smart;
}

TEST(SmartErrorsTextTest, LargerOfTheTwoRecords)
{
    struct Case {
        const char* name;
        Common::DataStructs::Smart pre;
        Common::DataStructs::Smart post;
        QString text;
    };
    // The three uncorrected counters are summed for each record and the larger sum is reported: 1
    // before and 3 + 2 + 0 after give 5, not 6. Remapped sectors are compared on their own and are
    // reported from 11 upwards. The lines are independent: in "both lines" the 12 comes from the
    // later record and the 1 from the earlier one. A counter that is not a number adds 0 and does
    // not spoil the sum.
    const Case cases[] = {
        { "nothing recorded", {}, {}, "" },
        { "uncorrected sums", Counters("1", "0", "0"), Counters("3", "2", "0"),
          "5 uncorrectable errors have been detected" },
        { "pre larger", Counters("7", "0", "1"), Counters("1", "0", "0"), "8 uncorrectable errors have been detected" },
        { "eleven remapped", Counters("0", "0", "0", "11"), {}, "11 remapped sectors have been detected" },
        { "ten remapped", Counters("0", "0", "0", "10"), Counters("0", "0", "0", "4"), "" },
        { "both lines", Counters("0", "1", "0", "3"), Counters("0", "0", "0", "12"),
          "12 remapped sectors have been detected\n1 uncorrectable errors have been detected" },
        { "unreadable counters count 0", Counters("x", "", "2"), {}, "2 uncorrectable errors have been detected" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Log::SmartErrorsText(c.pre, c.post), c.text) << c.name;
}

TEST(SmartErrorsNotificationTest, AddedReplacedAndRemoved)
{
    std::vector<Common::DataStructs::DeviceNotification> notifications;
    // An unrelated notification stands first, to show that the updates leave it alone. The three
    // updates work on the same list, so each depends on what the one before left.
    notifications.emplace_back(14);
    Log::UpdateSmartErrorsNotification(notifications, "5 uncorrectable errors have been detected");
    ASSERT_EQ(notifications.size(), 2u);
    EXPECT_EQ(notifications[1].Id, 17);
    EXPECT_EQ(notifications[1].Type, 3);
    EXPECT_EQ(notifications[1].PrimaryText, "SMART errors");
    EXPECT_EQ(notifications[1].SecondaryText, "5 uncorrectable errors have been detected");

    Log::UpdateSmartErrorsNotification(notifications, "11 remapped sectors have been detected");
    // The size is still 2: a second text takes the place of the first and adds no further entry.
    ASSERT_EQ(notifications.size(), 2u);
    EXPECT_EQ(notifications[1].SecondaryText, "11 remapped sectors have been detected");

    // An empty text means that there is nothing to report, so the entry with Id 17 goes and the
    // one with Id 14 stays.
    Log::UpdateSmartErrorsNotification(notifications, "");
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].Id, 14);
}

} // namespace

namespace {

TEST(SelfTestResultsTest, UnusedSlotsRecordNoTest)
{
    // A slot that is zero throughout has a valid code, 2, but describes no test, so it must not
    // appear as a "default" test at hour 0.
    Log::LogParameter unused = Value(Bytes(16, 0));
    unused.code = 0x0002;
    // Byte 0 is zero here as well, which reads as code 0 with result 0. The hour count of 1 is
    // what makes this a recorded test, so a zero first byte alone must not drop an entry.
    Log::LogParameter used = Value({ 0x00, 0x00, 0x00, 0x01 });
    used.code = 0x0001;
    const auto entries = Log::DecodeSelfTestResults({ used, unused });
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, "default");
    EXPECT_EQ(entries[0].LifeTimeHours, 1u);
}

} // namespace
