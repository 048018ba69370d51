/*
 * Compares the command blocks built by the Scsi::Make functions with byte sequences written out by
 * hand. The blocks are built while the case table is initialised, and one parameterized test then
 * checks both the used bytes and the unused tail of the fixed array. Multi-byte fields are
 * expected with the highest byte first.
 */
#include "Device/Scsi/Cdb.h"

#include "ScsiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ScsiTestSupport::CdbBytes;

// One command and the bytes it must have; the size of the expected vector also fixes the length of
// the command, since whole vectors are compared.
struct CdbCase {
    const char* name;
    Scsi::Cdb cdb;
    std::vector<std::uint8_t> expected;
};

class CdbTest : public ::testing::TestWithParam<CdbCase> {};

TEST_P(CdbTest, BytesFollowTheStandardLayout)
{
    EXPECT_EQ(CdbBytes(GetParam().cdb), GetParam().expected);
    // The byte array has a fixed size whatever the command. Leftovers after a 6-byte command, for
    // instance, would be missed by the comparison above, so the tail is checked for zeros here.
    for (std::size_t i = GetParam().cdb.length; i < GetParam().cdb.bytes.size(); ++i)
        EXPECT_EQ(GetParam().cdb.bytes[i], 0) << "byte " << i;
}

// For READ and WRITE the operation code alone picks the form, and with it the field widths. Read6
// packs its address into 21 bits, so 0x1FFFFF fills bytes 1 to 3 as 1F FF FF, while Read16 spreads
// an address over eight bytes. An operation code that is no read or write, such as 0x12, gives an
// empty command. Flags share byte 1: in ModeSense10LlbaaDbd 0x10 and 0x08 make 0x18, and unmapping
// sets 0x08 in WRITE SAME. ReportOne changes its option from 1 to 2 once the service action is not
// 0.
const CdbCase kCdbCases[] = {
    { "StandardInquiry", Scsi::MakeInquiry(0x00, false, 36), { 0x12, 0x00, 0x00, 0x00, 0x24, 0x00 } },
    { "VpdInquiry", Scsi::MakeInquiry(0x83, true, 0x1234), { 0x12, 0x01, 0x83, 0x12, 0x34, 0x00 } },
    { "ReadCapacity10", Scsi::MakeReadCapacity10(), { 0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { "ReadCapacity16", Scsi::MakeReadCapacity16(), { 0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0 } },
    { "ReportAllOpCodes",
      Scsi::MakeReportAllOperationCodes(),
      { 0xA3, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0, 0 } },
    { "ReportOneWithoutServiceAction",
      Scsi::MakeReportOneOperationCode(0x04, 0),
      { 0xA3, 0x0C, 0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0, 0 } },
    { "ReportOneWithServiceAction",
      Scsi::MakeReportOneOperationCode(0x48, 3),
      { 0xA3, 0x0C, 0x02, 0x48, 0x00, 0x03, 0x00, 0x00, 0x00, 0x20, 0, 0 } },
    { "ModeSense6", Scsi::MakeModeSense6(0x0A, 0x01, false, 0), { 0x1A, 0x00, 0x0A, 0x01, 0x00, 0x00 } },
    { "ModeSense6Dbd", Scsi::MakeModeSense6(0x3F, 0xFF, true, 0xFC), { 0x1A, 0x08, 0x3F, 0xFF, 0xFC, 0x00 } },
    { "ModeSense10", Scsi::MakeModeSense10(0x0A, 0x01, false, false, 0), { 0x5A, 0, 0x0A, 0x01, 0, 0, 0, 0, 0, 0 } },
    { "ModeSense10LlbaaDbd",
      Scsi::MakeModeSense10(0x08, 0x00, true, true, 0x0200),
      { 0x5A, 0x18, 0x08, 0, 0, 0, 0, 0x02, 0x00, 0 } },
    { "Read6", Scsi::MakeReadWrite(0x08, 0x1FFFFF, 255), { 0x08, 0x1F, 0xFF, 0xFF, 0xFF, 0x00 } },
    { "Write6", Scsi::MakeReadWrite(0x0A, 0x012345, 8), { 0x0A, 0x01, 0x23, 0x45, 0x08, 0x00 } },
    { "Read10", Scsi::MakeReadWrite(0x28, 0x12345678, 0xABCD), { 0x28, 0, 0x12, 0x34, 0x56, 0x78, 0, 0xAB, 0xCD, 0 } },
    { "Write10", Scsi::MakeReadWrite(0x2A, 0xFFFFFFFF, 1), { 0x2A, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0x00, 0x01, 0 } },
    { "Read12", Scsi::MakeReadWrite(0xA8, 0x01020304, 0x0000FFFF), { 0xA8, 0, 1, 2, 3, 4, 0, 0, 0xFF, 0xFF, 0, 0 } },
    { "Write12", Scsi::MakeReadWrite(0xAA, 7, 0x10000), { 0xAA, 0, 0, 0, 0, 7, 0, 1, 0, 0, 0, 0 } },
    { "Read16",
      Scsi::MakeReadWrite(0x88, 0x0102030405060708ull, 0x0A0B0C0D),
      { 0x88, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0x0A, 0x0B, 0x0C, 0x0D, 0, 0 } },
    { "Write16",
      Scsi::MakeReadWrite(0x8A, 0x1D1C0BEAFull, 16),
      { 0x8A, 0, 0, 0, 0, 1, 0xD1, 0xC0, 0xBE, 0xAF, 0, 0, 0, 16, 0, 0 } },
    { "UnknownForm", Scsi::MakeReadWrite(0x12, 0, 1), {} },
    { "WriteSame10",
      Scsi::MakeWriteSame10(0x00010000, 200, false),
      { 0x41, 0x00, 0x00, 0x01, 0x00, 0x00, 0, 0x00, 0xC8, 0 } },
    { "WriteSame10Unmap", Scsi::MakeWriteSame10(1, 1, true), { 0x41, 0x08, 0, 0, 0, 1, 0, 0, 1, 0 } },
    { "WriteSame16",
      Scsi::MakeWriteSame16(0x100000000ull, 0x00400000, false),
      { 0x93, 0x00, 0, 0, 0, 1, 0, 0, 0, 0, 0x00, 0x40, 0x00, 0x00, 0, 0 } },
    { "WriteSame16Unmap", Scsi::MakeWriteSame16(0, 8, true), { 0x93, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0 } },
};

// The row's name becomes the test's name, so it must be unique in the table and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Forms, CdbTest, ::testing::ValuesIn(kCdbCases), [](const auto& info) {
    return std::string(info.param.name);
});

} // namespace
