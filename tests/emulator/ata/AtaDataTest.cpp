/*
 * Exercises the data-carrying side of the ATA drive: DMA, TRIM, SCT write same, logs, trusted
 * commands, depopulation, injected faults, removal and SET FEATURES. Each test builds its own
 * drives from JSON, naming the capabilities it needs; a drive without them often serves to show
 * the refusal. Commands go in through the task-file helpers, and their effect is checked by direct
 * reads of the medium, by later commands or by the state of a handler. Timed work moves on when a
 * test advances the simulated clock.
 */
#include "emulator/EmuTestSupport.h"

#include <cstring>

using namespace emu;
using namespace emu::test;

namespace {

// With 16384 sectors over 4 elements, one element stands for 4096 sectors; the capacities in the
// depopulation test depend on this.
const char* kDataDrive = R"({"sectors": 16384, "capabilities": {"trim": true, "sctWriteSame": true, "tcg": true,
    "depopulation": {"elements": 4, "seconds": 50}}})";

constexpr uint8_t kReadDmaExt = 0x25;
constexpr uint8_t kWriteDmaExt = 0x35;
constexpr uint8_t kReadDma = 0xC8;
constexpr uint8_t kWriteDma = 0xCA;
constexpr uint8_t kReadLogExt = 0x2F;
constexpr uint8_t kWriteLogExt = 0x3F;

// The values repeat after 256 bytes, so all whole 512-byte sectors of one pattern hold the same
// content; different seeds give different bytes at the same position.
std::vector<uint8_t> Pattern(size_t length, uint8_t seed)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed ^ (i * 13));
    return bytes;
}

// Packs the READ and WRITE LOG EXT address: log in bits 7:0, low page byte in bits 15:8, high page
// byte in bits 39:32. Log 0x30 page 3 becomes 0x0330; bits 31:16 stay zero.
uint64_t LogLba(uint8_t log, uint16_t page)
{
    return log | uint64_t(page & 0xFF) << 8 | uint64_t(page >> 8) << 32;
}

TEST(AtaDataTest, DmaReadAndWriteSeeTheMedium)
{
    TestDrive drive(Entry(kDataDrive));
    auto data = Pattern(8 * 512, 1);
    ASSERT_TRUE(TestDrive::Ok(drive.AtaOut(data, kWriteDmaExt, 0, 8, 100, 0x40)));
    // What the command wrote is read back directly, at byte 100 * 512, so an address error shared
    // by the read and write commands would still show.
    EXPECT_EQ(drive.ReadBytes(100 * 512, 8 * 512), data);
    std::vector<uint8_t> back(8 * 512);
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(back, kReadDmaExt, 0, 8, 100, 0x40)));
    EXPECT_EQ(back, data);
    // 28-bit: LBA 27:24 from DEVICE, COUNT 0 means 256.
    std::vector<uint8_t> big(256 * 512);
    EXPECT_TRUE(TestDrive::Ok(drive.AtaIn(big, kReadDma, 0, 0, 0, 0x40)));
    EXPECT_TRUE(TestDrive::Aborted(drive.AtaIn(back, kReadDma, 0, 8, 0, 0x41))) << "LBA 1000000h is out of range";
    // Sectors 16380 to 16387 are asked for and the last one is 16383, so a range that starts
    // inside the drive but runs over its end fails too.
    const auto beyond = drive.AtaIn(back, kReadDmaExt, 0, 8, 16380, 0x40);
    EXPECT_TRUE(beyond.registers.error & AtaError::IdNotFound);
    // Sixteen sectors need 8192 bytes and the buffer has 4096. This is a transport result, not a
    // drive error, so the registers are not examined.
    EXPECT_EQ(drive.AtaIn(back, kReadDmaExt, 0, 16, 0, 0x40).transport, Transport::BadRequest) << "buffer too small";
    EXPECT_TRUE(TestDrive::Ok(drive.AtaOut(data, kWriteDma, 0, 8, 8000, 0x40)));
}

TEST(AtaDataTest, FourKSectorDrive)
{
    TestDrive drive(Entry(R"({"sectors": 1024, "logicalSectorSize": 4096})"));
    auto data = Pattern(8 * 4096, 7);
    // LBA and COUNT are in logical sectors, so the same 100 and 8 as in the test above now mean
    // byte 409600 and 32768 bytes.
    ASSERT_TRUE(TestDrive::Ok(drive.AtaOut(data, kWriteDmaExt, 0, 8, 100, 0x40)));
    std::vector<uint8_t> back(8 * 4096);
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(back, kReadDmaExt, 0, 8, 100, 0x40)));
    EXPECT_EQ(back, data);
    EXPECT_EQ(drive->CapacityBytes(), 1024u * 4096);
    std::vector<uint8_t> unaligned(512);
    // Direct reads work in whole logical sectors, and here neither the offset nor the length is a
    // multiple of 4096.
    EXPECT_EQ(drive->Read(512, unaligned).status, IoStatus::Misaligned);
}

