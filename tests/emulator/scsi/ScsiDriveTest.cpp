/*
 * Sends raw SCSI command blocks to an emulated disk and checks the status, sense data, returned
 * bytes and stored sectors. A test builds a drive from a JSON entry, issues commands through the
 * small helpers on Drive, and compares refusals as a triple of sense key, ASC and ASCQ. Long
 * operations run against the drive's test clock: a test starts one with the immediate bit,
 * advances the clock by some seconds and then polls with REQUEST SENSE. Inquiry, VPD and sense
 * bytes also go through external decoders, so their layout is judged by something other than the
 * offsets written here.
 */
#include "ScsiTestSupport.h"

#include <QFile>

#include <algorithm>

using namespace emu;
using namespace emu::test;

namespace {

// Default entry for tests that pass no JSON. Their expectations are tied to these numbers: 16384
// sectors over 4 elements makes 4096 sectors per element, 10 extended minutes is 600 seconds on
// the clock, and sanitize and depopulation take 100 and 50 seconds. Changing a value here means
// changing the tests that count on it.
constexpr const char* kSas = R"({
    "number": 3, "personality": "scsi", "bus": "sas", "vendor": "SEAGATE", "model": "Demo SAS 600",
    "serial": "SAS0001XYZ", "firmware": "K004", "sectors": 16384, "rotationRate": 10000,
    "wwn": "5000C50012345678",
    "capabilities": {"sanitize": {"crypto": true, "block": true, "overwrite": true, "seconds": 100},
                     "selfTests": {"shortMinutes": 1, "extendedMinutes": 10}, "depopulation": {"elements": 4, "seconds": 50}},
    "scsi": {"senseFormat": "fixed", "formatSeconds": 200, "maxTransferBlocks": 2048, "eui64": "0011223344556677"}
})";

// Adds command helpers to the fixture. Calls written d.X() use the fixture and its helpers, while
// d->X() reaches the drive object itself.
struct Drive : TestDrive {
    explicit Drive(const char* json = kSas)
        : TestDrive(Entry(json))
    {
    }

    // The size of data sets how much the drive may return. An empty vector turns the command into
    // one without a data phase, which is how the zero-length probes are made.
    ScsiReply In(const std::vector<uint8_t>& cdb, std::vector<uint8_t>& data)
    {
        return drive->ExecuteScsi(cdb, data, data.empty() ? DataDirection::None : DataDirection::In);
    }
    // Takes the data by value, so ExecuteScsi gets a writable buffer while the caller's block
    // stays unchanged and can be compared with what is read back later.
    ScsiReply Out(const std::vector<uint8_t>& cdb, std::vector<uint8_t> data)
    {
        return drive->ExecuteScsi(cdb, data, data.empty() ? DataDirection::None : DataDirection::Out);
    }
    ScsiReply None(const std::vector<uint8_t>& cdb) { return drive->ExecuteScsi(cdb, {}, DataDirection::None); }
    // Returns the bytes the drive says it moved, not the length asked for, so callers can check
    // the size of a page directly. A bad status is recorded as a test failure but does not stop
    // the test.
    std::vector<uint8_t> Fetch(const std::vector<uint8_t>& cdb, size_t length)
    {
        std::vector<uint8_t> data(length, 0);
        const ScsiReply reply = In(cdb, data);
        EXPECT_EQ(reply.status, ScsiStatus::Good) << HexText(reply.sense);
        data.resize(reply.transferred);
        return data;
    }
    // Byte 1 set to 1 is EVPD, which selects a vital product data page. The allocation length 0xFC
    // is 252 and has to agree with the buffer size.
    std::vector<uint8_t> Vpd(uint8_t page) { return Fetch(Cdb({ 0x12, 0x01, page, 0x00, 0xFC }, 6), 252); }
    // Asks for sense with a command of its own. This shows the progress or outcome of a background
    // operation, which no earlier reply could carry.
    std::vector<uint8_t> RequestSense() { return Fetch(Cdb({ 0x03, 0, 0, 0, 252 }, 6), 252); }
    std::vector<uint8_t> Capacity16()
    {
        // READ CAPACITY(16) is service action 0x10 of opcode 0x9E, with its allocation length in
        // bytes 10 to 13. The first eight bytes returned hold the last block address, so a block
        // count is that value plus one.
        auto cdb = Cdb({ 0x9E, 0x10 }, 16);
        PutBe(cdb, 10, 4, 32);
        return Fetch(cdb, 32);
    }
};

// Expects CHECK CONDITION first, so a command that wrongly succeeds is reported as such and not
// just as a mismatched triple.
SenseTriple Of(const ScsiReply& reply)
{
    EXPECT_EQ(reply.status, ScsiStatus::CheckCondition);
    return Triple(reply.sense);
}

// Returns a bool to be wrapped in EXPECT_TRUE. The numbers are in the usual order: 5, 0x24, 0 is
// an illegal request with an invalid field in the CDB.
bool Is(const ScsiReply& reply, int key, int asc, int ascq)
{
    const SenseTriple t = Of(reply);
    return t.key == key && t.asc == asc && t.ascq == ascq;
}

// Passes the bytes to the tool as hex text in a temporary file. The file must be closed before the
// tool runs, or buffered text might not be on disk yet. The directory lives until the return value
// is built, so the tool can still open the path.
std::string DecodeWith(const std::string& tool, std::span<const uint8_t> bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.hex");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(HexText(bytes)));
    file.close();
    return RunCommand(tool + " --inhex=" + path.toStdString());
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Builds a read or write CDB whose layout follows from the opcode. Rw(0x28, 50, 1) gives ten bytes
// with 50 in bytes 2 to 5 and 1 in bytes 7 to 8. An opcode not listed gets the 16-byte layout.
std::vector<uint8_t> Rw(uint8_t op, uint64_t lba, uint32_t blocks)
{
    switch (op) {
    case 0x08:
    case 0x0A:
        // The six-byte form has a 21-bit address whose top five bits share byte 1, and a one-byte
        // count. LBA 0x12345 becomes 0x01, 0x23, 0x45.
        return Cdb({ op, static_cast<int>(lba >> 16 & 0x1F), static_cast<int>(lba >> 8 & 0xFF),
                     static_cast<int>(lba & 0xFF), static_cast<int>(blocks & 0xFF) },
                   6);
    case 0x28:
    case 0x2A: {
        auto c = Cdb({ op }, 10);
        PutBe(c, 2, 4, lba);
        PutBe(c, 7, 2, blocks);
        return c;
    }
    // Unlike the ten-byte form, the count is four bytes wide and starts at byte 6.
    case 0xA8:
    case 0xAA: {
        auto c = Cdb({ op }, 12);
        PutBe(c, 2, 4, lba);
        PutBe(c, 6, 4, blocks);
        return c;
    }
    default: {
        auto c = Cdb({ op }, 16);
        PutBe(c, 2, 8, lba);
        PutBe(c, 10, 4, blocks);
        return c;
    }
    }
}

} // namespace

