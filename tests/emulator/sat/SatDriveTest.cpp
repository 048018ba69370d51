#include "emulator/EmuTestSupport.h"

#include <cstdio>

using namespace emu;
using namespace emu::test;

namespace {

const char* kSat = R"({"personality": "sat", "model": "EMU SAS-ATA", "serial": "SAT001", "firmware": "SF12",
    "sectors": 8192, "wwn": "5000c500aabbccdd", "capabilities": {"security": true, "sanitize": {"block": true, "seconds": 10}}})";
const char* kSatFixed = R"({"personality": "sat", "sectors": 8192, "sat": {"senseFormat": "fixed"},
    "capabilities": {"security": true, "sanitize": {"block": true, "seconds": 10}}})";

// ATA PASS-THROUGH (16) as SAT-4 lays it out.
std::array<uint8_t, 16> PassThrough(uint8_t protocol, bool extend, uint8_t byte2, uint8_t command, uint16_t feature = 0,
                                    uint16_t count = 0, uint64_t lba = 0, uint8_t device = 0)
{
    return { 0x85,
             static_cast<uint8_t>(protocol << 1 | (extend ? 1 : 0)),
             byte2,
             static_cast<uint8_t>(feature >> 8),
             static_cast<uint8_t>(feature),
             static_cast<uint8_t>(count >> 8),
             static_cast<uint8_t>(count),
             static_cast<uint8_t>(lba >> 24),
             static_cast<uint8_t>(lba),
             static_cast<uint8_t>(lba >> 32),
             static_cast<uint8_t>(lba >> 8),
             static_cast<uint8_t>(lba >> 40),
             static_cast<uint8_t>(lba >> 16),
             device,
             command,
             0x00 };
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char buffer[4];
    for (uint8_t b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02x ", b);
        text += buffer;
    }
    return text;
}

std::string Decode(const std::vector<uint8_t>& sense)
{
    return RunCommand("sg_decode_sense " + Hex(sense));
}

TEST(SatDriveTest, IdentifyThroughPassThrough)
{
    TestDrive drive(Entry(kSat));
    std::array<uint8_t, 512> id {};
    const auto cdb = PassThrough(4, false, 0x0E, 0xEC, 0, 1);
    const ScsiReply reply = drive->ExecuteScsi(cdb, id, DataDirection::In);
    ASSERT_EQ(reply.transport, Transport::Delivered);
    EXPECT_EQ(reply.status, ScsiStatus::Good);
    EXPECT_EQ(reply.transferred, 512u);
    EXPECT_EQ(id[27 * 2 + 1], 'E');
    EXPECT_EQ(id[510], 0xA5);
    EXPECT_EQ(drive.Ata(0xEC).transport, Transport::Refused) << "no ATA pass-through on a SCSI port";
}