TEST(AtaDataTest, TrimDeallocatesToZeroes)
{
    TestDrive drive(Entry(kDataDrive));
    drive.WriteBytes(0, Pattern(64 * 512, 3));
    std::array<uint8_t, 512> ranges {};
    // A TRIM range is one little-endian quadword with the LBA in bits 47:0 and the sector count in
    // bits 63:48, so LBA 8 with 8 sectors is 0x0008000000000008. Entries left at zero have a count
    // of 0 and trim nothing.
    auto put = [&](int index, uint64_t lba, uint16_t count) {
        const uint64_t entry = lba | uint64_t(count) << 48;
        std::memcpy(ranges.data() + index * 8, &entry, 8);
    };
    put(0, 8, 8);
    put(1, 40, 4);
    ASSERT_TRUE(TestDrive::Ok(drive.AtaOut(ranges, 0x06, 0x0001, 1)));
    const auto after = drive.ReadBytes(0, 64 * 512);
    const auto original = Pattern(64 * 512, 3);
    for (size_t sector = 0; sector < 64; ++sector) {
        const bool trimmed = (sector >= 8 && sector < 16) || (sector >= 40 && sector < 44);
        // One byte per sector is enough: at offset 5 the pattern holds 3 ^ 65 = 66 in all sectors,
        // so a zero there can only come from the trim.
        EXPECT_EQ(after[sector * 512 + 5], trimmed ? 0 : original[sector * 512 + 5]) << sector;
    }
    // The third range ends at 16390, past the 16384 sectors. The two valid ranges are still in the
    // list, so one bad entry is enough to abort the command.
    put(2, 16380, 10);
    EXPECT_TRUE(TestDrive::Aborted(drive.AtaOut(ranges, 0x06, 0x0001, 1))) << "range past the end";
    EXPECT_TRUE(TestDrive::Aborted(drive.AtaOut(ranges, 0x06, 0x0000, 1))) << "not a trim";
    TestDrive hdd(Entry(R"({"sectors": 2048, "rotationRate": 7200})"));
    EXPECT_TRUE(TestDrive::Aborted(hdd.AtaOut(ranges, 0x06, 0x0001, 1)));
}

TEST(AtaDataTest, SctWriteSameWithPatternFromDataTransfer)
{
    TestDrive drive(Entry(kDataDrive));
    std::array<uint8_t, 512> command {};
    auto put = [&](size_t at, uint64_t value, size_t width) {
        std::memcpy(command.data() + at, &value, width);
    };
    // The block holds the action (0x0002, write same), the function (0x0102, pattern sent
    // separately), the start LBA at byte 4 and the sector count at byte 12, all little-endian.
    put(0, 0x0002, 2);
    put(2, 0x0102, 2);
    put(4, 1000, 8);
    put(12, 24, 8);
    // Writing log E0h issues the SCT command, which then waits for its pattern; the write to log
    // E1h delivers it and completes the fill.
    ASSERT_TRUE(TestDrive::Ok(drive.AtaOut(command, kWriteLogExt, 0, 1, LogLba(0xE0, 0), 0x40)));
    std::vector<uint8_t> pattern = Pattern(512, 9);
    ASSERT_TRUE(TestDrive::Ok(drive.AtaOut(pattern, kWriteLogExt, 0, 1, LogLba(0xE1, 0), 0x40)));
    // The fill covers sectors 1000 to 1023, so the last one must match and sector 1024 must not.
    EXPECT_EQ(drive.ReadBytes(1023 * 512, 512), pattern);
    EXPECT_NE(drive.ReadBytes(1024 * 512, 512), pattern);
    std::array<uint8_t, 512> status {};
    // Reading log E0h returns the SCT status, whose bytes 14 and 15 hold the outcome of the last
    // SCT command.
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(status, kReadLogExt, 0, 1, LogLba(0xE0, 0), 0x40)));
    EXPECT_EQ(status[14] | status[15] << 8, 0x0000);
    // Out of range: rejected in the status.
    put(4, 16380, 8);
    EXPECT_TRUE(TestDrive::Aborted(drive.AtaOut(command, kWriteLogExt, 0, 1, LogLba(0xE0, 0), 0x40)));
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(status, kReadLogExt, 0, 1, LogLba(0xE0, 0), 0x40)));
    EXPECT_EQ(status[14] | status[15] << 8, 0xFFFF);
    // The AND gives 0xFF only when all four bytes are 0xFF.
    EXPECT_EQ(status[40] & status[41] & status[42] & status[43], 0xFF);
    EXPECT_TRUE(TestDrive::Aborted(drive.AtaOut(pattern, kWriteLogExt, 0, 1, LogLba(0xE1, 0), 0x40)))
        << "no pending write same";
    // Function 0101h carries its 32-bit pattern in the command.
    put(2, 0x0101, 2);
    // Two sectors from 2000 make 2001 the last one filled. The pattern sits at byte 20 in
    // little-endian order, so the first byte on the medium is 0xD4, and no transfer to log E1h
    // follows.
    put(4, 2000, 8);
    put(12, 2, 8);
    put(20, 0xA1B2C3D4, 4);
    ASSERT_TRUE(TestDrive::Ok(drive.AtaOut(command, kWriteLogExt, 0, 1, LogLba(0xE0, 0), 0x40)));
    EXPECT_EQ(drive.ReadBytes(2001 * 512, 512)[0], 0xD4);
}