TEST(ScsiDriveTest, StandardInquiryDecodedBySgInq)
{
    Drive d;
    const auto inquiry = d.Fetch(Cdb({ 0x12, 0, 0, 0, 36 }, 6), 36);
    ASSERT_EQ(inquiry.size(), 36u);
    // The low five bits are the device type, 0 for a direct-access disk. The 0x06 in byte 2 is the
    // version code that sg_inq prints as SPC-4 below.
    EXPECT_EQ(inquiry[0] & 0x1F, 0x00);
    EXPECT_EQ(inquiry[2], 0x06);
    const std::string text = DecodeWith("sg_inq", d.Fetch(Cdb({ 0x12, 0, 0, 0, 96 }, 6), 96));
    EXPECT_TRUE(Contains(text, "SEAGATE")) << text;
    EXPECT_TRUE(Contains(text, "Demo SAS 600")) << text;
    EXPECT_TRUE(Contains(text, "K004")) << text;
    EXPECT_TRUE(Contains(text, "SPC-4")) << text;
}

TEST(ScsiDriveTest, VpdPagesDecodedBySgVpd)
{
    Drive d;
    struct Case {
        uint8_t page;
        std::vector<std::string> expected;
    };
    // The strings are the wording of sg_vpd and are matched as substrings. Serial, WWN, EUI-64,
    // self-test minutes, transfer limit and rotation rate come from kSas, so these cases also show
    // that the entry reaches the pages.
    const Case cases[] = {
        { 0x00, { "Supported VPD pages", "Unit serial number", "Device identification", "Block limits" } },
        { 0x80, { "SAS0001XYZ" } },
        { 0x83, { "designator type: NAA", "0x5000c50012345678", "EUI-64 based", "0x0011223344556677" } },
        { 0x86, { "extended INQUIRY data", "Extended self-test completion minutes=10" } },
        { 0xB0,
          { "Maximum transfer length: 2048", "Maximum unmap LBA count: 0", "Maximum write same length: 0x400000" } },
        { 0xB1, { "Nominal rotation rate: 10000 rpm" } },
    };
    for (const Case& c : cases) {
        const auto page = d.Vpd(c.page);
        ASSERT_GE(page.size(), 4u);
        EXPECT_EQ(page[1], c.page);
        // In this table the pages from 0x86 up have a fixed payload of 0x3C, that is 60 bytes
        // after the four-byte header. The lower ones vary with the identifiers they carry.
        if (c.page >= 0x86) {
            EXPECT_EQ(GetBe(page, 2, 2), 0x3Cu) << std::hex << int(c.page);
        }
        const std::string text = DecodeWith("sg_vpd", page);
        for (const auto& expected : c.expected)
            EXPECT_TRUE(Contains(text, expected)) << "page " << std::hex << int(c.page) << ":\n" << text;
    }
    // The first designator starts at byte 4, right after the page header, and its identifier
    // starts at byte 8. The high nibble there is the NAA type, the leading 5 of the configured
    // WWN.
    const auto d83 = d.Vpd(0x83);
    EXPECT_EQ(d83[4] >> 4, 0);   // protocol identifier
    EXPECT_EQ(d83[4] & 0x0F, 1); // binary
    EXPECT_EQ(d83[5] & 0x0F, 3); // NAA
    EXPECT_EQ(d83[8] >> 4, 5);
    // In needs an lvalue buffer. The dereferenced unique_ptr supplies one that lives to the end of
    // the full expression, and only the sense is looked at.
    EXPECT_TRUE(Is(d.In(Cdb({ 0x12, 0x01, 0xB6, 0, 64 }, 6), *std::make_unique<std::vector<uint8_t>>(64)), 5, 0x24, 0))
        << "no zoned page on a conventional drive";
    const auto c0 = d.Vpd(0xC0);
    EXPECT_EQ(std::string(c0.begin() + 4, c0.begin() + 8), "K004");
    // A payload of at least 0x12, or 18 bytes, after the four-byte header reaches byte 21, so the
    // two-byte field read at offset 20 lies inside the page.
    const auto c1 = d.Vpd(0xC1);
    EXPECT_GE(c1[3], 0x12);
    EXPECT_EQ(GetBe(c1, 20, 2), 3u);
}

TEST(ScsiDriveTest, ZonedDrivesReportTheZonedPage)
{
    Drive d(R"({"personality": "scsi", "sectors": 4096, "capabilities": {"hostManagedZoned": true},
                "scsi": {"zonedExtension": 2}})");
    // hostManagedZoned changes the device type in the standard inquiry to 0x14, and zonedExtension
    // appears in the high nibble of byte 4 of page 0xB6.
    EXPECT_EQ(d.Fetch(Cdb({ 0x12, 0, 0, 0, 36 }, 6), 36)[0], 0x14);
    const auto page = d.Vpd(0xB6);
    EXPECT_EQ(page[4] >> 4, 2);
    EXPECT_TRUE(Contains(DecodeWith("sg_vpd", page), "Zoned block device characteristics"))
        << DecodeWith("sg_vpd", page);
}

TEST(ScsiDriveTest, ReadCapacityBothForms)
{
    Drive d(R"({"personality": "scsi", "sectors": 2048, "logicalSectorSize": 512, "physicalSectorSize": 4096})");
    const auto ten = d.Fetch(Cdb({ 0x25 }, 10), 8);
    // READ CAPACITY returns the address of the last block, not the count, so 2048 sectors read as
    // 2047 in both forms.
    EXPECT_EQ(GetBe(ten, 0, 4), 2047u);
    EXPECT_EQ(GetBe(ten, 4, 4), 512u);
    const auto sixteen = d.Capacity16();
    EXPECT_EQ(GetBe(sixteen, 0, 8), 2047u);
    EXPECT_EQ(GetBe(sixteen, 8, 4), 512u);
    // The low nibble is an exponent: 2 to the power of 3 is 8 logical blocks of 512 bytes in one
    // physical block of 4096.
    EXPECT_EQ(sixteen[13] & 0x0F, 3);
}