TEST(SatDriveTest, CheckConditionCarriesRegistersInDescriptorFormat)
{
    TestDrive drive(Entry(kSat));
    // SANITIZE STATUS EXT with CK_COND: byte 1 = 07h, byte 2 = 24h.
    const auto cdb = PassThrough(3, true, 0x24, 0xB4);
    EXPECT_EQ(cdb[1], 0x07);
    const ScsiReply reply = drive->ExecuteScsi(cdb, {}, DataDirection::None);
    ASSERT_EQ(reply.status, ScsiStatus::CheckCondition);
    const auto& s = reply.sense;
    ASSERT_GE(s.size(), 22u);
    EXPECT_EQ(s[0], 0x72);
    EXPECT_EQ(s[1], 0x01);
    EXPECT_EQ(s[2], 0x00);
    EXPECT_EQ(s[3], 0x1D);
    EXPECT_EQ(s[8], 0x09);
    EXPECT_EQ(s[10] & 1, 1) << "EXTEND";
    EXPECT_EQ(s[14] << 8 | s[15], 0xFF) << "LBA 15:0 = FFFFh: no sanitize in progress (bytes 15, 17)";
    EXPECT_EQ(s[17], 0xFF);
    EXPECT_EQ(s[21] & 0x41, 0x40) << "status DRDY without ERR";
    const std::string decoded = Decode(s);
    EXPECT_NE(decoded.find("Descriptor format"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("Recovered Error"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("ATA pass through information available"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("ATA Status Return: extend=1 error=0x0"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("lba=0x00000000ffff"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("status=0x50"), std::string::npos) << decoded;
}

TEST(SatDriveTest, ExecuteDeviceDiagnosticSignatureInFixedFormat)
{
    TestDrive drive(Entry(kSatFixed));
    const auto cdb = PassThrough(3, false, 0x24, 0x90);
    const ScsiReply reply = drive->ExecuteScsi(cdb, {}, DataDirection::None);
    ASSERT_EQ(reply.status, ScsiStatus::CheckCondition);
    const auto& s = reply.sense;
    ASSERT_EQ(s.size(), 18u);
    EXPECT_EQ(s[0], 0x70);
    EXPECT_EQ(s[2], 0x01);
    EXPECT_EQ(s[3], 0x01) << "error register: device 0 passed";
    EXPECT_EQ(s[6], 0x01) << "count";
    EXPECT_EQ(s[9], 0x01);
    EXPECT_EQ(s[12], 0x00);
    EXPECT_EQ(s[13], 0x1D);
    const std::string decoded = Decode(s);
    EXPECT_NE(decoded.find("Fixed format"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("ATA pass through information available"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("error=0x1, status=0x50"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("count(7:0)=0x1"), std::string::npos) << decoded;
    // sg_decode_sense prints bytes 9, 10 and 11 in that order under the label "high,mid,low".
    EXPECT_NE(decoded.find("extend=0, log_index=0x0, lba_high,mid,low(7:0)=0x1,0x0,0x0"), std::string::npos) << decoded;
}

TEST(SatDriveTest, FixedFormatFlagsUpperBytesOfAnExtendedCommand)
{
    TestDrive drive(Entry(kSatFixed));
    // READ NATIVE MAX ADDRESS EXT with CK_COND; the LBA fits in 24 bits.
    const ScsiReply reply
        = drive->ExecuteScsi(PassThrough(3, true, 0x20, 0x27, 0, 0, 0, 0x40), {}, DataDirection::None);
    ASSERT_EQ(reply.status, ScsiStatus::CheckCondition);
    EXPECT_EQ(reply.sense[8], 0x80) << "EXTEND, no upper bytes";
    EXPECT_EQ(reply.sense[9] | reply.sense[10] << 8 | reply.sense[11] << 16, 8191);
    // A count with upper bits (REQUEST SENSE DATA EXT echoes it) sets COUNT UPPER NONZERO.
    const ScsiReply upper
        = drive->ExecuteScsi(PassThrough(3, true, 0x20, 0xE5, 0, 0x0100, 0x01000000), {}, DataDirection::None);
    ASSERT_EQ(upper.status, ScsiStatus::CheckCondition);
    EXPECT_EQ(upper.sense[8] & 0xE0, 0x80) << "28-bit command: COUNT/LBA echoes are 8-bit";
}

TEST(SatDriveTest, AtaErrorWithoutCkCondIsACheckCondition)
{
    struct Case {
        const char* json;
        uint8_t response;
    };
    for (const Case c : { Case { kSat, 0x72 }, Case { kSatFixed, 0x70 } }) {
        TestDrive drive(Entry(c.json));
        // SECURITY ERASE UNIT without ERASE PREPARE aborts.
        std::array<uint8_t, 512> block {};
        const ScsiReply reply = drive->ExecuteScsi(PassThrough(5, false, 0x06, 0xF4, 0, 1), block, DataDirection::Out);
        ASSERT_EQ(reply.status, ScsiStatus::CheckCondition);
        EXPECT_EQ(reply.sense[0], c.response);
        const uint8_t key = c.response == 0x72 ? reply.sense[1] : reply.sense[2];
        EXPECT_EQ(key & 0x0F, 0x0B) << "ABORTED COMMAND";
        const std::string decoded = Decode(reply.sense);
        EXPECT_NE(decoded.find("Aborted Command"), std::string::npos) << decoded;
        if (c.response == 0x72) {
            EXPECT_NE(decoded.find("error=0x4"), std::string::npos) << "registers come along: " << decoded;
        }
    }
    // An unsupported ATA command becomes ILLEGAL REQUEST, INVALID COMMAND OPERATION CODE.
    TestDrive drive(Entry(kSat));
    const ScsiReply unknown = drive->ExecuteScsi(PassThrough(3, false, 0x04, 0x01), {}, DataDirection::None);
    ASSERT_EQ(unknown.status, ScsiStatus::CheckCondition);
    EXPECT_EQ(unknown.sense[1], 0x05);
    EXPECT_EQ(unknown.sense[2], 0x20);
}

TEST(SatDriveTest, CkCondReturnsErrorRegistersAsInformation)
{
    TestDrive drive(Entry(kSat));
    // SANITIZE with a wrong signature aborts; CK_COND still reports 01h/00h/1Dh with ERR in the registers.
    const ScsiReply reply
        = drive->ExecuteScsi(PassThrough(3, true, 0x24, 0xB4, 0x0012, 0, 0x1234), {}, DataDirection::None);
    ASSERT_EQ(reply.status, ScsiStatus::CheckCondition);
    EXPECT_EQ(reply.sense[1], 0x01);
    EXPECT_EQ(reply.sense[3], 0x1D);
    EXPECT_EQ(reply.sense[11], AtaError::Abrt) << "error register";
    EXPECT_EQ(reply.sense[21] & AtaStatus::Err, AtaStatus::Err) << "status register";
    const std::string decoded = Decode(reply.sense);
    EXPECT_NE(decoded.find("error=0x4"), std::string::npos) << decoded;
}

TEST(SatDriveTest, WithoutCkCondSuccessIsGood)
{
    TestDrive drive(Entry(kSat));
    const ScsiReply reply = drive->ExecuteScsi(PassThrough(3, false, 0x04, 0xE7), {}, DataDirection::None);
    EXPECT_EQ(reply.status, ScsiStatus::Good);
    EXPECT_TRUE(reply.sense.empty());
    TestDrive ignoring(Entry(R"({"personality": "sat", "sectors": 2048, "sat": {"ckCond": false}})"));
    const ScsiReply ignored = ignoring->ExecuteScsi(PassThrough(3, true, 0x24, 0x90), {}, DataDirection::None);
    EXPECT_EQ(ignored.status, ScsiStatus::Good) << "a bridge that ignores CK_COND returns no registers";
}

TEST(SatDriveTest, NonTranslatingBridgeRejectsPassThrough)
{
    TestDrive drive(
        Entry(R"({"personality": "sat", "sectors": 2048, "sat": {"translating": false, "senseFormat": "fixed"}})"));
    std::array<uint8_t, 512> id {};
    const ScsiReply reply = drive->ExecuteScsi(PassThrough(4, false, 0x0E, 0xEC, 0, 1), id, DataDirection::In);
    ASSERT_EQ(reply.status, ScsiStatus::CheckCondition);
    EXPECT_EQ(reply.sense[2], 0x05);
    EXPECT_EQ(reply.sense[12], 0x20);
    const std::string decoded = Decode(reply.sense);
    EXPECT_NE(decoded.find("Illegal Request"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("Invalid command operation code"), std::string::npos) << decoded;
}

TEST(SatDriveTest, MalformedPassThroughRequests)
{
    TestDrive drive(Entry(kSat));
    std::array<uint8_t, 512> id {};
    // PIO in with T_DIR to the device.
    ScsiReply reply = drive->ExecuteScsi(PassThrough(4, false, 0x06, 0xEC, 0, 1), id, DataDirection::In);
    EXPECT_EQ(reply.status, ScsiStatus::CheckCondition);
    EXPECT_EQ(reply.sense[2], 0x24);
    reply = drive->ExecuteScsi(PassThrough(9, false, 0x0E, 0xEC, 0, 1), id, DataDirection::In);
    EXPECT_EQ(reply.sense[2], 0x24) << "unsupported protocol";
    reply = drive->ExecuteScsi(PassThrough(4, false, 0x0E, 0xEC, 0, 2), id, DataDirection::In);
    EXPECT_EQ(reply.transport, Transport::BadRequest) << "buffer smaller than the transfer length";
    const uint8_t shortCdb[8] = { 0x85, 0x08, 0x0E };
    EXPECT_EQ(drive->ExecuteScsi(shortCdb, id, DataDirection::In).status, ScsiStatus::CheckCondition);
}

TEST(SatDriveTest, TwelveByteVariantAndDmaData)
{
    TestDrive drive(Entry(kSat));
    std::vector<uint8_t> data(8 * 512, 0x3C);
    ASSERT_EQ(drive->ExecuteScsi(PassThrough(11, true, 0x06, 0x35, 0, 8, 0x100, 0x40), data, DataDirection::Out).status,
              ScsiStatus::Good);
    EXPECT_EQ(drive.ReadBytes(0x100 * 512, 8 * 512), data);
    std::array<uint8_t, 512> id {};
    const uint8_t cdb12[12] = { 0xA1, 4 << 1, 0x0E, 0x00, 0x01, 0, 0, 0, 0, 0xEC, 0, 0 };
    const ScsiReply reply = drive->ExecuteScsi(cdb12, id, DataDirection::In);
    EXPECT_EQ(reply.status, ScsiStatus::Good);
    EXPECT_EQ(id[510], 0xA5);
}

TEST(SatDriveTest, ScsiFrontCommands)
{
    TestDrive drive(Entry(kSat));
    std::array<uint8_t, 600> buffer {};
    const uint8_t inquiry[6] = { 0x12, 0, 0, 0, 36, 0 };
    ASSERT_EQ(drive->ExecuteScsi(inquiry, buffer, DataDirection::In).status, ScsiStatus::Good);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()) + 8, 8), "ATA     ");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()) + 16, 11), "EMU SAS-ATA");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()) + 32, 4), "SF12");
    const uint8_t serial[6] = { 0x12, 1, 0x80, 0, 255, 0 };
    ASSERT_EQ(drive->ExecuteScsi(serial, buffer, DataDirection::In).status, ScsiStatus::Good);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()) + 4, buffer[3]), "SAT001");
    const uint8_t ataInfo[6] = { 0x12, 1, 0x89, 0x02, 0x40, 0 };
    ASSERT_EQ(drive->ExecuteScsi(ataInfo, buffer, DataDirection::In).status, ScsiStatus::Good);
    EXPECT_EQ(buffer[56], 0xEC);
    EXPECT_EQ(buffer[60 + 510], 0xA5) << "IDENTIFY DEVICE data inside page 89h";
    const uint8_t capacity[10] = { 0x25 };
    ASSERT_EQ(drive->ExecuteScsi(capacity, buffer, DataDirection::In).status, ScsiStatus::Good);
    EXPECT_EQ(buffer[2] << 8 | buffer[3], 8191);
    const uint8_t unknown[6] = { 0x1B };
    EXPECT_EQ(drive->ExecuteScsi(unknown, buffer, DataDirection::None).status, ScsiStatus::CheckCondition);
    // Sanitize makes TEST UNIT READY and media access report NOT READY.
    drive->ExecuteScsi(PassThrough(3, true, 0x04, 0xB4, 0x0012, 0, 0x426B4572), {}, DataDirection::None);
    const uint8_t tur[6] = { 0x00 };
    const ScsiReply notReady = drive->ExecuteScsi(tur, {}, DataDirection::None);
    ASSERT_EQ(notReady.status, ScsiStatus::CheckCondition);
    EXPECT_EQ(notReady.sense[1], 0x02);
    EXPECT_EQ(notReady.sense[2], 0x04);
    EXPECT_EQ(notReady.sense[3], 0x1B);
    const uint8_t read10[10] = { 0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0 };
    EXPECT_EQ(drive->ExecuteScsi(read10, buffer, DataDirection::In).sense[1], 0x02);
    drive.clock->Advance(10);
    EXPECT_EQ(drive->ExecuteScsi(tur, {}, DataDirection::None).status, ScsiStatus::Good);
    EXPECT_EQ(drive->ExecuteScsi(read10, buffer, DataDirection::In).status, ScsiStatus::Good);
}