TEST(AtaDataTest, IdentifyDataAndStatisticsLogs)
{
    TestDrive drive(Entry(R"({"sectors": 16384, "smart": {"percentUsed": 7},
        "capabilities": {"depopulation": {"elements": 4, "seconds": 3600}}})"));
    std::array<uint8_t, 512> page {};
    // Page 0 of log 30h lists the supported pages: byte 2 repeats the page number, byte 8 is the
    // number of entries, and the entries start at byte 9.
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(page, kReadLogExt, 0, 1, LogLba(0x30, 0), 0x40)));
    EXPECT_EQ(page[0] | page[1] << 8, 1);
    EXPECT_EQ(page[2], 0x00);
    ASSERT_GE(page[8], 5);
    // The search ends with the counted entries, so a 3 elsewhere in the page does not satisfy it.
    EXPECT_NE(std::find(page.begin() + 9, page.begin() + 9 + page[8], 0x03), page.begin() + 9 + page[8]);
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(page, kReadLogExt, 0, 1, LogLba(0x30, 3), 0x40)));
    EXPECT_EQ(page[2], 0x03);
    uint64_t qword = 0;
    std::memcpy(&qword, page.data() + 8, 8);
    // Bit 63 marks a quadword as having valid contents; the value itself is in the lower bits.
    // This is why the exact comparisons below begin with 0x8.
    EXPECT_TRUE(qword & (1ull << 63));
    EXPECT_TRUE(qword & (1ull << 5)) << "sense data supported";
    std::memcpy(&qword, page.data() + 152, 8);
    EXPECT_EQ(qword, 0x8000000000000007ull) << "depopulation commands";
    std::memcpy(&qword, page.data() + 160, 8);
    EXPECT_EQ(qword, 0x8000000000000E10ull) << "3600 seconds";
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(page, kReadLogExt, 0, 1, LogLba(0x30, 4), 0x40)));
    std::memcpy(&qword, page.data() + 8, 8);
    EXPECT_TRUE(qword & (1ull << 10)) << "sense data enabled";
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(page, kReadLogExt, 0, 1, LogLba(0x04, 7), 0x40)));
    EXPECT_EQ(page[2], 0x07);
    // The device statistics page returns the percentUsed value of 7 from the entry. Byte 15 is the
    // top byte of the same quadword, and 0xC0 there means that the supported and valid flags are
    // both set.
    EXPECT_EQ(page[8], 7);
    EXPECT_GE(page[15], 0xC0);
    std::vector<uint8_t> two(1024);
    // A COUNT of 2 reads consecutive pages, so page 1 fills bytes 512 to 1023 and can be compared
    // with a separate IDENTIFY.
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(two, kReadLogExt, 0, 2, LogLba(0x30, 0), 0x40)));
    const auto identify = drive.Identify();
    EXPECT_EQ(std::vector<uint8_t>(two.begin() + 512, two.end()),
              std::vector<uint8_t>(identify.begin(), identify.end()))
        << "page 01h is the IDENTIFY DEVICE data";
    EXPECT_TRUE(TestDrive::Aborted(drive.AtaIn(page, kReadLogExt, 0, 1, LogLba(0x30, 0x20), 0x40)));
    EXPECT_TRUE(TestDrive::Aborted(drive.AtaIn(page, kReadLogExt, 0, 1, LogLba(0x77, 0), 0x40)));
    // Two pages need 1024 bytes and the buffer holds 512, so the transport refuses the request,
    // whereas the unknown page and log above are aborted by the drive.
    EXPECT_EQ(drive.AtaIn(page, kReadLogExt, 0, 2, LogLba(0x30, 0), 0x40).transport, Transport::BadRequest);
}