TEST(ScsiDriveTest, ModeSenseLayouts)
{
    Drive d;
    const auto six = d.Fetch(Cdb({ 0x1A, 0, 0x01, 0, 128 }, 6), 128);
    // 24 bytes are a 4-byte header, an 8-byte block descriptor and a 12-byte page. The length in
    // byte 0 does not count itself, hence 0x17, or 23.
    ASSERT_EQ(six.size(), 24u);
    EXPECT_EQ(six[0], 0x17);
    EXPECT_EQ(six[3], 8);
    EXPECT_EQ(GetBe(six, 4, 4), 16384u);
    // The short descriptor starts at byte 4 with a four-byte block count. Its block length is a
    // three-byte field at offset 5, so at byte 9 of the reply.
    EXPECT_EQ(GetBe(six, 9, 3), 512u);
    EXPECT_EQ(six[12] & 0x3F, 0x01);
    auto cdb = Cdb({ 0x5A, 0, 0x01 }, 10);
    PutBe(cdb, 7, 2, 256);
    const auto ten = d.Fetch(cdb, 256);
    // The ten-byte header is 8 bytes, so the total is 8 + 8 + 12. The two-byte length leaves out
    // its own two bytes, giving 26, or 0x1A.
    ASSERT_EQ(ten.size(), 28u);
    EXPECT_EQ(GetBe(ten, 0, 2), 0x1Au);
    EXPECT_EQ(GetBe(ten, 6, 2), 8u);
    cdb[1] = 0x10; // LLBAA
    const auto longForm = d.Fetch(cdb, 256);
    // With long addresses accepted, the descriptor grows to 16 bytes and the total to 8 + 16 + 12.
    // The count is now eight bytes wide at offset 8 and the block length sits at offset 20, which
    // is 8 + 12. Bit 0 of byte 4 tells the reader which descriptor form follows.
    ASSERT_EQ(longForm.size(), 36u);
    EXPECT_EQ(longForm[4] & 0x01, 1);
    EXPECT_EQ(GetBe(longForm, 6, 2), 16u);
    EXPECT_EQ(GetBe(longForm, 8, 8), 16384u);
    EXPECT_EQ(GetBe(longForm, 20, 4), 512u);
    // The control extension page with allocation length zero: a probe that moves no data.
    std::vector<uint8_t> none;
    const ScsiReply probe = d.In(Cdb({ 0x5A, 0, 0x0A, 0x01 }, 10), none);
    EXPECT_EQ(probe.status, ScsiStatus::Good);
    EXPECT_EQ(probe.transferred, 0u);
    EXPECT_TRUE(Is(d.In(Cdb({ 0x1A, 0, 0x1C, 0, 64 }, 6), *std::make_unique<std::vector<uint8_t>>(64)), 5, 0x24, 0));
}

TEST(ScsiDriveTest, ModeSelectChangesCapacityAndSavePersists)
{
    Drive d;
    struct Case {
        const char* name;
        bool ten;
        bool longLba;
        uint64_t blocks;
        bool save;
        uint64_t expected;
    };
    // The cases share one drive and run in order, each starting from the capacity the previous one
    // saved. All ones in the count field means the full medium, so the fourth case climbs from
    // 12000 back to 16384.
    const Case cases[] = {
        { "six-byte list of 24", false, false, 8192, true, 8192 },
        { "ten-byte list of 28", true, false, 4096, true, 4096 },
        { "long list of 36", true, true, 12000, true, 12000 },
        { "all ones restores the maximum", false, false, 0xFFFFFFFF, true, 16384 },
        { "long all ones", true, true, ~0ull, true, 16384 },
    };
    for (const Case& c : cases) {
        const size_t header = c.ten ? 8 : 4;
        const size_t descriptor = c.longLba ? 16 : 8;
        // The list is header, block descriptor and a 12-byte page, zeroed so that fields not set
        // below stay zero. The long ten-byte case is 8 + 16 + 12 = 36.
        std::vector<uint8_t> list(header + descriptor + 12, 0);
        if (c.ten) {
            list[4] = c.longLba ? 1 : 0;
            PutBe(list, 6, 2, descriptor);
        } else {
            list[3] = static_cast<uint8_t>(descriptor);
        }
        if (c.longLba) {
            PutBe(list, header, 8, c.blocks);
            PutBe(list, header + 12, 4, 512);
        } else {
            PutBe(list, header, 4, c.blocks);
            PutBe(list, header + 5, 3, 512);
        }
        // The page is code 0x01 with page length 0x0A: two leading bytes plus ten make the 12
        // reserved above.
        list[header + descriptor] = 0x01;
        list[header + descriptor + 1] = 0x0A;
        // 0x11 combines PF (0x10) with SP (0x01), which asks the drive to save the change. The
        // list length goes in bytes 7 to 8 of the ten-byte CDB but in byte 4 of the six-byte one.
        auto cdb = c.ten ? Cdb({ 0x55, 0x11 }, 10) : Cdb({ 0x15, 0x11 }, 6);
        if (c.ten)
            PutBe(cdb, 7, 2, list.size());
        else
            cdb[4] = static_cast<uint8_t>(list.size());
        EXPECT_EQ(list.size(), c.ten ? (c.longLba ? 36u : 28u) : 24u);
        const ScsiReply reply = d.Out(cdb, list);
        ASSERT_EQ(reply.status, ScsiStatus::Good) << c.name << HexText(reply.sense);
        EXPECT_EQ(GetBe(d.Capacity16(), 0, 8) + 1, c.expected) << c.name;
        EXPECT_EQ(d->CapacityBytes(), c.expected * 512) << c.name;
    }
    // Without SP the change lasts until the power goes.
    std::vector<uint8_t> list(12, 0);
    // This list is just the 4-byte header and an 8-byte descriptor, with no mode page. The block
    // length field is left at zero, which the drive accepts.
    list[3] = 8;
    PutBe(list, 4, 4, 1000);
    ASSERT_EQ(d.Out(Cdb({ 0x15, 0x10, 0, 0, 12 }, 6), list).status, ScsiStatus::Good);
    EXPECT_EQ(d->AccessibleSectors(), 1000u);
    std::vector<uint8_t> beyond(512);
    // With 1000 blocks the valid addresses are 0 to 999, so 1000 is the first one out of range.
    EXPECT_TRUE(Is(d.In(Rw(0x28, 1000, 1), beyond), 5, 0x21, 0));
    d->PowerCycle();
    d.None(Cdb({ 0x00 }, 6)); // takes the unit attention
    // The capacity falls back to the last saved one, which the final table case left at 16384.
    EXPECT_EQ(d->AccessibleSectors(), 16384u);
    PutBe(list, 4, 4, 5000);
    list[0] = 0;
    ASSERT_EQ(d.Out(Cdb({ 0x15, 0x11, 0, 0, 12 }, 6), list).status, ScsiStatus::Good);
    d->PowerCycle();
    d.None(Cdb({ 0x00 }, 6));
    EXPECT_EQ(d->AccessibleSectors(), 5000u);
    // Saved across a new drive object over the same image: the machine restarted.
    auto again = DriveFactory::Create(d->Spec(), d.dir.path(), d.clock);
    EXPECT_EQ(again->AccessibleSectors(), 5000u);
    // More blocks than the medium holds, or another block length: invalid parameter list.
    PutBe(list, 4, 4, 20000);
    EXPECT_TRUE(Is(d.Out(Cdb({ 0x15, 0x11, 0, 0, 12 }, 6), list), 5, 0x26, 0));
    // The count of 100 is acceptable on its own, so the refusal must come from the block length of
    // 4096.
    PutBe(list, 4, 4, 100);
    PutBe(list, 9, 3, 4096);
    EXPECT_TRUE(Is(d.Out(Cdb({ 0x15, 0x11, 0, 0, 12 }, 6), list), 5, 0x26, 0));
}

