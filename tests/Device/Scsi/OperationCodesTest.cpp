/*
 * Checks which SCSI commands a drive is taken to support and which one is then picked. Supported
 * codes come from decoding a REPORT SUPPORTED OPERATION CODES answer, or from a fallback table
 * keyed by device type and version. The choice tests then pass code sets with a candidate list to
 * ChooseBestOpCode. Decoding and fallback are driven by parameter tables whose name column becomes
 * the gtest case name, so names must be unique and hold only characters gtest accepts.
 */
#include "Device/Scsi/OperationCodes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Scsi::OpCodeSet;

// A reporting-options-0 answer: header with COMMAND DATA LENGTH, then the descriptors.
struct Descriptor {
    std::uint8_t opCode;
    std::uint16_t cdbLength;
    bool ctdp = false;
};

// Builds the 4-byte header followed by one entry per descriptor: 8 bytes, or 20 when the 12-byte
// timeouts part follows. lengthAdjust changes only the length field and not the bytes, which lets
// a case claim more or less data than it has.
std::vector<std::uint8_t> Report(const std::vector<Descriptor>& descriptors, int lengthAdjust = 0)
{
    std::vector<std::uint8_t> data(4, 0);
    for (const Descriptor& d : descriptors) {
        std::vector<std::uint8_t> bytes(d.ctdp ? 20 : 8, 0);
        bytes[0] = d.opCode;
        bytes[5] = d.ctdp ? 0x02 : 0x00;
        bytes[6] = static_cast<std::uint8_t>(d.cdbLength >> 8);
        bytes[7] = static_cast<std::uint8_t>(d.cdbLength);
        if (d.ctdp)
            bytes[8] = 0x28; // timeouts descriptor bytes that must not be read as a descriptor
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    // The length leaves out the header: two plain descriptors make 20 bytes and a length of 16,
    // and an adjustment of -8 makes it 8, which covers only the first.
    const std::uint32_t length = static_cast<std::uint32_t>(static_cast<int>(data.size()) - 4 + lengthAdjust);
    data[0] = static_cast<std::uint8_t>(length >> 24);
    data[1] = static_cast<std::uint8_t>(length >> 16);
    data[2] = static_cast<std::uint8_t>(length >> 8);
    data[3] = static_cast<std::uint8_t>(length);
    return data;
}

struct ReportCase {
    const char* name;
    std::vector<std::uint8_t> data;
    OpCodeSet expected;
};

class AllOperationCodesTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(AllOperationCodesTest, Decodes)
{
    EXPECT_EQ(Scsi::DecodeAllOperationCodes(GetParam().data), GetParam().expected);
}

// Cuts the buffer after the header was written, so the length field still claims the full size.
std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> data, std::size_t size)
{
    data.resize(size);
    return data;
}

// The decoder has to stop at the smaller of the claimed length and the real buffer. With 4000
// added the header claims 4016 bytes, but the 12 present hold one descriptor. At 19 bytes the
// second descriptor has 7 of its 8 bytes and is dropped. A claimed length of 7 gives 4 + 7 = 11,
// one short of a whole descriptor, so the result is empty even though all 12 bytes are there.
const ReportCase kReports[] = {
    { "ReadAndWrite10", Report({ { 0x28, 10 }, { 0x2A, 10 } }), { 0x28, 0x2A } },
    { "ZeroCdbLengthIsSkipped", Report({ { 0x28, 0 }, { 0x2A, 10 } }), { 0x2A } },
    { "TimeoutsDescriptorIsStepped",
      Report({ { 0x88, 16, true }, { 0x8A, 16, true }, { 0x12, 6 } }),
      { 0x88, 0x8A, 0x12 } },
    { "LengthBeyondBufferStopsAtBuffer", Truncated(Report({ { 0x28, 10 }, { 0x2A, 10 } }, 4000), 12), { 0x28 } },
    { "LengthShorterThanDescriptors", Report({ { 0x28, 10 }, { 0x2A, 10 } }, -8), { 0x28 } },
    { "HalfDescriptorIsNotRead", Truncated(Report({ { 0x28, 10 }, { 0x2A, 10 } }), 19), { 0x28 } },
    { "EmptyReport", Report({}), {} },
    { "LessThanTwelveBytes", Report({ { 0x28, 10 } }, -1), {} },
    { "NoHeader", { 0x00, 0x00 }, {} },
};