TEST(AtaDataTest, WrongPageCodeFault)
{
    // A fault code joins log and page: 0x0407 is log 04h page 7 and 0x3000 is log 30h page 0.
    // Those reads still succeed but carry a wrong page number, while page 3 of log 30h stays
    // correct.
    TestDrive drive(Entry(R"({"sectors": 2048, "faults": {"wrongPageCodes": ["0x0407", "0x3000"]}})"));
    std::array<uint8_t, 512> page {};
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(page, kReadLogExt, 0, 1, LogLba(0x04, 7), 0x40)));
    EXPECT_NE(page[2], 0x07);
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(page, kReadLogExt, 0, 1, LogLba(0x30, 0), 0x40)));
    EXPECT_NE(page[2], 0x00);
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(page, kReadLogExt, 0, 1, LogLba(0x30, 3), 0x40)));
    EXPECT_EQ(page[2], 0x03);
}

// Takes the place of a security subsystem behind the trusted commands. It notes the last protocol,
// specific value and data sent for the test to inspect, and declares part of the medium blocked.
class RecordingHandler : public SecurityProtocolHandler {
public:
    // Protocol 0 is not listed: the drive adds it when it reports the protocols, so the test
    // expects three entries from these two.
    std::vector<uint8_t> Protocols() const override { return { 0x01, 0x02 }; }
    Result Receive(uint8_t protocol, uint16_t specific, std::span<uint8_t> out, size_t& transferred) override
    {
        lastProtocol = protocol;
        lastSpecific = specific;
        out[0] = 0xC0;
        transferred = out.size();
        // Protocol 2 is listed yet refused, which lets the test see a handler's InvalidField turn
        // into an aborted command.
        return protocol == 0x01 ? Result::Ok : Result::InvalidField;
    }
    Result Send(uint8_t protocol, uint16_t specific, std::span<const uint8_t> in) override
    {
        lastProtocol = protocol;
        lastSpecific = specific;
        // The span refers to the caller's buffer, so the bytes are copied to be inspected after
        // the call.
        sent.assign(in.begin(), in.end());
        return Result::Ok;
    }
    bool BlocksAccess(uint64_t lba, uint64_t, bool) const override { return lba >= 1000; }
    uint8_t lastProtocol = 0;
    uint16_t lastSpecific = 0;
    std::vector<uint8_t> sent;
};

TEST(AtaDataTest, TrustedCommandsReachTheHandler)
{
    TestDrive drive(Entry(kDataDrive));
    // Sets the case without a handler explicitly, whatever the drive was created with.
    drive->SetSecurityProtocolHandler(nullptr);
    std::array<uint8_t, 512> buffer {};
    // FEATURE carries the protocol. Protocol 0 asks which protocols exist, and the drive answers
    // it itself; byte 7 is the length of the list that starts at byte 8.
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(buffer, 0x5C, 0x00, 1, 0x000000)));
    EXPECT_EQ(buffer[7], 1) << "only protocol information without a handler";
    EXPECT_TRUE(TestDrive::Aborted(drive.AtaIn(buffer, 0x5C, 0x01, 1, 0x000100)));
    auto handler = std::make_shared<RecordingHandler>();
    drive->SetSecurityProtocolHandler(handler);
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(buffer, 0x5C, 0x00, 1, 0x000000)));
    EXPECT_EQ(buffer[7], 3);
    EXPECT_EQ(buffer[8], 0x00);
    EXPECT_EQ(buffer[9], 0x01);
    EXPECT_EQ(buffer[10], 0x02);
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(buffer, 0x5C, 0x01, 1, 0x000100)));
    EXPECT_EQ(handler->lastSpecific, 0x0001) << "LBA 23:8 is the protocol-specific field";
    EXPECT_EQ(buffer[0], 0xC0);
    EXPECT_TRUE(TestDrive::Aborted(drive.AtaIn(buffer, 0x5C, 0x02, 1, 0)));
    buffer[0] = 0x42;
    // The specific field is LBA shifted right by 8, so 0x07FF00 arrives as 0x07FF. It uses both
    // bytes, which the value 0x0001 above did not.
    ASSERT_TRUE(TestDrive::Ok(drive.AtaOut(buffer, 0x5E, 0x01, 1, 0x07FF00)));
    EXPECT_EQ(handler->lastSpecific, 0x07FF);
    EXPECT_EQ(handler->sent.size(), 512u);
    std::vector<uint8_t> sector(512);
    // Sector 999 is the last one the handler leaves open and 1000 the first it blocks, so the two
    // reads pin the exact boundary.
    EXPECT_EQ(drive->Read(999 * 512, sector).status, IoStatus::Ok);
    EXPECT_EQ(drive->Read(1000 * 512, sector).status, IoStatus::AccessDenied) << "locking range";
    TestDrive plain(Entry(R"({"sectors": 2048})"));
    EXPECT_TRUE(TestDrive::Aborted(plain.AtaIn(buffer, 0x5C, 0x00, 1, 0)));
}