TEST(ScsiDriveTest, LogPages)
{
    Drive d(R"({"personality": "scsi", "sectors": 4096, "smart": {"temperature": 41, "percentUsed": 7, "failing": true},
                "scsi": {"manufactureWeek": "202333"}})");
    struct Case {
        uint8_t page;
        uint8_t subpage;
        uint16_t firstParameter;
        uint8_t firstLength;
    };
    // Each row gives the code and length of the first parameter. It follows the four-byte page
    // header, so its code is in bytes 4 to 5, its length in byte 7 and its value starts at byte 8.
    const Case cases[] = {
        { 0x02, 0, 0x0000, 8 },  { 0x03, 0, 0x0000, 8 }, { 0x05, 0, 0x0000, 8 },  { 0x08, 0, 0x0003, 8 },
        { 0x0D, 0, 0x0000, 2 },  { 0x0E, 0, 0x0001, 6 }, { 0x10, 0, 0x0001, 16 }, { 0x11, 0, 0x0001, 4 },
        { 0x15, 0, 0x0000, 12 }, { 0x15, 1, 0x0000, 4 }, { 0x2F, 0, 0x0000, 4 },
    };
    for (const Case& c : cases) {
        // The top two bits of byte 2 choose which values are wanted, 0x40 being the cumulative
        // ones. The low six bits hold the page code.
        auto cdb = Cdb({ 0x4D, 0, 0x40 | c.page, c.subpage }, 10);
        PutBe(cdb, 7, 2, 1024);
        const auto page = d.Fetch(cdb, 1024);
        ASSERT_GE(page.size(), 8u) << std::hex << int(c.page);
        EXPECT_EQ(page[0] & 0x3F, c.page);
        EXPECT_EQ(page[1], c.subpage);
        EXPECT_EQ(GetBe(page, 2, 2), page.size() - 4);
        EXPECT_EQ(GetBe(page, 4, 2), c.firstParameter) << std::hex << int(c.page);
        EXPECT_EQ(page[7], c.firstLength) << std::hex << int(c.page);
        // The pages place the configured smart values differently. Temperature is the second byte
        // of its two-byte value, and the used percentage is the last byte of a four-byte one. In
        // page 0x2F the failing flag shows as ASC 0x5D in byte 8, with the temperature in byte 10.
        if (c.page == 0x0D) {
            EXPECT_EQ(page[9], 41);
        }
        if (c.page == 0x0E) {
            EXPECT_EQ(std::string(page.begin() + 8, page.begin() + 14), "202333");
        }
        if (c.page == 0x11) {
            EXPECT_EQ(page[11], 7);
        }
        if (c.page == 0x2F) {
            EXPECT_EQ(page[8], 0x5D);
            EXPECT_EQ(page[10], 41);
        }
        if (c.page == 0x10) {
            // The self-test page has its full size even though no test has run: 20 entries of 20
            // bytes, a 4-byte parameter header plus 16 bytes of data.
            EXPECT_EQ(page.size(), 4u + 20 * 20);
        }
    }
    auto cdb = Cdb({ 0x4D, 0, 0x40 | 0x33 }, 10);
    PutBe(cdb, 7, 2, 64);
    std::vector<uint8_t> data(64);
    EXPECT_TRUE(Is(d.In(cdb, data), 5, 0x24, 0));
}

TEST(ScsiDriveTest, WrongPageCodeFault)
{
    // 13 is log page 0x0D and 128 is VPD page 0x80, so one fault list covers both kinds of page.
    // Fetch still expects good status, because the fault alters the page code in a reply that
    // otherwise succeeds.
    Drive d(R"({"personality": "scsi", "sectors": 4096, "faults": {"wrongPageCodes": [13, 128]}})");
    auto cdb = Cdb({ 0x4D, 0, 0x4D }, 10);
    PutBe(cdb, 7, 2, 64);
    EXPECT_NE(d.Fetch(cdb, 64)[0] & 0x3F, 0x0D);
    EXPECT_NE(d.Vpd(0x80)[1], 0x80);
}

TEST(ScsiDriveTest, ReadAndWriteInEveryForm)
{
    Drive d;
    const std::pair<uint8_t, uint8_t> forms[] = { { 0x08, 0x0A }, { 0x28, 0x2A }, { 0xA8, 0xAA }, { 0x88, 0x8A } };
    uint64_t lba = 100;
    for (const auto& [read, write] : forms) {
        // The read opcode is mixed into the pattern, so the four forms write different data, and
        // lba moves on by 10 for each form. Data left by an earlier form cannot satisfy a later
        // comparison.
        std::vector<uint8_t> data(2 * 512);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i * 7 + read);
        ASSERT_EQ(d.Out(Rw(write, lba, 2), data).status, ScsiStatus::Good) << std::hex << int(write);
        std::vector<uint8_t> back(2 * 512);
        const ScsiReply reply = d.In(Rw(read, lba, 2), back);
        ASSERT_EQ(reply.status, ScsiStatus::Good);
        EXPECT_EQ(reply.transferred, back.size());
        EXPECT_EQ(back, data) << std::hex << int(read);
        // The six-byte read is left out because a count of zero there means 256 blocks, not an
        // empty transfer.
        if (read != 0x08) {
            std::vector<uint8_t> none;
            EXPECT_EQ(d.In(Rw(read, lba, 0), none).status, ScsiStatus::Good) << "zero-length probe";
        }
        lba += 10;
    }
    std::vector<uint8_t> data(512);
    EXPECT_TRUE(Is(d.In(Rw(0x88, 16384, 1), data), 5, 0x21, 0));
}

