/*
 * Checks the IDENTIFY DEVICE block in two ways: word by word against the JSON description, and by
 * passing it as hex text to hdparm and searching the decoded output. The second way needs hdparm
 * on the machine that runs the tests. Other tests cover the diagnostic signature, security state
 * changes as hdparm shows them, and injected failures with the sense data that an unknown command
 * leaves.
 */
#include "emulator/EmuTestSupport.h"

#include <QString>

#include <numeric>

using namespace emu;
using namespace emu::test;

namespace {

const char* kSsd
    = R"({"number": 0, "personality": "ata", "model": "EMU SSD 256", "serial": "SSD0001", "firmware": "FW1.0",
    "sectors": 65536, "wwn": "5001b44a1b2c3d4e",
    "capabilities": {"security": {"enhancedErase": true, "eraseMinutes": 4, "enhancedEraseMinutes": 6, "masterPasswordId": 65534},
                     "sanitize": {"crypto": true, "block": true, "overwrite": true}, "trim": true, "sctWriteSame": true,
                     "ssp": true, "tcg": true}})";

// The three nested capacities differ on purpose: only the smallest, 65536, may show up as the
// visible size.
const char* kHdd
    = R"({"number": 1, "personality": "ata", "model": "EMU HDD 1T", "serial": "HDD0001", "firmware": "HD02",
    "sectors": 81920, "physicalSectorSize": 4096, "rotationRate": 7200, "dcoSectors": 73728, "accessibleSectors": 65536,
    "capabilities": {"security": true, "dco": true, "amax": true, "trim": false}})";

const char* k4kNative
    = R"({"number": 2, "model": "EMU 4KN", "serial": "4KN1", "sectors": 8192, "logicalSectorSize": 4096,
    "capabilities": {"security": false}})";

// Prints 256 words, eight to a line, in the form hdparm reads. Values are in word order, so bytes
// 0x5A, 0x04 come out as 045a. The data must hold at least 512 bytes.
std::string HexWords(std::span<const uint8_t> data)
{
    std::string text;
    char buffer[8];
    for (size_t i = 0; i < 256; ++i) {
        std::snprintf(buffer, sizeof buffer, "%04x%c", Word(data, i), (i % 8 == 7) ? '\n' : ' ');
        text += buffer;
    }
    return text;
}

// ATA strings store the first character of each pair in the high byte, so "EM" lies in memory as
// M, E and is swapped back here. Trimming removes the spaces that pad the fixed-length field.
std::string AtaString(std::span<const uint8_t> data, size_t first, size_t words)
{
    std::string text;
    for (size_t i = 0; i < words; ++i) {
        text += static_cast<char>(data[(first + i) * 2 + 1]);
        text += static_cast<char>(data[(first + i) * 2]);
    }
    return QString::fromStdString(text).trimmed().toStdString();
}

