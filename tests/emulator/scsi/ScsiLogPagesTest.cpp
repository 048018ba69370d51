/*
 * Checks the SCSI log pages at three levels: the bytes the page builders return, the replies a
 * drive gives to LOG SENSE, and the text the separate decoder sg_logs prints for those replies.
 * The builder tests compare bytes directly. The drive tests send a CDB and look at fixed offsets
 * in the returned page. Their expected numbers come from the JSON description the drive is built
 * from, so the two must be changed together.
 */
#include "ScsiTestSupport.h"

#include "emulator/scsi/ScsiLogPages.h"

#include <QFile>
#include <QTemporaryDir>

using namespace emu;
using namespace emu::test;

namespace {

using Bytes = std::vector<uint8_t>;

// Several tests depend on these values: read error 1234 is expected again as 0x4d2 and 2000 as
// 0x7d0, temperature 41 as the current temperature, and 201907 as year 2019, week 07.
constexpr const char* kLogPagesSas = R"({
    "number": 2, "personality": "scsi", "bus": "sas", "vendor": "SEAGATE", "model": "Demo SAS 600",
    "serial": "SAS0002XYZ", "sectors": 16384, "rotationRate": 10000,
    "smart": {"temperature": 41, "powerOnHours": 1000, "failing": true},
    "capabilities": {"selfTests": {"shortMinutes": 1, "extendedMinutes": 10}},
    "faults": {"readErrors": [1234, {"lba": 2000, "count": 4}]},
    "scsi": {"manufactureWeek": "201907"}
})";

struct LogPagesDrive : TestDrive {
    LogPagesDrive()
        : TestDrive(Entry(kLogPagesSas))
    {
    }

    // Returns the whole reply, so that tests can look at refused commands too. The allocation
    // length is data.size() written in two bytes, so the buffer must stay below 65536 bytes.
    ScsiReply LogSense(uint8_t byte1, uint8_t page, uint8_t subpage, uint16_t pointer, Bytes& data)
    {
        // 0x40 in the page byte asks for current cumulative values; the page code has the lower
        // six bits, so page 0x0E is sent as 0x4E.
        auto cdb = Cdb({ 0x4D, byte1, 0x40 | page, subpage }, 10);
        PutBe(cdb, 5, 2, pointer);
        PutBe(cdb, 7, 2, data.size());
        return drive->ExecuteScsi(cdb, data, DataDirection::In);
    }
    Bytes Page(uint8_t page, uint8_t subpage = 0, uint16_t pointer = 0)
    {
        Bytes data(4096, 0);
        const ScsiReply reply = LogSense(0, page, subpage, pointer, data);
        EXPECT_EQ(reply.status, ScsiStatus::Good) << HexText(reply.sense);
        data.resize(reply.transferred);
        return data;
    }
};

bool InvalidFieldInCdb(const ScsiReply& reply)
{
    // The status alone would also accept a refusal for another reason, so key 5 (illegal request)
    // with ASC/ASCQ 24h/00h is required as well.
    const SenseTriple t = Triple(reply.sense);
    return reply.status == ScsiStatus::CheckCondition && t.key == 5 && t.asc == 0x24 && t.ascq == 0;
}

std::string SgLogs(std::span<const uint8_t> page)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.hex");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(HexText(page)));
    // Closing flushes the buffered text, which must be on disk before sg_logs opens the path. The
    // directory is deleted when dir goes out of scope, after the command has returned its text.
    file.close();
    return RunCommand("sg_logs --inhex=" + path.toStdString());
}

TEST(ScsiLogPagesTest, BuiltPages)
{
    EXPECT_EQ(ScsiLogPages::NonMediumErrors(5),
              (Bytes { 0x06, 0x00, 0x00, 0x08, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x05 }));
    // Pages 0x00 and 0x15 both occur with two subpages: the plain list names each page once (2
    // bytes), while the subpage list keeps all four pairs (8 bytes).
    const std::pair<uint8_t, uint8_t> pages[] = { { 0x00, 0x00 }, { 0x00, 0xFF }, { 0x15, 0x00 }, { 0x15, 0x01 } };
    EXPECT_EQ(ScsiLogPages::SupportedPages(pages), (Bytes { 0x00, 0x00, 0x00, 0x02, 0x00, 0x15 }));
    EXPECT_EQ(ScsiLogPages::SupportedSubpages(pages),
              (Bytes { 0x40, 0xFF, 0x00, 0x08, 0x00, 0x00, 0x00, 0xFF, 0x15, 0x00, 0x15, 0x01 }));
    // The page length 0x1C is 28: 8 bytes for the count parameter and 20 for the defect, which
    // holds a 4-byte header, the number 1000 (0x3E8), the 8-byte LBA 0x4D2 and 4 zero bytes.
    const ScsiLogPages::PendingDefect defects[] = { { 1000, 0x4D2 } };
    EXPECT_EQ(ScsiLogPages::PendingDefects(1, defects),
              (Bytes { 0x55, 0x01, 0x00, 0x1C, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x03, 0x10,
                       0x00, 0x00, 0x03, 0xE8, 0,    0,    0,    0,    0,    0,    0x04, 0xD2, 0,    0,    0,    0 }));
}