TEST(SatDriveTest, InjectedScsiFailures)
{
    TestDrive drive(Entry(R"({"personality": "sat", "sectors": 2048, "faults": {"failCommands": [
        {"bus": "scsi", "code": "0x12", "times": 1}, {"bus": "scsi", "code": "0x25", "failure": "timeout"},
        {"bus": "scsi", "code": "0x00", "failure": "error"}, {"bus": "ata", "code": "0xEC", "times": 1}]}})"));
    std::array<uint8_t, 512> buffer {};
    const uint8_t inquiry[6] = { 0x12, 0, 0, 0, 36, 0 };
    const ScsiReply aborted = drive->ExecuteScsi(inquiry, buffer, DataDirection::In);
    ASSERT_EQ(aborted.status, ScsiStatus::CheckCondition);
    EXPECT_EQ(aborted.sense[2], 0x0B);
    EXPECT_EQ(drive->ExecuteScsi(inquiry, buffer, DataDirection::In).status, ScsiStatus::Good) << "once";
    const uint8_t capacity[10] = { 0x25 };
    EXPECT_EQ(drive->ExecuteScsi(capacity, buffer, DataDirection::In).transport, Transport::TimedOut);
    const uint8_t tur[6] = { 0x00 };
    EXPECT_EQ(drive->ExecuteScsi(tur, {}, DataDirection::None).sense[2], 0x04) << "HARDWARE ERROR";
    const ScsiReply ata = drive->ExecuteScsi(PassThrough(4, false, 0x0E, 0xEC, 0, 1), buffer, DataDirection::In);
    ASSERT_EQ(ata.status, ScsiStatus::CheckCondition) << "the ATA command inside fails";
    EXPECT_EQ(ata.sense[1], 0x0B);
}