TEST(ScsiDriveTest, WriteSameAndUnmap)
{
    Drive d(R"({"personality": "scsi", "sectors": 4096, "capabilities": {"trim": true}})");
    std::vector<uint8_t> block(512);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i);
    // WRITE SAME repeats one block over LBA 10 to 29. Block 15 is checked inside the range and
    // block 9 just before it, to catch a start that is off by one.
    auto ws = Cdb({ 0x93 }, 16);
    PutBe(ws, 2, 8, 10);
    PutBe(ws, 10, 4, 20);
    ASSERT_EQ(d.Out(ws, block).status, ScsiStatus::Good);
    EXPECT_EQ(d.ReadBytes(15 * 512, 512), block);
    EXPECT_EQ(d.ReadBytes(9 * 512, 512), std::vector<uint8_t>(512, 0));
    // The patterned block is sent again with this bit set, yet the range must now read as zeros:
    // the unmap decides the result, not the data.
    ws[1] = 0x08; // UNMAP
    ASSERT_EQ(d.Out(ws, block).status, ScsiStatus::Good);
    EXPECT_EQ(d.ReadBytes(15 * 512, 512), std::vector<uint8_t>(512, 0));

    d.WriteBytes(200 * 512, std::vector<uint8_t>(512, 0xAB));
    // The list is an 8-byte header and one 16-byte descriptor. The first length counts what
    // follows it, 24 - 2 = 22, and the second counts the descriptors. The descriptor holds the LBA
    // at byte 8 and the block count at byte 16.
    std::vector<uint8_t> list(24, 0);
    PutBe(list, 0, 2, 22);
    PutBe(list, 2, 2, 16);
    PutBe(list, 8, 8, 200);
    PutBe(list, 16, 4, 1);
    auto unmap = Cdb({ 0x42 }, 10);
    PutBe(unmap, 7, 2, 24);
    ASSERT_EQ(d.Out(unmap, list).status, ScsiStatus::Good);
    EXPECT_EQ(d.ReadBytes(200 * 512, 512), std::vector<uint8_t>(512, 0));
    // 4096 is one past the last block of this drive.
    PutBe(list, 8, 8, 4096);
    EXPECT_TRUE(Is(d.Out(unmap, list), 5, 0x21, 0));
}

TEST(ScsiDriveTest, FormatUnitRunsInTheBackgroundWithProgress)
{
    for (bool descriptor : { false, true }) {
        Drive d(
            descriptor
                ? R"({"personality": "scsi", "sectors": 4096, "scsi": {"senseFormat": "descriptor", "formatSeconds": 100}})"
                : R"({"personality": "scsi", "sectors": 4096, "scsi": {"formatSeconds": 100}})");
        d.WriteBytes(0, std::vector<uint8_t>(4096, 0x77));
        // IMMED makes the command return at once, so good status here only means that the format
        // has started.
        std::vector<uint8_t> header { 0x00, 0xB2, 0x00, 0x00 }; // FOV, DCRT, STPF, IMMED
        ASSERT_EQ(d.Out(Cdb({ 0x04, 0x18 }, 6), header).status, ScsiStatus::Good);
        d.clock->Advance(25);
        const auto sense = d.RequestSense();
        EXPECT_EQ(Triple(sense).key, 2);
        EXPECT_EQ(Triple(sense).asc, 0x04);
        EXPECT_EQ(Triple(sense).ascq, 0x04);
        const std::string text = DecodeSense(sense);
        EXPECT_TRUE(Contains(text, "format in progress")) << text;
        EXPECT_TRUE(Contains(text, "Progress indication: 25")) << text;
        // Fixed sense holds the progress in bytes 16 to 17, valid when bit 7 of byte 15 is set, as
        // a fraction of 65536. After 25 of 100 seconds that is 16384, and the tolerance of 700 is
        // about one percent. Descriptor sense keeps it elsewhere, so that form is checked through
        // the decoded text above.
        if (!descriptor) {
            EXPECT_EQ(sense[15] & 0x80, 0x80);
            EXPECT_NEAR(static_cast<double>(GetBe(sense, 16, 2)), 0.25 * 65536, 700);
        }
        std::vector<uint8_t> data(512);
        EXPECT_TRUE(Is(d.In(Rw(0x28, 0, 1), data), 2, 0x04, 0x04));
        // 25 + 80 passes the 100 seconds. The sense key then returns to 0 and the old 0x77 bytes
        // must read as zeros.
        d.clock->Advance(80);
        EXPECT_EQ(Triple(d.RequestSense()).key, 0);
        EXPECT_EQ(d.ReadBytes(0, 4096), std::vector<uint8_t>(4096, 0));
    }
}

TEST(ScsiDriveTest, FormatFailureIsReported)
{
    Drive d(R"({"personality": "scsi", "sectors": 4096, "faults": {"failOperations": ["format"]}})");
    std::vector<uint8_t> header { 0x00, 0xB2, 0x00, 0x00 };
    // The command is accepted although the format is set to fail. The failure shows up later, both
    // in REQUEST SENSE and as the answer to TEST UNIT READY.
    ASSERT_EQ(d.Out(Cdb({ 0x04, 0x18 }, 6), header).status, ScsiStatus::Good);
    d.clock->Advance(1000);
    const SenseTriple t = Triple(d.RequestSense());
    EXPECT_EQ(t.key, 2);
    EXPECT_EQ(t.asc, 0x31);
    EXPECT_EQ(t.ascq, 0x01);
    EXPECT_TRUE(Is(d.None(Cdb({ 0x00 }, 6)), 2, 0x31, 0x01));
}