TEST(ScsiLogPagesTest, PendingDefectListStopsWhereThePageIsFull)
{
    const std::vector<ScsiLogPages::PendingDefect> many(5000, { 1, 2 });
    const Bytes page = ScsiLogPages::PendingDefects(5000, many);
    const uint64_t length = GetBe(page, 2, 2);
    EXPECT_EQ(length + 4, page.size());
    EXPECT_LE(page.size(), 0xFFFFu + 4);
    EXPECT_EQ(GetBe(page, 8, 4), 5000u); // the count stays whole
    // The 16-bit page length allows 65535 bytes. Less 8 for the count parameter, 65527 remain,
    // room for 3276 whole entries of 20 bytes.
    EXPECT_EQ((page.size() - 12) / 20, 3276u);
}

TEST(ScsiLogPagesTest, ParameterPointer)
{
    Bytes page = ScsiLogPages::Header(0x0E, 0);
    // The gap at code 2 matters: pointer 2 has to start at the next higher code, 3, while pointer
    // 5 lies past the last one and yields nothing.
    for (uint16_t code : { 0x0001, 0x0003, 0x0004 })
        ScsiLogPages::AppendCounter(page, code, code * 10, 4);
    ScsiLogPages::Finish(page);
    struct Case {
        uint16_t pointer;
        std::optional<std::vector<uint16_t>> codes;
    };
    const Case cases[] = {
        { 0, std::vector<uint16_t> { 1, 3, 4 } },
        { 1, std::vector<uint16_t> { 1, 3, 4 } },
        { 2, std::vector<uint16_t> { 3, 4 } },
        { 4, std::vector<uint16_t> { 4 } },
        { 5, std::nullopt },
    };
    for (const Case& c : cases) {
        const auto from = ScsiLogPages::FromParameter(page, c.pointer);
        ASSERT_EQ(from.has_value(), c.codes.has_value()) << c.pointer;
        if (!from)
            continue;
        EXPECT_EQ(GetBe(*from, 2, 2) + 4, from->size());
        std::vector<uint16_t> codes;
        for (size_t offset = 4; offset + 4 <= from->size(); offset += 4 + (*from)[offset + 3])
            codes.push_back(static_cast<uint16_t>(GetBe(*from, offset, 2)));
        EXPECT_EQ(codes, *c.codes) << c.pointer;
    }
    EXPECT_FALSE(ScsiLogPages::FromParameter(Bytes { 0x0E, 0x00 }, 0));
}

TEST(ScsiLogPagesTest, DriveAnswersTheAddedPages)
{
    LogPagesDrive d;
    const Bytes supported = d.Page(0x00);
    EXPECT_EQ(Bytes(supported.begin() + 4, supported.end()),
              (Bytes { 0x00, 0x02, 0x03, 0x05, 0x06, 0x08, 0x0D, 0x0E, 0x10, 0x11, 0x15, 0x2F }));
    const Bytes subpages = d.Page(0x00, 0xFF);
    EXPECT_EQ(subpages[0], 0x40);
    EXPECT_EQ(subpages.size(), 4u + 2 * std::size(ScsiLogPages::kSupportedPages));

    const Bytes nonMedium = d.Page(0x06);
    EXPECT_EQ(GetBe(nonMedium, 4, 2), 0x0000u);
    EXPECT_EQ(GetBe(nonMedium, 8, 4), 0u);

    const Bytes pending = d.Page(0x15, 0x01);
    EXPECT_EQ(pending[0], 0x55);
    // Two configured faults give two entries; the count of 4 on the second does not multiply it.
    // Entry n, counted from 0, starts at 12 + 20 * n and has its LBA 8 bytes in.
    EXPECT_EQ(GetBe(pending, 8, 4), 2u);
    EXPECT_EQ(GetBe(pending, 12 + 8, 8), 1234u);
    EXPECT_EQ(GetBe(pending, 32 + 8, 8), 2000u);
}