TEST(AtaIdentifyTest, WordsFollowTheDescription)
{
    TestDrive ssd(Entry(kSsd));
    const auto id = ssd.Identify();
    EXPECT_EQ(AtaString(id, 27, 20), "EMU SSD 256");
    EXPECT_EQ(AtaString(id, 10, 10), "SSD0001");
    EXPECT_EQ(AtaString(id, 23, 4), "FW1.0");
    struct Case {
        size_t word;
        uint16_t mask;
        uint16_t value;
        const char* what;
    };
    // A row checks just the bits in its mask, so other bits of the word may change freely. Erase
    // times are stored in units of two minutes, so 4 and 6 minutes give 2 and 3. The 65536 sectors
    // are 0x10000, hence 0 in the low word and 1 in the next. The master password id 65534 is
    // 0xFFFE.
    const Case cases[] = {
        { 48, 0xC001, 0x4001, "trusted computing" },
        { 59, 0xF000, 0xF000, "sanitize with all three methods" },
        { 60, 0xFFFF, 0x0000, "LBA28 low" },
        { 61, 0xFFFF, 0x0001, "LBA28 high (65536 sectors)" },
        { 69, 0x4020, 0x4020, "deterministic zeroes after trim" },
        { 69, 0x0010, 0x0010, "encrypts user data" },
        { 78, 0x0040, 0x0040, "SSP supported" },
        { 79, 0x0040, 0x0040, "SSP enabled" },
        { 80, 0x0FF0, 0x0FF0, "major versions up to ACS-4" },
        { 82, 0x0403, 0x0403, "SMART, security, HPA" },
        { 83, 0xC400, 0x4400, "48-bit" },
        { 85, 0x0001, 0x0001, "SMART enabled" },
        { 86, 0x0400, 0x0400, "48-bit enabled" },
        { 89, 0xFFFF, 0x0002, "normal erase 4 minutes" },
        { 90, 0xFFFF, 0x0003, "enhanced erase 6 minutes" },
        { 92, 0xFFFF, 0xFFFE, "master password id" },
        { 100, 0xFFFF, 0x0000, "LBA48 word 0" },
        { 101, 0xFFFF, 0x0001, "LBA48 word 1" },
        { 106, 0xF00F, 0x4000, "512/512 sectors" },
        { 108, 0xF000, 0x5000, "NAA 5 WWN" },
        { 119, 0x4048, 0x4048, "sense data, log DMA" },
        { 120, 0x4040, 0x4040, "sense data enabled" },
        { 128, 0x01FF, 0x0021, "security supported, enhanced erase, not enabled" },
        { 169, 0x0001, 0x0001, "trim" },
        { 206, 0x0005, 0x0005, "SCT write same" },
        { 217, 0xFFFF, 0x0001, "solid state" },
        { 222, 0xF000, 0x1000, "serial transport" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Word(id, c.word) & c.mask, c.value) << "word " << c.word << ": " << c.what;
    EXPECT_EQ(id[510], 0xA5);
    // The checksum in byte 511 makes all 512 bytes add up to a multiple of 256. Starting from 0u
    // makes the sum run in unsigned int.
    EXPECT_EQ(std::accumulate(id.begin(), id.end(), 0u) % 256, 0u);

    TestDrive hdd(Entry(kHdd));
    const auto hid = hdd.Identify();
    EXPECT_EQ(Word(hid, 100), 65536 & 0xFFFF);
    EXPECT_EQ(Word(hid, 101), 1) << "capacity follows the accessible maximum";
    // Bit 14 marks the word as valid, bit 13 says that a physical sector spans several logical
    // ones, and the low digit 3 is the exponent: 2^3 * 512 = 4096 bytes.
    EXPECT_EQ(Word(hid, 106), 0x6003) << "4096-byte physical sectors";
    EXPECT_EQ(Word(hid, 83) & 0x0800, 0x0800) << "DCO supported";
    EXPECT_EQ(Word(hid, 119) & 0x0100, 0x0100) << "AMAX supported";
    EXPECT_EQ(Word(hid, 217), 7200);
    // Capabilities the entry leaves out or switches off must leave their bits clear; the table
    // above could not show a bit that is set on every drive.
    EXPECT_EQ(Word(hid, 48) & 0x0001, 0);
    EXPECT_EQ(Word(hid, 59) & 0x1000, 0);
    EXPECT_EQ(Word(hid, 169) & 0x0001, 0);

    TestDrive hybrid(Entry(R"({"sectors": 4096, "rotationRate": 5400, "capabilities": {"hybrid": true}})"));
    EXPECT_EQ(Word(hybrid.Identify(), 78) & 0x0200, 0x0200) << "hybrid information";

    TestDrive native4k(Entry(k4kNative));
    const auto kid = native4k.Identify();
    // Bit 12 says that the logical sector is longer than 256 words, so words 117 and 118 give its
    // size: 2048 words are 4096 bytes.
    EXPECT_EQ(Word(kid, 106), 0x5000);
    EXPECT_EQ(Word(kid, 117) | Word(kid, 118) << 16, 2048) << "logical sector in words";
    EXPECT_EQ(Word(kid, 128), 0);
}

TEST(AtaIdentifyTest, HdparmDecodesWhatTheDescriptionSays)
{
    struct Case {
        const char* json;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    };
    // The texts are compared literally, with hdparm's own spacing and tabs. The CHS figure follows
    // from whole cylinders of 16 heads and 63 sectors: 65536 / 1008 gives 65, and 65 * 1008 =
    // 65520.
    const Case cases[] = {
        { kSsd,
          { "Model Number:       EMU SSD 256", "Serial Number:      SSD0001", "Firmware Revision:  FW1.0",
            "LBA48  user addressable sectors:       65536", "Logical  Sector size:                   512 bytes",
            "Nominal Media Rotation Rate: Solid State Device", "supported: enhanced erase", "SANITIZE feature set",
            "CRYPTO_SCRAMBLE_EXT command", "OVERWRITE_EXT command", "BLOCK_ERASE_EXT command",
            "Data Set Management TRIM supported",
            "4min for SECURITY ERASE UNIT. 6min for ENHANCED SECURITY ERASE UNIT.",
            "Logical Unit WWN Device Identifier: 5001b44a1b2c3d4e", "Host Protected Area feature set",
            "Device encrypts all user data", "CHS current addressable sectors:       65520", "Checksum: correct" },
          { "not\tfrozen\n\tnot\tlocked" } },
        { kHdd,
          { "Model Number:       EMU HDD 1T", "Serial Number:      HDD0001",
            "LBA48  user addressable sectors:       65536", "Physical Sector size:                  4096 bytes",
            "Nominal Media Rotation Rate: 7200", "Device Configuration Overlay feature set", "Checksum: correct" },
          { "SANITIZE feature set", "TRIM supported" } },
        { k4kNative, { "Logical  Sector size:                  4096 bytes", "Checksum: correct" }, { "Security:" } },
    };
    for (const auto& c : cases) {
        TestDrive drive(Entry(c.json));
        const auto id = drive.Identify();
        // With --Istdin hdparm decodes the words it is given and does not open a device.
        const std::string output = RunWithInput("hdparm --Istdin", HexWords(id));
        for (const auto& line : c.expected)
            EXPECT_NE(output.find(line), std::string::npos) << "missing \"" << line << "\" in:\n" << output;
        for (const auto& line : c.absent)
            EXPECT_EQ(output.find(line), std::string::npos) << "unexpected \"" << line << "\" in:\n" << output;
    }
}

TEST(AtaIdentifyTest, HdparmSeesSecurityStateChanges)
{
    TestDrive ssd(Entry(kSsd));
    std::array<uint8_t, 512> block {};
    // The password field starts at byte 2, after the control word. That word stays 0, which
    // selects the user password.
    block[2] = 'p';
    ASSERT_TRUE(TestDrive::Ok(ssd.AtaOut(block, 0xF1)));
    std::string output = RunWithInput("hdparm --Istdin", HexWords(ssd.Identify()));
    EXPECT_NE(output.find("\t\tenabled"), std::string::npos) << output;
    // Setting a password enables security but leaves the drive unlocked; the lock takes effect at
    // the next power-up.
    ssd->PowerCycle();
    output = RunWithInput("hdparm --Istdin", HexWords(ssd.Identify()));
    EXPECT_NE(output.find("\t\tlocked"), std::string::npos) << output;
    // hdparm prints a cleared state with "not" in front, so the negated form must be missing as
    // well.
    EXPECT_EQ(output.find("not\tlocked"), std::string::npos) << output;
}

TEST(AtaIdentifyTest, ExecuteDeviceDiagnosticReportsTheSignature)
{
    struct Case {
        const char* json;
        uint64_t lba;
    };
    // The LBA registers tell the device type: 0x000001 is an ordinary ATA disk and 0xABCD01 a
    // host-managed zoned one.
    const Case cases[] = {
        { R"({"sectors": 2048})", 0x000001 },
        { R"({"sectors": 2048, "capabilities": {"hostManagedZoned": true}})", 0xABCD01 },
    };
    for (const auto& c : cases) {
        TestDrive drive(Entry(c.json));
        const auto reply = drive.Ata(0x90);
        EXPECT_EQ(reply.transport, Transport::Delivered);
        // After this command the error register holds a result code in which 0x01 means passed, so
        // it goes together with a clear ERR bit.
        EXPECT_EQ(reply.registers.error, 0x01) << "device 0 passed";
        EXPECT_EQ(reply.registers.count, 1);
        EXPECT_EQ(reply.registers.lba & 0xFFFFFF, c.lba);
        EXPECT_EQ(reply.registers.status & AtaStatus::Err, 0);
    }
}

TEST(AtaIdentifyTest, ErrorsAndFaults)
{
    // An entry without "failure" aborts the command, "timeout" yields no reply, and "error"
    // reports a device fault without ABRT. With "times" set to 1, the second IDENTIFY succeeds
    // again.
    TestDrive drive(Entry(R"({"sectors": 2048, "faults": {"failCommands": [
        {"code": "0xEC", "times": 1}, {"code": "0xE7", "failure": "timeout"}, {"code": "0xE0", "failure": "error"}]}})"));
    std::array<uint8_t, 512> data {};
    EXPECT_TRUE(TestDrive::Aborted(drive.AtaIn(data, 0xEC))) << "the injected failure comes once";
    EXPECT_TRUE(TestDrive::Ok(drive.AtaIn(data, 0xEC)));
    EXPECT_EQ(drive.Ata(0xE7).transport, Transport::TimedOut);
    const auto error = drive.Ata(0xE0);
    EXPECT_TRUE(error.registers.status & AtaStatus::Err);
    EXPECT_TRUE(error.registers.status & AtaStatus::DeviceFault);
    EXPECT_EQ(error.registers.error & AtaError::Abrt, 0);
    std::array<uint8_t, 100> small {};
    // A buffer below 512 bytes is refused by the transport, as is a data-in command sent with no
    // buffer at all.
    EXPECT_EQ(drive.AtaIn(small, 0xEC).transport, Transport::BadRequest);
    EXPECT_EQ(drive.Ata(0xEC).transport, Transport::BadRequest) << "no buffer for a data-in command";
    const auto unknown = drive.Ata(0x01);
    EXPECT_TRUE(TestDrive::Aborted(unknown));
    EXPECT_TRUE(unknown.registers.status & AtaStatus::SenseDataAvailable);
    // REQUEST SENSE DATA EXT returns the sense left by the unknown opcode, packed into LBA: key
    // 0x05 in bits 23:16, code 0x20 in bits 15:8 and qualifier 0x00 below. Reading it clears it,
    // so the repeat gives 0.
    const auto sense = drive.Ata(0x0B);
    EXPECT_TRUE(TestDrive::Ok(sense));
    EXPECT_EQ(sense.registers.lba & 0xFFFFFF, 0x052000u) << "ILLEGAL REQUEST, invalid command operation code";
    EXPECT_EQ(drive.Ata(0x0B).registers.lba & 0xFFFFFF, 0u) << "sense is reported once";
}

} // namespace