TEST(UsbGenericDriveTest, PassThroughIsRefused)
{
    TestDrive drive(Entry(R"({"bus": "usb", "vendor": "Generic", "model": "Flash Disk", "sectors": 4096})"));
    EXPECT_EQ(drive.Ata(0xEC).transport, Transport::Refused);
    std::array<uint8_t, 512> id {};
    const ScsiReply reply = drive->ExecuteScsi(PassThrough(4, false, 0x0E, 0xEC, 0, 1), id, DataDirection::In);
    ASSERT_EQ(reply.status, ScsiStatus::CheckCondition);
    EXPECT_EQ(reply.sense[2], 0x05);
    EXPECT_EQ(reply.sense[12], 0x20);
    const uint8_t inquiry[6] = { 0x12, 0, 0, 0, 36, 0 };
    ASSERT_EQ(drive->ExecuteScsi(inquiry, id, DataDirection::In).status, ScsiStatus::Good);
    EXPECT_EQ(id[1], 0x80) << "removable";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(id.data()) + 8, 7), "Generic");
    std::vector<uint8_t> data(4096, 0x99);
    ASSERT_EQ(drive->Write(8192, data).status, IoStatus::Ok);
    EXPECT_EQ(drive.ReadBytes(8192, 4096), data);
    EXPECT_EQ(drive->CapacityBytes(), 4096u * 512);
    EXPECT_EQ(drive->ExecuteNvmeAdmin(NvmeCommand {}, id, DataDirection::In).transport, Transport::Refused);
}