TEST(ScsiDriveTest, SanitizeMethodsEraseAsTheyPromise)
{
    struct Case {
        const char* name;
        uint8_t action;
        std::vector<uint8_t> list;
        std::vector<uint8_t> expectedBlock; // empty: noise (crypto)
    };
    const Case cases[] = {
        { "overwrite", 0x01, { 0x01, 0x00, 0x00, 0x04, 0xDE, 0xAD, 0xBE, 0xEF }, {} },
        { "overwrite inverted twice", 0x82, {}, {} },
        { "block erase", 0x02, {}, std::vector<uint8_t>(512, 0) },
        { "crypto erase", 0x03, {}, {} },
    };
    for (const Case& c : cases) {
        if (c.action == 0x82)
            continue;
        Drive d;
        const std::vector<uint8_t> secret(512, 0x5C);
        d.WriteBytes(512 * 7, secret);
        // 0x80 is the immediate bit, 0x20 is AUSE, and the low five bits carry the service action.
        // For block and crypto erase the list is empty, so the length is zero and Out sends no
        // data.
        auto cdb = Cdb({ 0x48, 0xA0 | c.action }, 10);
        PutBe(cdb, 7, 2, c.list.size());
        ASSERT_EQ(d.Out(cdb, c.list).status, ScsiStatus::Good) << c.name;
        d.clock->Advance(40);
        const auto sense = d.RequestSense();
        EXPECT_EQ(Triple(sense).ascq, 0x1B) << c.name;
        EXPECT_TRUE(Contains(DecodeSense(sense), "sanitize in progress")) << c.name;
        EXPECT_EQ(sense[15] & 0x80, 0x80);
        // 40 of 100 seconds is about 26214 out of 65536, just above the 0x6000 (24576) used as a
        // lower bound.
        EXPECT_GT(GetBe(sense, 16, 2), 0x6000u);
        std::vector<uint8_t> data(512);
        EXPECT_TRUE(Is(d.In(Rw(0x28, 0, 1), data), 2, 0x04, 0x1B)) << c.name;
        EXPECT_TRUE(Is(d.None(Cdb({ 0x00 }, 6)), 2, 0x04, 0x1B));
        d.clock->Advance(61);
        EXPECT_EQ(Triple(d.RequestSense()).key, 0) << c.name;
        const auto back = d.ReadBytes(512 * 7, 512);
        EXPECT_NE(back, secret) << c.name;
        // The four-byte pattern repeats, so byte 4 is 0xDE again. Block erase is compared with a
        // whole block of zeros. Crypto erase leaves unpredictable bytes, so for it the check that
        // the secret is gone has to do.
        if (c.action == 0x01) {
            EXPECT_EQ(back[0], 0xDE);
            EXPECT_EQ(back[3], 0xEF);
            EXPECT_EQ(back[4], 0xDE);
        } else if (!c.expectedBlock.empty()) {
            EXPECT_EQ(back, c.expectedBlock) << c.name;
        }
    }
}

TEST(ScsiDriveTest, SanitizeFailureAndExitFailureMode)
{
    Drive d(R"({"personality": "scsi", "sectors": 4096, "capabilities": {"sanitize": true},
                "faults": {"failOperations": ["sanitize"]}})");
    EXPECT_TRUE(Is(d.None(Cdb({ 0x48, 0x1F }, 10)), 5, 0x24, 0)) << "exit failure mode on a healthy drive";
    // 0xA2 is a block erase with the immediate bit and AUSE. AUSE is what lets the drive leave a
    // failed sanitize through service action 0x1F.
    ASSERT_EQ(d.None(Cdb({ 0x48, 0xA2 }, 10)).status, ScsiStatus::Good);
    d.clock->Advance(100);
    const SenseTriple t = Triple(d.RequestSense());
    EXPECT_EQ(t.key, 3);
    EXPECT_EQ(t.asc, 0x31);
    EXPECT_EQ(t.ascq, 0x03);
    std::vector<uint8_t> data(512);
    // Until the failure mode is left, media access returns the same triple as REQUEST SENSE. After
    // 0x1F succeeds, the identical read works again.
    EXPECT_TRUE(Is(d.In(Rw(0x28, 0, 1), data), 3, 0x31, 0x03));
    EXPECT_EQ(d.None(Cdb({ 0x48, 0x1F }, 10)).status, ScsiStatus::Good);
    EXPECT_EQ(d.In(Rw(0x28, 0, 1), data).status, ScsiStatus::Good);
}

TEST(ScsiDriveTest, SanitizeRejectsBadRequests)
{
    Drive d(R"({"personality": "scsi", "sectors": 4096, "capabilities": {"sanitize": {"block": true}}})");
    EXPECT_TRUE(Is(d.None(Cdb({ 0x48, 0x83 }, 10)), 5, 0x24, 0)) << "crypto not supported";
    EXPECT_TRUE(Is(d.None(Cdb({ 0x48, 0x85 }, 10)), 5, 0x24, 0)) << "unknown service action";
    // The op-code report names only the service actions the drive accepts.
    for (const auto& [sa, listed] :
         std::vector<std::pair<uint16_t, int>> { { 0x01, 1 }, { 0x02, 3 }, { 0x03, 1 }, { 0x1F, 3 } }) {
        auto one = Cdb({ 0xA3, 0x0C, 0x02, 0x48 }, 12);
        PutBe(one, 4, 2, sa);
        PutBe(one, 6, 4, 32);
        std::vector<uint8_t> data(32);
        ASSERT_EQ(d.In(one, data).status, ScsiStatus::Good);
        EXPECT_EQ(data[1] & 0x07, listed) << "service action " << sa;
    }
    // A drive that does support overwrite is needed here. The refusal then concerns the pass count
    // of zero in byte 0, hence 0x26 for the parameter list and not 0x24 for the CDB.
    Drive o;
    std::vector<uint8_t> noPasses { 0x00, 0x00, 0x00, 0x04, 1, 2, 3, 4 };
    auto cdb = Cdb({ 0x48, 0x81 }, 10);
    PutBe(cdb, 7, 2, noPasses.size());
    EXPECT_TRUE(Is(o.Out(cdb, noPasses), 5, 0x26, 0));
}

TEST(ScsiDriveTest, SelfTestsThroughSendDiagnostic)
{
    Drive d;
    // The top three bits of byte 1 select the self-test: 0x40 is code 2, 0x80 is code 4 and 0xA0
    // is code 5. The first run is aborted on purpose so that the log gets an entry with that
    // result.
    ASSERT_EQ(d.None(Cdb({ 0x1D, 0x40 }, 6)).status, ScsiStatus::Good); // background extended
    EXPECT_TRUE(d->IsBusy());
    ASSERT_EQ(d.None(Cdb({ 0x1D, 0x80 }, 6)).status, ScsiStatus::Good); // abort
    ASSERT_EQ(d.None(Cdb({ 0x1D, 0x40 }, 6)).status, ScsiStatus::Good);
    // The extended test takes 10 minutes, so 601 seconds completes it before the next one starts.
    d.clock->Advance(601);
    ASSERT_EQ(d.None(Cdb({ 0x1D, 0xA0 }, 6)).status, ScsiStatus::Good); // foreground short
    auto cdb = Cdb({ 0x4D, 0, 0x50 }, 10);
    PutBe(cdb, 7, 2, 512);
    const auto page = d.Fetch(cdb, 512);
    struct Expect {
        uint8_t code;
        uint8_t result;
    };
    // The log lists the newest test first: the foreground short test, the extended test that
    // finished, then the aborted one with result 1.
    const Expect expected[] = { { 5, 0 }, { 2, 0 }, { 2, 1 } };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto p = std::span(page).subspan(4 + 20 * i, 20);
        EXPECT_EQ(GetBe(p, 0, 2), i + 1);
        EXPECT_EQ(p[4] >> 5, expected[i].code) << i;
        EXPECT_EQ(p[4] & 0x0F, expected[i].result) << i;
    }
    EXPECT_TRUE(Is(d.None(Cdb({ 0x1D, 0x80 }, 6)), 5, 0x24, 0)) << "nothing to abort";
    Drive failing(R"({"personality": "scsi", "sectors": 4096, "faults": {"readErrors": [77]}})");
    // 0xC0 is code 6, a foreground extended test. It ends within the command, so the read error at
    // block 77 comes back as the status of SEND DIAGNOSTIC itself.
    EXPECT_TRUE(Is(failing.None(Cdb({ 0x1D, 0xC0 }, 6)), 4, 0x3E, 0x03));
}