TEST(AtaDataTest, DepopulationShrinksAndRestoresCapacity)
{
    TestDrive drive(Entry(kDataDrive));
    std::vector<uint8_t> status(1024);
    // The reply is a 32-byte header followed by 32-byte descriptors in element order, so element n
    // starts at 32 * n and status[64 + 15] is the health byte of element 2.
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(status, 0x12, 0, 2, 0)));
    EXPECT_EQ(status[0], 4);
    EXPECT_EQ(status[4], 4);
    EXPECT_EQ(status[32 + 4], 1);
    EXPECT_EQ(status[32 + 14], 1);
    EXPECT_EQ(status[32 + 15], 0x10);
    // COUNT carries the element number. The command returns at once and the work goes on in
    // simulated time, during which reads are NotReady and a second removal aborts.
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(0x7C, 0x0000, 0x0002)));
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(status, 0x12, 0, 2, 0)));
    EXPECT_EQ(status[64 + 15], 0xFE) << "element 2 depopulating";
    std::vector<uint8_t> sector(512);
    EXPECT_EQ(drive->Read(0, sector).status, IoStatus::NotReady);
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(0x7C, 0x0000, 0x0003))) << "one at a time";
    // Exactly the 50 seconds from the entry; without this step the element would stay in the
    // depopulating state.
    drive.clock->Advance(50);
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(status, 0x12, 0, 2, 0)));
    EXPECT_EQ(status[64 + 15], 0xFF);
    // One element of 4096 sectors is gone: 16384 - 4096 = 12288.
    EXPECT_EQ(drive->AccessibleSectors(), 12288u);
    EXPECT_EQ(Word(drive.Identify(), 100), 12288);
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(0x7C, 0x0000, 0x0002))) << "already out";
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(0x7C, 0x0000, 0x0009))) << "no such element";
    // Start at element 3: only 3 and 4 are listed.
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(status, 0x12, 0, 2, 3)));
    EXPECT_EQ(status[0], 2);
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(0x7D)));
    ASSERT_TRUE(TestDrive::Ok(drive.AtaIn(status, 0x12, 0, 2, 0)));
    EXPECT_EQ(status[64 + 15], 0xFC) << "restoring";
    // The restore takes the same 50 seconds, after which the full capacity is back.
    drive.clock->Advance(50);
    EXPECT_EQ(drive->AccessibleSectors(), 16384u);
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(0x7D))) << "nothing to restore";
    TestDrive plain(Entry(R"({"sectors": 2048})"));
    EXPECT_TRUE(TestDrive::Aborted(plain.AtaIn(status, 0x12, 0, 2, 0)));
}