TEST(RaidDriveTest, VirtualDiskAnswersCapacityAndData)
{
    TestDrive drive(Entry(R"({"personality": "raid", "vendor": "RAIDCTL", "model": "Virtual Disk 0", "sectors": 4096,
        "logicalSectorSize": 512, "physicalSectorSize": 4096})"));
    EXPECT_EQ(drive->Spec().bus, "raid");
    std::array<uint8_t, 32> capacity {};
    const uint8_t cdb[16] = { 0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0 };
    ASSERT_EQ(drive->ExecuteScsi(cdb, capacity, DataDirection::In).status, ScsiStatus::Good);
    EXPECT_EQ(capacity[6] << 8 | capacity[7], 4095);
    EXPECT_EQ(capacity[13], 3) << "eight logical sectors per physical one";
    EXPECT_EQ(drive.Ata(0xEC).transport, Transport::Refused);
}

TEST(DriveFactoryTest, RefusesAMediumThatDoesNotFitAndNamesImages)
{
    QTemporaryDir dir;
    const auto spec = DriveSpec::FromJson(Entry(R"({"number": 4, "sectors": 64})"));
    ASSERT_TRUE(spec);
    EXPECT_EQ(DriveFactory::ImagePath(*spec, dir.path()), dir.filePath("images/drive4.img"));
    auto other = Medium::Open(dir.filePath("other.img"), 128 * 512, 512, 512);
    ASSERT_NE(other, nullptr);
    QString error;
    EXPECT_EQ(DriveFactory::Create(*spec, other, std::make_shared<SimClock>(0.0), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(DriveFactory::Create(*spec, std::shared_ptr<Medium>(), std::make_shared<SimClock>(0.0), &error), nullptr);
    EXPECT_NE(DriveFactory::Create(*spec, dir.path(), std::make_shared<SimClock>(0.0), &error), nullptr);
    EXPECT_TRUE(QFile::exists(dir.filePath("images/drive4.img")));
}

} // namespace