INSTANTIATE_TEST_SUITE_P(Reports, AllOperationCodesTest, ::testing::ValuesIn(kReports), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(OneOperationCodeTest, SupportValues)
{
    for (std::uint8_t support = 0; support < 8; ++support) {
        // F8h sets all bits above the three-bit support field, so the result is right only if the
        // decoder masks them off. Of the eight values, only 3 and 5 count as supported.
        const std::vector<std::uint8_t> data = { 0x00, static_cast<std::uint8_t>(0xF8 | support), 0x00, 0x0A };
        EXPECT_EQ(Scsi::DecodeOneOperationCode(data), support == 3 || support == 5) << int(support);
    }
    EXPECT_FALSE(Scsi::DecodeOneOperationCode(std::vector<std::uint8_t> { 0x00 }));
}

struct FallbackCase {
    const char* name;
    std::uint8_t type;
    std::uint8_t version;
    std::vector<std::uint8_t> codes;
    Scsi::FallbackOpCodes::Note note;
};

class FallbackTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(FallbackTest, TableRow)
{
    const auto fallback = Scsi::GetFallbackOpCodes(GetParam().type, GetParam().version);
    EXPECT_EQ(fallback.codes, GetParam().codes);
    EXPECT_EQ(fallback.note, GetParam().note);
    EXPECT_EQ(fallback.hostManagedZoned, GetParam().type == 0x14);
}

using FallbackNote = Scsi::FallbackOpCodes::Note;
// For type 00h the version picks the read commands: 4 to 6 give 08h and 28h, 7 and later give 28h
// and 88h, and the older versions here get just the three basic codes. Types 0Eh and 14h have
// lists of their own; the 0Eh row gets its full list even at version 2, which is too old for type
// 00h.
const FallbackCase kFallbacks[] = {
    { "Spc2", 0x00, 4, { 0x00, 0x12, 0xA0, 0x04, 0x08, 0x28, 0x25, 0x03, 0x1D }, FallbackNote::None },
    { "Spc4", 0x00, 6, { 0x00, 0x12, 0xA0, 0x04, 0x08, 0x28, 0x25, 0x03, 0x1D }, FallbackNote::None },
    { "Spc5", 0x00, 7, { 0x00, 0x12, 0xA0, 0x04, 0x28, 0x88, 0x25, 0x03, 0x1D }, FallbackNote::None },
    { "Later", 0x00, 9, { 0x00, 0x12, 0xA0, 0x04, 0x28, 0x88, 0x25, 0x03, 0x1D }, FallbackNote::None },
    { "OldDisk", 0x00, 2, { 0x00, 0x12, 0xA0 }, FallbackNote::UnhandledVersion },
    { "NoVersion", 0x00, 0, { 0x00, 0x12, 0xA0 }, FallbackNote::UnhandledVersion },
    { "SimplifiedDirectAccess",
      0x0E,
      2,
      { 0x00, 0x12, 0xA0, 0x28, 0x25, 0x5A, 0x55, 0x2A },
      FallbackNote::SimplifiedDirectAccess },
    { "HostManagedZoned",
      0x14,
      7,
      { 0x00, 0x12, 0xA0, 0x95, 0x94, 0x4D, 0x5A, 0x55, 0x88, 0x25, 0x03, 0x1B, 0x91, 0x8A, 0x93, 0x9E },
      FallbackNote::HostManagedZoned },
    { "Tape", 0x01, 6, { 0x00, 0x12, 0xA0 }, FallbackNote::UnhandledDeviceType },
};

INSTANTIATE_TEST_SUITE_P(Table, FallbackTest, ::testing::ValuesIn(kFallbacks), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(ChooseBestOpCodeTest, WidestFormWins)
{
    // The pick follows the candidate list and not the order or number of codes offered: 88h beats
    // 28h, and A8h beats 28h when 88h is absent. Codes that are not candidates are passed over, so
    // a set without a match gives NoOpCode.
    EXPECT_EQ(Scsi::ChooseBestOpCode({ 0x08, 0x28, 0x88 }, Scsi::ReadCandidates), 0x88);
    EXPECT_EQ(Scsi::ChooseBestOpCode({ 0x08, 0x28, 0xA8 }, Scsi::ReadCandidates), 0xA8);
    EXPECT_EQ(Scsi::ChooseBestOpCode({ 0x08 }, Scsi::ReadCandidates), 0x08);
    EXPECT_EQ(Scsi::ChooseBestOpCode({ 0x2A, 0x0A }, Scsi::WriteCandidates), 0x2A);
    EXPECT_EQ(Scsi::ChooseBestOpCode({ 0x41, 0x93 }, Scsi::WriteSameCandidates), 0x93);
    EXPECT_EQ(Scsi::ChooseBestOpCode({ 0x28, 0x2A }, Scsi::WriteSameCandidates), Scsi::NoOpCode);
    EXPECT_EQ(Scsi::ChooseBestOpCode({}, Scsi::WriteCandidates), Scsi::NoOpCode);
}

} // namespace