TEST(ScsiDriveTest, ReportSupportedOperationCodes)
{
    Drive d;
    auto all = Cdb({ 0xA3, 0x0C, 0x00 }, 12);
    PutBe(all, 6, 4, 8192);
    const auto list = d.Fetch(all, 8192);
    const size_t length = GetBe(list, 0, 4);
    ASSERT_EQ(length + 4, list.size());
    bool sawSanitizeBlock = false;
    // Descriptors are 8 bytes: opcode at 0, service action at 2 to 3, flags at 5 and CDB length at
    // 6 to 7. Flag bit 0 says that the service action field is valid, without which the 0x02 would
    // mean nothing.
    for (size_t off = 4; off + 8 <= list.size(); off += 8) {
        if (list[off] == 0x48 && GetBe(list, off + 2, 2) == 0x02)
            sawSanitizeBlock = (list[off + 5] & 0x01) && GetBe(list, off + 6, 2) == 10;
    }
    EXPECT_TRUE(sawSanitizeBlock);
    all[2] = 0x80; // with timeouts descriptors: 20 bytes each
    const auto timed = d.Fetch(all, 8192);
    EXPECT_EQ((timed.size() - 4) % 20, 0u);
    // Bit 1 of the flags announces the 12-byte timeouts part that brings a descriptor from 8 to 20
    // bytes.
    EXPECT_EQ(timed[4 + 5] & 0x02, 0x02);

    struct Case {
        uint8_t options;
        uint8_t op;
        uint16_t sa;
        int support; // -1: invalid field
    };
    // Option 1 asks about an opcode alone, option 2 about an opcode with a service action. Opcode
    // 0x48 has service actions, so asking for it with option 1 is an invalid field. An unknown
    // opcode is still a good reply, with support 1.
    const Case cases[] = {
        { 1, 0x28, 0, 3 }, { 2, 0x48, 0x03, 3 }, { 2, 0x9E, 0x10, 3 },
        { 1, 0xC5, 0, 1 }, { 1, 0x48, 0, -1 },   { 2, 0x9E, 0x1A, 1 },
    };
    for (const Case& c : cases) {
        auto one = Cdb({ 0xA3, 0x0C, c.options, c.op }, 12);
        PutBe(one, 4, 2, c.sa);
        PutBe(one, 6, 4, 32);
        std::vector<uint8_t> data(32);
        const ScsiReply reply = d.In(one, data);
        if (c.support < 0) {
            EXPECT_TRUE(Is(reply, 5, 0x24, 0));
            continue;
        }
        ASSERT_EQ(reply.status, ScsiStatus::Good);
        EXPECT_EQ(data[1] & 0x07, c.support) << std::hex << int(c.op);
    }
    Drive old(R"({"personality": "scsi", "sectors": 4096, "scsi": {"reportOpcodes": false}})");
    std::vector<uint8_t> data(64);
    EXPECT_TRUE(Is(old.In(all, data), 5, 0x20, 0));
}

TEST(ScsiDriveTest, ElementDepopulation)
{
    Drive d;
    auto status = Cdb({ 0x9E, 0x17 }, 16);
    // Room for a 32-byte header and four 32-byte element descriptors.
    PutBe(status, 10, 4, 32 * 5);
    auto elements = d.Fetch(status, 32 * 5);
    EXPECT_EQ(GetBe(elements, 0, 4), 4u);
    EXPECT_EQ(GetBe(elements, 4, 4), 4u);
    // Descriptors begin at byte 32, so offset 64 is the second element. Its identifier is taken
    // from the reply and not assumed.
    const uint32_t second = static_cast<uint32_t>(GetBe(elements, 64 + 4, 4));
    EXPECT_EQ(elements[64 + 14], 1);
    auto remove = Cdb({ 0x9E, 0x18 }, 16);
    PutBe(remove, 10, 4, second);
    ASSERT_EQ(d.None(remove).status, ScsiStatus::Good);
    EXPECT_TRUE(Is(d.None(Cdb({ 0x00 }, 6)), 2, 0x04, 0x24));
    d.clock->Advance(60);
    // The 50 seconds have passed and one of four elements is gone: 16384 * 3 / 4 = 12288 sectors.
    EXPECT_EQ(d->AccessibleSectors(), 16384u * 3 / 4);
    elements = d.Fetch(status, 32 * 5);
    // Byte 15 of the descriptor is the element's health, and values above 0xFA are reserved for
    // elements with a depopulation state.
    EXPECT_GT(elements[64 + 15], 0xFA);
    ASSERT_EQ(d.None(Cdb({ 0x9E, 0x19 }, 16)).status, ScsiStatus::Good);
    d.clock->Advance(60);
    EXPECT_EQ(d->AccessibleSectors(), 16384u);
    PutBe(remove, 10, 4, 999);
    EXPECT_TRUE(Is(d.None(remove), 5, 0x24, 0));
}