TEST(AtaDataTest, UserDataFaults)
{
    TestDrive drive(Entry(R"({"sectors": 4096, "faults": {"readErrors": [{"lba": 20, "count": 2}], "writeErrors": [30],
        "shortTransferBytes": 2048, "slowSecondsPerMiB": 2.0}})"));
    std::vector<uint8_t> buffer(16 * 512);
    // The 2048-byte limit stops this read after sectors 16 to 19, just before the bad sector 20.
    // The status is still Ok, so a caller has to look at transferred to notice the shortfall.
    const IoResult read = drive->Read(16 * 512, buffer);
    EXPECT_EQ(read.status, IoStatus::Ok);
    EXPECT_EQ(read.transferred, 2048u) << "short transfer";
    // Sectors 18 to 21 fit the 2048-byte limit, so the medium error is what stops the read: 18 and
    // 19 arrive, giving 1024 bytes, and LBA 20 is reported.
    const IoResult bad = drive->Read(18 * 512, std::span(buffer).first(2048));
    EXPECT_EQ(bad.status, IoStatus::MediumError);
    EXPECT_EQ(bad.failingLba, 20u);
    EXPECT_EQ(bad.transferred, 1024u);
    EXPECT_EQ(drive->Write(30 * 512, std::span(buffer).first(512)).status, IoStatus::MediumError);
    // Four sectors are again exactly 2048 bytes, which keeps the short-transfer fault out of this
    // check.
    const auto ata = drive.AtaIn(std::span(buffer).first(4 * 512), kReadDmaExt, 0, 4, 19, 0x40);
    EXPECT_TRUE(ata.registers.error & AtaError::Unc);
    EXPECT_EQ(ata.registers.lba, 20u);
    // Sectors 100 to 115 are clear of the bad ones but need 8192 bytes, so the transfer limit
    // alone causes the error.
    const auto crc = drive.AtaIn(buffer, kReadDmaExt, 0, 16, 100, 0x40);
    EXPECT_TRUE(crc.registers.error & AtaError::Interface) << "a short DMA transfer is an interface error";
    EXPECT_GT(drive.clock->Now(), 0.0) << "slow media spends simulated time";
}

TEST(AtaDataTest, RemovalFailsEveryEntryPoint)
{
    TestDrive drive(Entry(kDataDrive));
    drive->Remove();
    EXPECT_FALSE(drive->IsPresent());
    std::array<uint8_t, 512> buffer {};
    EXPECT_EQ(drive.AtaIn(buffer, 0xEC).transport, Transport::NotPresent);
    const uint8_t cdb[6] = { 0x12, 0, 0, 0, 36, 0 };
    EXPECT_EQ(drive->ExecuteScsi(cdb, buffer, DataDirection::In).transport, Transport::NotPresent);
    EXPECT_EQ(drive->ExecuteNvmeAdmin(NvmeCommand {}, buffer, DataDirection::In).transport, Transport::NotPresent);
    EXPECT_EQ(drive->Read(0, buffer).status, IoStatus::NotPresent);
    EXPECT_EQ(drive->Write(0, buffer).status, IoStatus::NotPresent);
    drive->Reinsert();
    EXPECT_TRUE(TestDrive::Ok(drive.AtaIn(buffer, 0xEC)));
    // Presence is checked before the command set: the same INQUIRY gave NotPresent while the drive
    // was out and is Refused now that it is back.
    EXPECT_EQ(drive->ExecuteScsi(cdb, buffer, DataDirection::In).transport, Transport::Refused)
        << "no SCSI front on ATA";
    EXPECT_EQ(drive->ExecuteNvmeAdmin(NvmeCommand {}, buffer, DataDirection::In).transport, Transport::Refused);
}

TEST(AtaDataTest, SetFeatures)
{
    TestDrive drive(Entry(R"({"sectors": 2048, "capabilities": {"ssp": true}})"));
    EXPECT_EQ(Word(drive.Identify(), 79) & 0x40, 0x40);
    // FEATURE 0x90 disables and 0x10 enables the feature selected by COUNT, here 0x06 for software
    // settings preservation. Word 79 bit 6 shows the current state.
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xEF, 0x90, 0x06)));
    EXPECT_EQ(Word(drive.Identify(), 79) & 0x40, 0);
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xEF, 0x10, 0x06)));
    EXPECT_EQ(Word(drive.Identify(), 79) & 0x40, 0x40);
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(0xEF, 0x10, 0x42)));
    EXPECT_TRUE(TestDrive::Aborted(drive.Ata(0xEF, 0x77)));
    // Subcommand 0xC3 with COUNT 0 turns sense data reporting off. The unknown opcode 0x01 below
    // must then leave the sense-available bit clear, which it sets on a drive with reporting on.
    ASSERT_TRUE(TestDrive::Ok(drive.Ata(0xEF, 0xC3, 0x00)));
    EXPECT_EQ(Word(drive.Identify(), 120) & 0x40, 0) << "sense data reporting off";
    EXPECT_EQ(drive.Ata(0x01).registers.status & AtaStatus::SenseDataAvailable, 0);
    TestDrive noSsp(Entry(R"({"sectors": 2048})"));
    EXPECT_TRUE(TestDrive::Aborted(noSsp.Ata(0xEF, 0x10, 0x06)));
}

} // namespace