TEST(ScsiLogPagesTest, LogSenseFields)
{
    LogPagesDrive d;
    Bytes data(256, 0);
    EXPECT_TRUE(InvalidFieldInCdb(d.LogSense(0x01, 0x0E, 0, 0, data))) << "saving parameters";
    EXPECT_TRUE(InvalidFieldInCdb(d.LogSense(0, 0x0E, 0, 0x0007, data))) << "pointer past the last parameter";
    EXPECT_TRUE(InvalidFieldInCdb(d.LogSense(0, 0x06, 0x02, 0, data))) << "no such subpage";
    const Bytes tail = d.Page(0x0E, 0, 0x0004);
    EXPECT_EQ(GetBe(tail, 4, 2), 0x0004u);
    EXPECT_EQ(GetBe(tail, 2, 2) + 4, tail.size());
    // The supported-page list has no parameters for a pointer to pick from.
    EXPECT_EQ(d.Page(0x00, 0, 0x0010), d.Page(0x00));
}

TEST(ScsiLogPagesTest, IndependentDecoderReadsThePages)
{
    LogPagesDrive d;
    // A failed self-test first, so the results page has an entry with an address.
    EXPECT_EQ(d->ExecuteScsi(Cdb({ 0x1D, 0xA0 }, 6), {}, DataDirection::None).status, ScsiStatus::CheckCondition);
    struct Case {
        uint8_t page;
        uint8_t subpage;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        { 0x00, 0xFF, { "Supported log pages and subpages", "0x15,0x01" } },
        { 0x02, 0x00, { "Write error counter page", "Total uncorrected errors = 0" } },
        { 0x03, 0x00, { "Read error counter page", "Total uncorrected errors = 2" } },
        { 0x06, 0x00, { "Non-medium error count = 0" } },
        { 0x0D, 0x00, { "Current temperature = 41 C", "Reference temperature = 70 C" } },
        { 0x0E, 0x00, { "Date of manufacture, year: 2019, week: 07", "Accumulated start-stop cycles = 42" } },
        { 0x10,
          0x00,
          { "Self-test results page", "self-test code: foreground short [5]", "address of first error = 0x4d2" } },
        { 0x15, 0x01, { "Pending defect count:   2", "0x4d2", "0x7d0" } },
        { 0x2F, 0x00, { "IE asc = 0x5d", "Current temperature = 41 C" } },
    };
    for (const Case& c : cases) {
        const Bytes page = d.Page(c.page, c.subpage);
        const std::string text = SgLogs(page);
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << std::hex << int(c.page) << ": " << line << "\n" << text;
    }
}

} // namespace

namespace {

TEST(ScsiLogPagesTest, ReassignedBlocksComeFromTheReallocatedCount)
{
    // Attribute 5 is the reallocated sector count in ATA SMART. The same raw value under id 9 must
    // leave the number at 0, as must a description with no attributes.
    struct Case {
        const char* smart;
        uint64_t reassigned;
    };
    const Case cases[] = {
        { R"({})", 0 },
        { R"({"attributes": [{"id": 5, "raw": 11}]})", 11 },
        { R"({"attributes": [{"id": 9, "raw": 11}]})", 0 },
    };
    for (const Case& c : cases) {
        const std::string json = std::string(R"({"personality": "scsi", "sectors": 4096, "smart": )") + c.smart + "}";
        TestDrive d(Entry(json.c_str()));
        // 0x48 is page 0x08 with the current-values bits, and bytes 7 and 8 allow 64 bytes. The
        // 8-byte value begins after the page header and the parameter header, 4 bytes each, at
        // offset 8.
        auto cdb = Cdb({ 0x4D, 0, 0x48 }, 10);
        PutBe(cdb, 7, 2, 64);
        Bytes page(64, 0);
        ASSERT_EQ(d->ExecuteScsi(cdb, page, DataDirection::In).status, ScsiStatus::Good);
        EXPECT_EQ(GetBe(page, 4, 2), 0x0003u);
        EXPECT_EQ(GetBe(page, 8, 8), c.reassigned) << c.smart;
    }
}

} // namespace