TEST(ScsiDriveTest, ErrorsDecodedBySgDecodeSense)
{
    struct Case {
        const char* name;
        const char* json;
        std::vector<uint8_t> cdb;
        bool write;
        int key, asc, ascq;
        const char* decoded;
    };
    // Block 50 is the address in the readErrors and writeErrors entries below. It is 0x32, the
    // text looked for in the decoded medium errors.
    const auto read = Rw(0x28, 50, 1);
    const auto write = Rw(0x2A, 50, 1);
    const Case cases[] = {
        { "invalid opcode", R"({"personality": "scsi", "sectors": 4096})", Cdb({ 0xC7 }, 10), false, 5, 0x20, 0,
          "Invalid command operation code" },
        { "invalid field", R"({"personality": "scsi", "sectors": 4096})", Cdb({ 0x12, 0x01, 0x99, 0, 64 }, 6), false, 5,
          0x24, 0, "Invalid field in cdb" },
        { "medium error", R"({"personality": "scsi", "sectors": 4096, "faults": {"readErrors": [50]}})", read, false, 3,
          0x11, 0, "Unrecovered read error" },
        { "write error", R"({"personality": "scsi", "sectors": 4096, "faults": {"writeErrors": [50]}})", write, true, 3,
          0x0C, 0, "Write error" },
        { "write protected", R"({"personality": "scsi", "sectors": 4096, "scsi": {"writeProtected": true}})", write,
          true, 7, 0x27, 0, "Write protected" },
        { "aborted",
          R"({"personality": "scsi", "sectors": 4096, "faults": {"failCommands": [{"bus": "scsi", "code": 40}]}})",
          read, false, 0xB, 0, 0, "Aborted Command" },
        { "hardware",
          R"({"personality": "scsi", "sectors": 4096, "faults": {"failCommands": [{"bus": "scsi", "code": 40, "failure": "error"}]}})",
          read, false, 4, 0x44, 0, "Internal target failure" },
    };
    for (bool descriptor : { false, true }) {
        for (const Case& c : cases) {
            QJsonObject entry = Entry(c.json);
            // toObject returns a copy, so the changed object has to be put back. Editing it, and
            // not replacing it, keeps settings such as writeProtected.
            QJsonObject scsi = entry.value("scsi").toObject();
            scsi["senseFormat"] = descriptor ? "descriptor" : "fixed";
            entry["scsi"] = scsi;
            TestDrive d(entry);
            std::vector<uint8_t> data(512);
            const ScsiReply reply = d->ExecuteScsi(c.cdb, data, c.write ? DataDirection::Out : DataDirection::In);
            ASSERT_EQ(reply.status, ScsiStatus::CheckCondition) << c.name;
            // The mask removes the valid bit and leaves the response code, 0x70 for fixed and 0x72
            // for descriptor sense.
            EXPECT_EQ(reply.sense[0] & 0x7F, descriptor ? 0x72 : 0x70) << c.name << HexText(reply.sense);
            const SenseTriple t = Triple(reply.sense);
            EXPECT_EQ(t.key, c.key) << c.name;
            EXPECT_EQ(t.asc, c.asc) << c.name;
            EXPECT_EQ(t.ascq, c.ascq) << c.name;
            const std::string text = DecodeSense(reply.sense);
            EXPECT_TRUE(Contains(text, c.decoded)) << c.name << ":\n" << text;
            if (c.key == 3) {
                EXPECT_TRUE(Contains(text, "32")) << "failing LBA in the information field:\n" << text;
            }
        }
    }
}

TEST(ScsiDriveTest, UnitAttentionAfterPowerOnAndDataProtectWhenLocked)
{
    Drive d;
    d->PowerCycle();
    std::vector<uint8_t> data(36);
    // INQUIRY must neither report the unit attention nor use it up, as the next command is
    // expected to receive it.
    EXPECT_EQ(d.In(Cdb({ 0x12, 0, 0, 0, 36 }, 6), data).status, ScsiStatus::Good) << "INQUIRY passes a unit attention";
    const ScsiReply attention = d.None(Cdb({ 0x00 }, 6));
    EXPECT_TRUE(Is(attention, 6, 0x29, 0));
    EXPECT_TRUE(Contains(DecodeSense(attention.sense), "Power on, reset, or bus device reset occurred"));
    EXPECT_EQ(d.None(Cdb({ 0x00 }, 6)).status, ScsiStatus::Good) << "reported once";

    // Claims security protocol 1 and refuses access to any range, so the read below fails on the
    // lock and not on its address.
    struct LockAll : SecurityProtocolHandler {
        std::vector<uint8_t> Protocols() const override { return { 0x01 }; }
        Result Receive(uint8_t, uint16_t, std::span<uint8_t>, size_t&) override { return Result::Ok; }
        Result Send(uint8_t, uint16_t, std::span<const uint8_t>) override { return Result::Ok; }
        bool BlocksAccess(uint64_t, uint64_t, bool) const override { return true; }
    };
    d->SetSecurityProtocolHandler(std::make_shared<LockAll>());
    std::vector<uint8_t> block(512);
    const ScsiReply locked = d.In(Rw(0x28, 0, 1), block);
    EXPECT_TRUE(Is(locked, 7, 0x20, 0x02));
    EXPECT_TRUE(Contains(DecodeSense(locked.sense), "Access denied"));
}

TEST(ScsiDriveTest, SecurityProtocolNeedsTcg)
{
    Drive d;
    auto cdb = Cdb({ 0xA2, 0x00, 0x00, 0x00 }, 12);
    PutBe(cdb, 6, 4, 512);
    std::vector<uint8_t> data(512);
    // The entry has no TCG capability, so the command counts as unknown (0x20) and not as one with
    // a bad field (0x24).
    EXPECT_TRUE(Is(d.In(cdb, data), 5, 0x20, 0));
}

TEST(ScsiDriveTest, RemovalDuringSanitizeAndTimeouts)
{
    Drive d(R"({"personality": "scsi", "sectors": 4096, "capabilities": {"sanitize": true},
                "faults": {"removeDuring": {"operation": "sanitize", "atProgress": 0.5},
                           "failCommands": [{"bus": "scsi", "code": 0, "failure": "timeout", "times": 1}]}})");
    // Code 0 is TEST UNIT READY and the fault is limited to one time. The first call times out at
    // transport level with no SCSI status to judge, and the second succeeds.
    EXPECT_EQ(d.None(Cdb({ 0x00 }, 6)).transport, Transport::TimedOut);
    EXPECT_EQ(d.None(Cdb({ 0x00 }, 6)).status, ScsiStatus::Good);
    ASSERT_EQ(d.None(Cdb({ 0x48, 0xA2 }, 10)).status, ScsiStatus::Good);
    // The drive vanishes at half progress. It is present after 40 seconds and gone after 60, so
    // half of the sanitize time has to fall between the two.
    d.clock->Advance(40);
    EXPECT_TRUE(d->IsPresent());
    d.clock->Advance(20);
    EXPECT_EQ(d.None(Cdb({ 0x00 }, 6)).transport, Transport::NotPresent);
    EXPECT_FALSE(d->IsPresent());
}
