/*
 * Runs ScsiDevice::Identify and then the read, write, WRITE SAME and VPD calls, checking the
 * filled record, the chosen operation codes and the commands a drive receives. Two fixtures share
 * one pattern: Identified puts a drive in place, opens it by number, runs Identify against an
 * expected result and returns the device. The emulated fixture describes its drive as JSON built
 * by SasEntry. The scripted fixture attaches a Script, a function object that maps each CDB to an
 * answer, and keeps the drive so that tests can read its command log. Tests that count commands
 * clear that log after Identified, because identification sends commands too.
 */
#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Buffers/RepeatingByte.h"
#include "Device/Platform/Windows.h"
#include "Device/ScsiDevice.h"

#include "DeviceTestSupport.h"

#include "datastructs/DeviceNotificationCodes.h"

#include "support/EmulatedScsiDevice.h"
#include "support/NotificationLookup.h"
#include "support/ScriptedScsiDrive.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// ScsiDevice against emulated SAS drives (the SPC/SBC model behind the Windows calls)
// and against scripted drives for the answers a sound drive never gives.
namespace {

using Common::DataStructs::ErrorCode;
using Common::DataStructs::SelfTestType;
using ByteVector = std::vector<std::uint8_t>;

// 16 MiB makes 32768 sectors of 512 bytes or 4096 blocks of 4096 bytes, so the sector counts below
// follow from the logical sector size alone.
constexpr qint64 kDriveBytes = 16 * 1024 * 1024;

namespace Code = Common::DataStructs::DeviceNotificationCode;
using EmulatedScsiDevice::OpenDevice;

using DeviceTestSupport::Merge;

// The defaults describe a rotating SAS drive with the overwrite form of sanitize, and a test
// passes in over just the keys that differ. The serial takes in the drive number, so entry 0 is
// expected back as Z1Z0ABCD.
QJsonObject SasEntry(int number, const QJsonObject& over = {})
{
    return Merge(
        QJsonObject {
            { "number", number },
            { "personality", "scsi" },
            { "bus", "sas" },
            { "vendor", "SEAGATE" },
            { "model", "ST4000NM0023" },
            { "serial", QStringLiteral("Z1Z%1ABCD").arg(number) },
            { "firmware", "0004" },
            { "sizeBytes", kDriveBytes },
            { "rotationRate", 7200 },
            { "wwn", "5000C50012345678" },
            { "capabilities",
              QJsonObject {
                  { "sanitize", QJsonObject { { "overwrite", true } } },
                  { "selfTests",
                    QJsonObject { { "supported", true }, { "shortMinutes", 1 }, { "extendedMinutes", 90 } } } } },
        },
        over);
}

// Key, value and type must match within one entry. Values are compared as text, so a duration of
// 90 minutes is looked up as "90".
bool HasEntry(const Common::DataStructs::StorageDevice& record, const std::string& key, const std::string& value)
{
    return std::any_of(record.SupportedSelfTestsAndTimes.begin(), record.SupportedSelfTestsAndTimes.end(),
                       [&](const auto& e) {
                           return e.Key == key && e.Value == value && e.Type == "string";
                       });
}

// --- Emulated drives -------------------------------------------------------------------

class EmulatedScsiDeviceTest : public ::testing::Test {
protected:
    // The drive list must be set before OpenDevice, which looks the drive up by the number in the
    // entry. A mismatch is recorded with EXPECT, so the device is still returned and a test can
    // inspect what a failed Identify left behind.
    std::shared_ptr<ScsiDevice> Identified(const QJsonObject& entry, ErrorCode expected = ErrorCode::Success)
    {
        StorageDrives::Set(machine, QJsonArray { entry }, 400.0);
        auto device = OpenDevice(entry.value("number").toInt());
        EXPECT_EQ(device->Identify(), expected);
        return device;
    }

    // GoogleTest builds a new fixture object for each test, so drives set up by one test don't
    // carry over into the next.
    TestMachine machine;
};

// With the report of supported operation codes available, the 16-byte forms win: 88h for reading,
// 8Ah for writing and 93h for WRITE SAME.
TEST_F(EmulatedScsiDeviceTest, SasDriveWithReportIsIdentified)
{
    auto device = Identified(SasEntry(0, { { "scsi", QJsonObject { { "eui64", "0011223344556677" } } } }));
    const auto& record = device->GetStorageDevice();
    EXPECT_EQ(record.CommandSet, 2);
    ASSERT_TRUE(device->GetSupportedOpCodes());
    EXPECT_TRUE(device->GetSupportedOpCodes()->contains(0x88));
    EXPECT_EQ(device->GetBestReadOpCode(), 0x88);
    EXPECT_EQ(device->GetBestWriteOpCode(), 0x8A);
    EXPECT_EQ(device->GetBestWriteSameOpCode(), 0x93);
    EXPECT_EQ(record.Sectors, std::uint64_t(kDriveBytes / 512));
    EXPECT_EQ(record.LogicalSectorSize, 512u);
    EXPECT_EQ(record.PhysicalSectorSize, 512u);
    EXPECT_TRUE(device->Uses512ByteSectors());
    EXPECT_EQ(record.MediaType, 0);
    EXPECT_EQ(record.Serial, "Z1Z0ABCD");
    // Page C0h pads the revision with blanks, and they stay.
    EXPECT_EQ(record.Firmware, "0004    ");
    EXPECT_EQ(record.WWID, "0x5000C50012345678");
    // The identifier is expected as a number in hexadecimal, so the leading zeros of
    // 0011223344556677 are dropped.
    EXPECT_EQ(record.EUI64, "0x11223344556677");
    EXPECT_TRUE(record.SupportsScsiFormatUnit);
    EXPECT_TRUE(record.SupportsWriteSame);
    EXPECT_EQ(record.ZoneType, 0);
    // 4096 sectors of 512 bytes come to 2 MiB per transfer.
    EXPECT_EQ(device->GetMaxTransferSectors(), 4096u);
    EXPECT_EQ(device->GetMaxWriteSameSectors(), 0x400000u);
    // The method and the record field of the same name give different answers here: the field
    // above is true while this stays false. Callers can't swap one for the other.
    EXPECT_FALSE(device->SupportsWriteSame()); // the base answer stays
}

// Here sanitize is true as a whole, where the default entry names the overwrite form alone, and
// all three record flags must follow.
TEST_F(EmulatedScsiDeviceTest, SanitizeActionsFromTheSingleCommandReport)
{
    auto device = Identified(SasEntry(0, { { "capabilities", QJsonObject { { "sanitize", true } } } }));
    const auto& record = device->GetStorageDevice();
    EXPECT_TRUE(record.SupportsSanitizeDeviceOverwrite);
    EXPECT_TRUE(record.SupportsSanitizeDeviceBlockErase);
    EXPECT_TRUE(record.SupportsSanitizeDeviceCryptoScramble);
    // The arguments are an operation code and a service action. Action 1 of SANITIZE (48h) is
    // overwrite, while 28h is READ (10), which has no service action and is asked with 0.
    EXPECT_TRUE(device->IsOperationSupported(0x48, 1));
    EXPECT_TRUE(device->IsOperationSupported(0x28, 0));
    EXPECT_FALSE(device->IsOperationSupported(0xC7, 0));
}

TEST_F(EmulatedScsiDeviceTest, SelfTestNotificationCarriesBothDurations)
{
    auto device = Identified(SasEntry(0));
    const auto& record = device->GetStorageDevice();
    // The extended time is read from VPD page 86h. When that page is refused, as in the malformed
    // page test below, the minutes fall to 0.
    EXPECT_EQ(device->GetExtendedSelfTestMinutes(), 90u);
    // The entry says one minute for the short test, yet 2 is expected. The same 2 is expected
    // where page 86h can't be read, so this value doesn't follow shortMinutes.
    EXPECT_TRUE(HasEntry(record, "Short", "2"));
    EXPECT_TRUE(HasEntry(record, "Extended", "90"));
    const auto* notification = FindNotification(record, Code::SelfTests);
    ASSERT_NE(notification, nullptr);
    EXPECT_EQ(notification->Type, 1);
    EXPECT_EQ(notification->PrimaryText, "Self-tests");
    // Both durations share one notification, one per line. 90 minutes is split into hours and
    // minutes as 1 h 30 m.
    EXPECT_EQ(notification->SecondaryText, "Short: 2 m 0 s\nExtended: 1 h 30 m");

    // Identified again before the levels are predicted: still one of each.
    EXPECT_EQ(device->Identify(), ErrorCode::Success);
    // A second Identify must replace the entries and not append to them, otherwise there would be
    // four here and two notifications below.
    EXPECT_EQ(record.SupportedSelfTestsAndTimes.size(), 2u);
    EXPECT_EQ(std::count_if(record.Notifications.begin(), record.Notifications.end(),
                            [](const auto& n) {
                                return n.Id == 14;
                            }),
              1);
}

// With blocks of 4096 bytes, reads and writes are sent as SCSI commands, unlike the 512-byte case
// in the scripted tests. A rotation rate of 1 means a medium that doesn't rotate, hence media type
// 1.
TEST_F(EmulatedScsiDeviceTest, FourKiBlocksGoThroughCommands)
{
    auto device = Identified(
        SasEntry(0,
                 { { "logicalSectorSize", 4096 },
                   { "physicalSectorSize", 4096 },
                   { "rotationRate", 1 },
                   { "scsi", QJsonObject { { "maxTransferBlocks", 2048 }, { "optimalTransferBlocks", 256 } } } }));
    const auto& record = device->GetStorageDevice();
    EXPECT_EQ(record.LogicalSectorSize, 4096u);
    EXPECT_EQ(record.Sectors, std::uint64_t(kDriveBytes / 4096));
    EXPECT_FALSE(device->Uses512ByteSectors());
    EXPECT_EQ(record.MediaType, 1);
    // The drive allows 2048 blocks but prefers 256, and the smaller, preferred length becomes the
    // limit.
    EXPECT_EQ(device->GetMaxTransferSectors(), 256u);

    AlignedBuffer out;
    ASSERT_TRUE(out.Resize(2 * 4096));
    // The bytes run 3, 10, 17 and so on. As 7 is odd, all 256 values occur before the pattern
    // repeats.
    for (std::uint32_t i = 0; i < out.Size(); ++i)
        out.Data()[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // The drive has 4096 blocks, so this starts at 4094 and the two blocks end exactly on the last
    // one, 4095.
    out.SetFirstSector(record.Sectors - 2);
    out.SetSectorCount(2);
    EXPECT_EQ(device->Write(out), ErrorCode::Success);

    AlignedBuffer in;
    ASSERT_TRUE(in.Resize(2 * 4096));
    // The buffer is filled with another value first, so a read that reported success without
    // delivering data would fail the comparison.
    std::memset(in.Data(), 0xEE, in.Size());
    in.SetFirstSector(record.Sectors - 2);
    in.SetSectorCount(2);
    EXPECT_EQ(device->Read(in), ErrorCode::Success);
    EXPECT_EQ(std::memcmp(in.Data(), out.Data(), in.Size()), 0);

    // One past the end: the drive refuses it.
    in.SetFirstSector(record.Sectors - 1);
    // Two blocks from 4095 would need block 4096, which doesn't exist.
    EXPECT_NE(device->Read(in), ErrorCode::Success);
}

// WRITE SAME covers blocks 8 to 23. The read takes one more block on either side, 7 to 24, so a
// range that is off by one shows up at its edge.
TEST_F(EmulatedScsiDeviceTest, WriteSameFillsTheRange)
{
    auto device = Identified(SasEntry(0, { { "logicalSectorSize", 4096 }, { "physicalSectorSize", 4096 } }));
    WriteSameRequest request;
    request.Pattern = std::make_shared<Buffers::RepeatingByte>(0x5A);
    request.FirstSector = 8;
    request.Count = 16;
    ASSERT_EQ(device->WriteSame(request), ErrorCode::Success);

    AlignedBuffer in;
    ASSERT_TRUE(in.Resize(18 * 4096));
    in.SetFirstSector(7);
    in.SetSectorCount(18);
    ASSERT_EQ(device->Read(in), ErrorCode::Success);
    for (std::uint32_t i = 0; i < in.Size(); ++i) {
        // Byte 0 belongs to block 7, so the pattern must start at byte 4096 and end before byte 17
        // * 4096, where block 24 begins.
        const bool inside = i >= 4096 && i < 17 * 4096;
        ASSERT_EQ(in.Data()[i] == 0x5A, inside) << "byte " << i;
    }
}

// Without the report, the set of codes is put together from a fixed table and from probes that the
// drive answers.
TEST_F(EmulatedScsiDeviceTest, OldDriveWithoutReportUsesTableAndProbes)
{
    auto device = Identified(SasEntry(0, { { "scsi", QJsonObject { { "reportOpcodes", false }, { "version", 6 } } } }));
    ASSERT_TRUE(device->GetSupportedOpCodes());
    const auto& codes = *device->GetSupportedOpCodes();
    for (std::uint8_t code :
         { 0x00, 0x12, 0xA0, 0x04, 0x08, 0x28, 0x25, 0x03, 0x1D, 0x1A, 0x15, 0x5A, 0x55, 0xA8, 0x88, 0x2A })
        EXPECT_TRUE(codes.contains(code)) << std::hex << int(code);
    // Reading and writing are settled separately: a drive that answers READ (16) is not taken to
    // support WRITE (16), so writes stay with the 10-byte form.
    EXPECT_FALSE(codes.contains(0x8A));
    EXPECT_EQ(device->GetBestReadOpCode(), 0x88);
    EXPECT_EQ(device->GetBestWriteOpCode(), 0x2A);
    // FFh is the value for no usable form, and WriteSame then answers NotSupported, as the end of
    // this test checks.
    EXPECT_EQ(device->GetBestWriteSameOpCode(), 0xFF);
    const auto& record = device->GetStorageDevice();
    EXPECT_TRUE(record.SupportsScsiFormatUnit);
    EXPECT_FALSE(record.SupportsWriteSame);
    // Not listed, so the exit-failure-mode probe answers: the drive has sanitize.
    EXPECT_TRUE(record.SupportsSanitizeDeviceOverwrite);
    WriteSameRequest request;
    request.Pattern = std::make_shared<Buffers::RepeatingByte>(0);
    request.Count = 1;
    EXPECT_EQ(device->WriteSame(request), ErrorCode::NotSupported);
}

// The SCSI settings are those of the previous test and only the connection differs. On USB the
// READ probes are left out, so A8h and 88h are missing from the set and READ (10) is chosen
// instead of READ (16).
TEST_F(EmulatedScsiDeviceTest, BridgedUsbDriveSkipsReadProbes)
{
    auto device = Identified(SasEntry(0,
                                      { { "bus", "usb" },
                                        { "removable", false },
                                        { "parentId", "USB\\VID_152D&PID_0578\\BRIDGE0" },
                                        { "scsi", QJsonObject { { "reportOpcodes", false }, { "version", 6 } } } }));
    ASSERT_EQ(device->GetStorageDevice().Transport, 6);
    // 1Ah, 15h, 5Ah and 55h are the MODE SENSE and MODE SELECT codes. They are present because
    // this drive answers MODE SENSE. The scripted USB drive below refuses it, and all four are
    // missing there.
    const Scsi::OpCodeSet expected
        = { 0x00, 0x12, 0xA0, 0x04, 0x08, 0x28, 0x25, 0x03, 0x1D, 0x2A, 0x1A, 0x15, 0x5A, 0x55 };
    EXPECT_EQ(*device->GetSupportedOpCodes(), expected);
    EXPECT_EQ(device->GetBestReadOpCode(), 0x28);
    EXPECT_EQ(device->GetBestWriteOpCode(), 0x2A);
}

TEST_F(EmulatedScsiDeviceTest, OldDriveThatAnswersNothingIsRejected)
{
    // Both MODE SENSE forms and all four READ forms fail. Without a "times" key the failure has no
    // limit, so repeating a probe doesn't help.
    QJsonArray failing;
    for (int code : { 0x1A, 0x5A, 0x08, 0x28, 0xA8, 0x88 })
        failing.append(QJsonObject { { "bus", "scsi" }, { "code", code } });
    auto device = Identified(SasEntry(0,
                                      { { "scsi", QJsonObject { { "reportOpcodes", false }, { "version", 2 } } },
                                        { "faults", QJsonObject { { "failCommands", failing } } } }),
                             ErrorCode::NotSupported);
    // On this bus a failed probe overrules the table, so even 28h is not used for reading and
    // Identify gives up. Writes are not probed, and so 2Ah remains.
    EXPECT_EQ(device->GetBestReadOpCode(), 0xFF);
    EXPECT_EQ(device->GetBestWriteOpCode(), 0x2A);
}

TEST_F(EmulatedScsiDeviceTest, InquiryIsTriedThreeTimes)
{
    // Two failures are still survived, since the third INQUIRY succeeds.
    const QJsonObject twice { { "failCommands",
                                QJsonArray { QJsonObject { { "bus", "scsi" }, { "code", 0x12 }, { "times", 2 } } } } };
    Identified(SasEntry(0, { { "faults", twice } }));
    const QJsonObject always { { "failCommands", QJsonArray { QJsonObject { { "bus", "scsi" }, { "code", 0x12 } } } } };
    auto device = Identified(SasEntry(0, { { "faults", always } }), ErrorCode::DeviceError);
    // CommandSet keeps 0, where a drive identified as SCSI has 2.
    EXPECT_EQ(device->GetStorageDevice().CommandSet, 0);
}

TEST_F(EmulatedScsiDeviceTest, MalformedVpdPagesAreRefusedAndIdentificationGoesOn)
{
    // These pages come back with a wrong page code. Page 80h is left alone, which is why the
    // serial number below is still the one from the entry. The blocks are 4096 bytes because the
    // tests with 512-byte blocks get a transfer limit of 4096 sectors, which would hide the
    // fallback.
    const QJsonObject wrong { { "wrongPageCodes", QJsonArray { 0xB0, 0x86, 0x83 } } };
    auto device = Identified(
        SasEntry(0, { { "logicalSectorSize", 4096 }, { "physicalSectorSize", 4096 }, { "faults", wrong } }));
    EXPECT_EQ(device->GetVpdBlockLimits(), ErrorCode::InvalidBuffer);
    EXPECT_EQ(device->GetVpdExtendedInquiryData(), ErrorCode::InvalidBuffer);
    EXPECT_EQ(device->GetVpdDeviceIdentification(), ErrorCode::InvalidBuffer);
    // A refused page leaves its limits at 0, which means unknown and not that nothing may be
    // transferred. The usable limits then fall back to 200 blocks for WRITE SAME and 1536 for
    // transfers, which is 6 MiB at this block size.
    EXPECT_EQ(device->GetMaximumTransferLength(), 0u);
    EXPECT_EQ(device->GetMaximumWriteSameLength(), 0u);
    EXPECT_EQ(device->GetMaxWriteSameSectors(), 200u);
    EXPECT_EQ(device->GetMaxTransferSectors(), 1536u);
    const auto& record = device->GetStorageDevice();
    EXPECT_TRUE(record.WWID.empty());
    EXPECT_EQ(record.Serial, "Z1Z0ABCD");
    EXPECT_TRUE(HasEntry(record, "Extended", "0"));
    EXPECT_EQ(FindNotification(record, Code::SelfTests)->SecondaryText, "Short: 2 m 0 s\nExtended: 0 m 0 s");
}

// Two sources lead to a zone type: the zoned setting gives 1 for a host-aware drive, while
// peripheral type 14h, the SCSI type for host-managed zoned drives, is enough by itself for 2.
TEST_F(EmulatedScsiDeviceTest, ZonedPages)
{
    auto hostAware = Identified(SasEntry(0, { { "scsi", QJsonObject { { "zoned", 1 }, { "zonedExtension", 1 } } } }));
    EXPECT_EQ(hostAware->GetStorageDevice().ZoneType, 1);
    auto hostManaged = Identified(SasEntry(0, { { "scsi", QJsonObject { { "peripheralType", 0x14 } } } }));
    EXPECT_EQ(hostManaged->GetStorageDevice().ZoneType, 2);
}

TEST_F(EmulatedScsiDeviceTest, InfoTextHasTheScsiSection)
{
    auto device = Identified(SasEntry(0, { { "capabilities", QJsonObject { { "sanitize", true } } } }));
    const std::string text = device->GetInfoText();
    EXPECT_NE(text.find("---------- SCSI ----------\n"), std::string::npos);
    // The number is taken from the device's own set, so the test holds when the emulated drive's
    // list of codes changes.
    EXPECT_NE(text.find("Supported Operation Codes: " + std::to_string(device->GetSupportedOpCodes()->size()) + "\n"),
              std::string::npos);
    // This is matched as one string, so the three actions must follow the sanitize line directly
    // and in this order.
    EXPECT_NE(
        text.find("Sanitize Device Supported: true\n\tCryptoScramble: true\n\tOverwrite: true\n\tBlockErase: true\n"),
        std::string::npos);
    EXPECT_NE(text.find("Supports Write Same: true\n"), std::string::npos);
}

// --- Scripted drives -------------------------------------------------------------------

ByteVector StandardInquiry(std::uint8_t type = 0x00, std::uint8_t version = 0x06)
{
    // Blanks fill the text fields in advance. Vendor takes bytes 8 to 15, product 16 to 31 and
    // revision 32 to 35.
    ByteVector data(36, ' ');
    data[0] = type;
    data[1] = 0;
    data[2] = version;
    data[3] = 0x12;
    // The additional length counts the bytes after this one: 36 - 5 = 31.
    data[4] = 31;
    std::memcpy(&data[8], "SCRIPTED", 8);
    std::memcpy(&data[16], "Scripted SAS    ", 16);
    std::memcpy(&data[32], "0001", 4);
    return data;
}

// The default length lets a test write { 0x28 } for an ordinary entry. A length of 0 has to be
// given explicitly and makes an entry that must not count.
struct ReportEntry {
    std::uint8_t opCode;
    std::uint16_t cdbLength = 10;
};

// Builds the answer that lists all commands: a header of 4 bytes, then 8 bytes per entry with the
// operation code at 0 and the CDB length, high byte first, at 6 and 7.
ByteVector ReportOf(const std::vector<ReportEntry>& entries)
{
    ByteVector data(4, 0);
    for (const auto& e : entries) {
        ByteVector d(8, 0);
        d[0] = e.opCode;
        d[6] = static_cast<std::uint8_t>(e.cdbLength >> 8);
        d[7] = static_cast<std::uint8_t>(e.cdbLength);
        data.insert(data.end(), d.begin(), d.end());
    }
    // The header holds the length of the entries without the header itself, so it is written last.
    // Two entries make 20 bytes and a length of 16.
    data[3] = static_cast<std::uint8_t>(data.size() - 4);
    data[2] = static_cast<std::uint8_t>((data.size() - 4) >> 8);
    return data;
}

// The declared length is separate from the body, so that a page can claim more or less than it
// carries.
ByteVector VpdPage(std::uint8_t code, ByteVector body, std::uint16_t length)
{
    ByteVector page = { 0x00, code, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length) };
    page.insert(page.end(), body.begin(), body.end());
    return page;
}

// Offsets count from the start of the page, including its header of 4 bytes, as in the SCSI
// tables. They must stay below length + 4, since the write is unchecked. The default length makes
// a page of 64 bytes.
ByteVector FixedVpdPage(std::uint8_t code, std::map<std::size_t, std::uint8_t> bytes, std::uint16_t length = 0x3C)
{
    ByteVector page = VpdPage(code, ByteVector(length, 0), length);
    for (auto [offset, value] : bytes)
        page[offset] = value;
    return page;
}

// The first field is the address of the last block and not the count, so a drive of 2048 blocks
// passes 2047. Both fields are stored high byte first.
ByteVector Capacity10(std::uint32_t lastLba, std::uint32_t blockLength)
{
    return { static_cast<std::uint8_t>(lastLba >> 24),     static_cast<std::uint8_t>(lastLba >> 16),
             static_cast<std::uint8_t>(lastLba >> 8),      static_cast<std::uint8_t>(lastLba),
             static_cast<std::uint8_t>(blockLength >> 24), static_cast<std::uint8_t>(blockLength >> 16),
             static_cast<std::uint8_t>(blockLength >> 8),  static_cast<std::uint8_t>(blockLength) };
}

// What a scripted drive answers; everything it is not told about is an invalid opcode,
// except READ, WRITE and WRITE SAME of listed forms, which succeed.
struct Script {
    ByteVector inquiry = StandardInquiry();
    // No value means that the drive refuses the report, which sends identification to the table
    // and the probes.
    std::optional<ByteVector> report = ReportOf({ { 0x28 }, { 0x2A } });
    std::map<std::uint32_t, std::uint8_t> support; // opCode << 16 | service action -> SUPPORT
    // Pages by page code. Requests for a page not in the map are refused, so by default the drive
    // has no VPD pages at all.
    std::map<std::uint8_t, ByteVector> vpd;
    ByteVector capacity10 = Capacity10(2047, 4096);
    std::optional<ByteVector> capacity16;
    // MODE SENSE (1Ah and 5Ah) is not in the set, so those probes fail on a scripted drive unless
    // a test adds them.
    std::set<std::uint8_t> accepted = { 0x08, 0x0A, 0x28, 0x2A, 0xA8, 0xAA, 0x88, 0x8A, 0x41, 0x93 };

    // The answer depends on the CDB and the script alone, not on earlier commands, so a repeated
    // command gets the same answer.
    ScriptedScsiDrive::Answer operator()(const ScriptedScsiDrive::Command& command) const
    {
        using Drive = ScriptedScsiDrive;
        const auto& cdb = command.cdb;
        switch (cdb[0]) {
        case 0x12:
            // Bit 0 of byte 1 asks for a VPD page, whose code is in byte 2. Without it the
            // standard data is wanted.
            if (!(cdb[1] & 1))
                return Drive::Good(inquiry);
            if (auto it = vpd.find(cdb[2]); it != vpd.end())
                return Drive::Good(it->second);
            return Drive::InvalidOpCode();
        case 0xA3:
            // Reporting option 0 asks for the whole list. The others ask about a single command
            // and are answered even when the list is refused.
            if (cdb[2] == 0)
                return report ? Drive::Good(*report) : Drive::InvalidOpCode();
            // Byte 3 is the operation code, and bytes 4 and 5 are the service action, high byte
            // first. SANITIZE with action 1 gives the key 480001h.
            if (auto it = support.find(std::uint32_t(cdb[3]) << 16 | std::uint32_t(cdb[4] << 8 | cdb[5]));
                it != support.end())
                return Drive::Good({ 0x00, it->second, 0x00, 0x0A });
            // A SUPPORT value of 1 means that the command is not supported, so a test lists just
            // the commands its drive has.
            return Drive::Good({ 0x00, 0x01, 0x00, 0x00 });
        case 0x25:
            return Drive::Good(capacity10);
        case 0x9E:
            // 9Eh is shared by several commands, told apart by the low five bits of byte 1. 10h is
            // READ CAPACITY (16).
            if ((cdb[1] & 0x1F) == 0x10 && capacity16)
                return Drive::Good(*capacity16);
            return Drive::InvalidOpCode();
        default:
            return accepted.contains(cdb[0]) ? Drive::Good() : Drive::InvalidOpCode();
        }
    }
};

class ScriptedScsiDeviceTest : public ::testing::Test {
protected:
    // The list of emulated drives starts empty, as the drives here come from
    // ScriptedScsiDrive::Attach.
    void SetUp() override { StorageDrives::Set(machine, QJsonArray {}); }

    // Each call attaches a new drive under the next number, so a test can change its script and
    // identify again. The block size given here belongs to the attached drive, and the script's
    // capacity answer is separate. A test for 512-byte blocks therefore has to set both.
    std::shared_ptr<ScsiDevice> Identified(const Script& script, ErrorCode expected = ErrorCode::Success,
                                           std::uint32_t blockSize = 4096, bool usb = false)
    {
        const int number = next++;
        drive = ScriptedScsiDrive::Attach(number, script, blockSize, 2048ull * blockSize, usb);
        EXPECT_TRUE(drive);
        auto device = OpenDevice(number);
        EXPECT_EQ(device->Identify(), expected);
        return device;
    }

    TestMachine machine;
    // The drive attached last. After a second call of Identified, the command log seen through it
    // is that of the new drive.
    std::shared_ptr<ScriptedScsiDrive> drive;
    // The number also shows in the serial from below the SCSI pages: SCR0 for the first drive of a
    // test, SCR1 for the second.
    int next = 0;
};

TEST_F(ScriptedScsiDeviceTest, ReportOfReadAndWrite10NeedsNoProbes)
{
    auto device = Identified(Script {});
    EXPECT_EQ(*device->GetSupportedOpCodes(), (Scsi::OpCodeSet { 0x28, 0x2A }));
    EXPECT_EQ(device->GetBestReadOpCode(), 0x28);
    EXPECT_EQ(device->GetBestWriteOpCode(), 0x2A);
    EXPECT_EQ(device->GetBestWriteSameOpCode(), 0xFF);
    // The report settles which codes exist, so no probe is needed, and 28h, although listed, isn't
    // tried out either.
    for (std::uint8_t probe : { 0x1A, 0x5A, 0x08, 0xA8, 0x88 })
        EXPECT_TRUE(drive->CommandsOf(probe).empty()) << std::hex << int(probe);
    EXPECT_TRUE(drive->CommandsOf(0x28).empty());
    EXPECT_FALSE(device->GetStorageDevice().SupportsWriteSame);
    EXPECT_FALSE(device->GetStorageDevice().SupportsScsiFormatUnit);
}

TEST_F(ScriptedScsiDeviceTest, ReportEntryWithoutCdbLengthDoesNotCount)
{
    Script script;
    // READ (10) is listed with a CDB length of 0 and is dropped, which leaves READ (16) as the one
    // usable read.
    script.report = ReportOf({ { 0x28, 0 }, { 0x88, 16 }, { 0x2A } });
    auto device = Identified(script);
    EXPECT_FALSE(device->GetSupportedOpCodes()->contains(0x28));
    EXPECT_EQ(device->GetBestReadOpCode(), 0x88);
}

TEST_F(ScriptedScsiDeviceTest, ReportLongerThanTheBufferIsReadToTheBuffer)
{
    Script script;
    ByteVector report = ReportOf({ { 0x88, 16 }, { 0x8A, 16 } });
    // The header now claims FFFFFFF0h bytes although two entries, 16 bytes, follow. The claimed
    // length must not lead past the received data, and the set must hold exactly these two codes.
    report[0] = 0xFF;
    report[1] = 0xFF;
    report[2] = 0xFF;
    report[3] = 0xF0;
    script.report = report;
    auto device = Identified(script);
    EXPECT_EQ(*device->GetSupportedOpCodes(), (Scsi::OpCodeSet { 0x88, 0x8A }));
}

TEST_F(ScriptedScsiDeviceTest, SingleCommandQuestionsUseTheRightReportingOptions)
{
    auto device = Identified(Script {});
    // Identification may have asked such questions already, so the log is emptied to leave just
    // the two below.
    drive->ClearCommands();
    device->IsOperationSupported(0x48, 3);
    device->IsOperationSupported(0x04, 0);
    const auto asked = drive->CommandsOf(0xA3);
    ASSERT_EQ(asked.size(), 2u);
    // Byte 2 holds the reporting option: 2 for a command with a service action, 1 for a plain
    // operation code. Action 3 is in bytes 4 and 5, and 20h in byte 9 is the room for the answer,
    // 32 bytes.
    EXPECT_EQ(asked[0].cdb, (ByteVector { 0xA3, 0x0C, 0x02, 0x48, 0x00, 0x03, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00 }));
    EXPECT_EQ(asked[1].cdb, (ByteVector { 0xA3, 0x0C, 0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00 }));
    EXPECT_EQ(asked[0].dataLength, 32u);
}

TEST_F(ScriptedScsiDeviceTest, SanitizeWithOnlyTheOverwriteAction)
{
    Script script;
    script.report = ReportOf({ { 0x28 }, { 0x2A }, { 0x48 } });
    // Overwrite is answered with 3, which means supported, block erase with 1, not supported, and
    // crypto scramble with 0, no data available. Both 1 and 0 must count as no.
    script.support[0x48u << 16 | 1] = 0x03;
    script.support[0x48u << 16 | 2] = 0x01;
    script.support[0x48u << 16 | 3] = 0x00;
    auto device = Identified(script);
    const auto& record = device->GetStorageDevice();
    EXPECT_TRUE(record.SupportsSanitizeDeviceOverwrite);
    EXPECT_FALSE(record.SupportsSanitizeDeviceBlockErase);
    EXPECT_FALSE(record.SupportsSanitizeDeviceCryptoScramble);
}

TEST_F(ScriptedScsiDeviceTest, UsbDriveWithoutReportGetsNoReadProbes)
{
    Script script;
    script.report.reset();
    auto device = Identified(script, ErrorCode::Success, 4096, true);
    EXPECT_EQ(*device->GetSupportedOpCodes(),
              (Scsi::OpCodeSet { 0x00, 0x12, 0xA0, 0x04, 0x08, 0x28, 0x25, 0x03, 0x1D, 0x2A }));
    // 08h and 28h are in the set by the table alone. None of the READ forms may reach a USB drive
    // as a probe.
    for (std::uint8_t read : { 0x08, 0x28, 0xA8, 0x88 })
        EXPECT_TRUE(drive->CommandsOf(read).empty()) << std::hex << int(read);
    EXPECT_EQ(drive->CommandsOf(0x1A).size(), 1u);
    EXPECT_EQ(drive->CommandsOf(0x5A).size(), 1u);
    // The probe asks with an allocation length of 0 in byte 4, so no data moves and the direction
    // is None. Only whether the drive accepts the command matters.
    EXPECT_EQ(drive->CommandsOf(0x1A)[0].cdb, (ByteVector { 0x1A, 0x00, 0x0A, 0x01, 0x00, 0x00 }));
    EXPECT_EQ(drive->CommandsOf(0x1A)[0].direction, ScriptedScsiDrive::Direction::None);
    EXPECT_EQ(device->GetBestReadOpCode(), 0x28);
    EXPECT_EQ(device->GetBestWriteOpCode(), 0x2A);
}

TEST_F(ScriptedScsiDeviceTest, ReadCapacity16AfterTheTenByteFormOverflows)
{
    Script script;
    // FFFFFFFFh is how READ CAPACITY (10) says that the last address doesn't fit in 32 bits, which
    // calls for the 16-byte form.
    script.capacity10 = Capacity10(0xFFFFFFFF, 512);
    ByteVector rc16(32, 0);
    const std::uint64_t lastLba = 0x1D1C0BEAFull;
    // The address is stored high byte first: i = 0 takes the top byte with a shift of 56 and i = 7
    // the lowest with 0.
    for (int i = 0; i < 8; ++i)
        rc16[i] = static_cast<std::uint8_t>(lastLba >> (56 - 8 * i));
    // Bytes 8 to 11 are the block length, so 02h in byte 10 gives 200h, or 512 bytes.
    rc16[10] = 0x02;
    // The low four bits of byte 13 are an exponent: 2 to the power of 3 logical blocks per
    // physical block, 8 * 512 = 4096 bytes.
    rc16[13] = 0x03;
    script.capacity16 = rc16;
    auto device = Identified(script, ErrorCode::Success, 512);
    const auto& record = device->GetStorageDevice();
    // One more than the last address, as the count includes block 0.
    EXPECT_EQ(record.Sectors, 0x1D1C0BEB0ull);
    EXPECT_EQ(record.LogicalSectorSize, 512u);
    EXPECT_EQ(record.PhysicalSectorSize, 4096u);
    EXPECT_TRUE(device->Uses512ByteSectors());
    ASSERT_EQ(drive->CommandsOf(0x9E).size(), 1u);
    EXPECT_EQ(drive->CommandsOf(0x9E)[0].cdb, (ByteVector { 0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0 }));
}

TEST_F(ScriptedScsiDeviceTest, FailedCapacityKeepsWhatTheStorageLayerGave)
{
    Script script;
    // The 10-byte form overflows and the script has no 16-byte answer. The block length of 512
    // differs on purpose from the 4096 of the attached drive: had it been taken over from the
    // half-useful answer, the checks below would show it.
    script.capacity10 = Capacity10(0xFFFFFFFF, 512);
    auto device = Identified(script);
    EXPECT_EQ(device->GetStorageDevice().Sectors, 2048u);
    EXPECT_EQ(device->GetStorageDevice().LogicalSectorSize, 4096u);
    EXPECT_FALSE(device->Uses512ByteSectors());
}

TEST_F(ScriptedScsiDeviceTest, FiveTwelveByteBlocksNeverSendReadOrWrite)
{
    Script script;
    script.capacity10 = Capacity10(2047, 512);
    auto device = Identified(script, ErrorCode::Success, 512);
    drive->ClearCommands();
    AlignedBuffer buffer;
    ASSERT_TRUE(buffer.Resize(4096));
    buffer.SetFirstSector(8);
    buffer.SetSectorCount(8);
    EXPECT_EQ(device->Write(buffer), ErrorCode::Success);
    EXPECT_EQ(device->Read(buffer), ErrorCode::Success);
    // The script accepts both READ (10) and WRITE (10), so the empty log shows that the device
    // itself chose another way for sectors of 512 bytes.
    EXPECT_TRUE(drive->Commands().empty());
    EXPECT_EQ(device->GetMaxTransferSectors(), 4096u);
}

// The expected result holds for the read and the write alike. For a refused range the CDB stays
// empty, since nothing may be sent.
struct RangeCase {
    const char* name;
    std::uint8_t read;
    std::uint8_t write;
    std::uint64_t lba;
    std::uint32_t count;
    ErrorCode expected;
    ByteVector cdb; // of the READ when one is sent
};

class BlockRangeTest : public ScriptedScsiDeviceTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(BlockRangeTest, ReadAndWriteByCommandForm)
{
    const RangeCase& c = GetParam();
    Script script;
    // Listing just this pair of codes forces the CDB form under test.
    script.report = ReportOf({ { c.read }, { c.write } });
    auto device = Identified(script);
    drive->ClearCommands();
    AlignedBuffer buffer;
    ASSERT_TRUE(buffer.Resize(c.count * 4096));
    buffer.SetFirstSector(c.lba);
    buffer.SetSectorCount(c.count);
    EXPECT_EQ(device->Read(buffer), c.expected);
    EXPECT_EQ(device->Write(buffer), c.expected);
    const auto sent = drive->Commands();
    if (c.expected != ErrorCode::Success) {
        // A range that doesn't fit must be refused before a command is built, because a shortened
        // address would hit other blocks.
        EXPECT_TRUE(sent.empty());
        return;
    }
    ASSERT_EQ(sent.size(), 2u);
    // The read was issued first, so it is entry 0 and the write is entry 1.
    EXPECT_EQ(sent[0].cdb, c.cdb);
    EXPECT_EQ(sent[0].direction, ScriptedScsiDrive::Direction::In);
    EXPECT_EQ(sent[0].dataLength, std::size_t(c.count) * 4096);
    EXPECT_EQ(sent[1].cdb[0], c.write);
    EXPECT_EQ(sent[1].direction, ScriptedScsiDrive::Direction::Out);
}

// The cases sit on the limits of each form. The 6-byte form has 21 address bits and 8 count bits,
// so 1FFFFFh with 255 blocks passes while 200000h or 256 blocks is refused. "Ten" shows that just
// the first address has to fit in 32 bits. More than FFFFh blocks is InvalidParameter in any form,
// and this is checked before the form's own limits: 10000h blocks with 08h doesn't give
// InvalidRange.
const RangeCase kRanges[] = {
    { "Six", 0x08, 0x0A, 0x1FFFFF, 255, ErrorCode::Success, { 0x08, 0x1F, 0xFF, 0xFF, 0xFF, 0x00 } },
    { "SixLbaTooHigh", 0x08, 0x0A, 0x200000, 1, ErrorCode::InvalidRange, {} },
    { "SixCountTooHigh", 0x08, 0x0A, 0, 256, ErrorCode::InvalidRange, {} },
    { "Ten", 0x28, 0x2A, 0xFFFFFFFF, 2, ErrorCode::Success, { 0x28, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 2, 0 } },
    { "TenLbaTooHigh", 0x28, 0x2A, 0x100000000ull, 1, ErrorCode::InvalidRange, {} },
    { "Twelve", 0xA8, 0xAA, 0x10, 0xFFFF, ErrorCode::Success, { 0xA8, 0, 0, 0, 0, 0x10, 0, 0, 0xFF, 0xFF, 0, 0 } },
    { "TwelveLbaTooHigh", 0xA8, 0xAA, 0x100000000ull, 1, ErrorCode::InvalidRange, {} },
    { "Sixteen",
      0x88,
      0x8A,
      0x123456789Aull,
      3,
      ErrorCode::Success,
      { 0x88, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0, 0, 0, 3, 0, 0 } },
    { "CountAboveFFFFh", 0x88, 0x8A, 0, 0x10000, ErrorCode::InvalidParameter, {} },
    { "CountAboveFFFFhShortForm", 0x08, 0x0A, 0, 0x10000, ErrorCode::InvalidParameter, {} },
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Forms, BlockRangeTest, ::testing::ValuesIn(kRanges), [](const auto& info) {
    return std::string(info.param.name);
});

TEST_F(ScriptedScsiDeviceTest, BufferThatDoesNotMatchTheCountIsRefused)
{
    Script script;
    script.report = ReportOf({ { 0x88 }, { 0x8A } });
    auto device = Identified(script);
    drive->ClearCommands();
    AlignedBuffer buffer;
    ASSERT_TRUE(buffer.Resize(4096));
    // Two sectors need 8192 bytes and the buffer has 4096. Size and count must agree, or the
    // transfer would run past the buffer.
    buffer.SetSectorCount(2);
    EXPECT_EQ(device->Read(buffer), ErrorCode::InvalidParameter);
    buffer.SetSectorCount(0);
    EXPECT_EQ(device->Write(buffer), ErrorCode::InvalidParameter);
    EXPECT_TRUE(drive->Commands().empty());
}

TEST_F(ScriptedScsiDeviceTest, WriteSameTenAndSixteen)
{
    Script script;
    script.report = ReportOf({ { 0x28 }, { 0x2A }, { 0x41 } });
    auto device = Identified(script);
    ASSERT_TRUE(device->GetStorageDevice().SupportsWriteSame);
    EXPECT_EQ(device->GetBestWriteSameOpCode(), 0x41);
    drive->ClearCommands();
    WriteSameRequest request;
    request.Pattern = std::make_shared<Buffers::RepeatingByte>(0xC3);
    // WRITE SAME (10) has 32 address bits and 16 count bits. This address is one above the first
    // limit, and 10000h below is one above the second.
    request.FirstSector = 0x100000000ull;
    request.Count = 1;
    EXPECT_EQ(device->WriteSame(request), ErrorCode::InvalidRange);
    request.FirstSector = 0x01020304;
    request.Count = 0x10000;
    EXPECT_EQ(device->WriteSame(request), ErrorCode::InvalidRange);
    // In SCSI, a block count of 0 in WRITE SAME can mean everything up to the end of the medium,
    // so it must not reach the drive.
    request.Count = 0;
    EXPECT_EQ(device->WriteSame(request), ErrorCode::InvalidParameter);
    EXPECT_TRUE(drive->Commands().empty());
    request.Count = 0xFFFF;
    EXPECT_EQ(device->WriteSame(request), ErrorCode::Success);
    ASSERT_EQ(drive->Commands().size(), 1u);
    const auto sent = drive->Commands()[0];
    EXPECT_EQ(sent.cdb, (ByteVector { 0x41, 0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0xFF, 0xFF, 0x00 }));
    EXPECT_EQ(sent.direction, ScriptedScsiDrive::Direction::Out);
    // The data sent is a single block however many blocks are written; the drive does the
    // repeating.
    EXPECT_EQ(sent.dataOut, ByteVector(4096, 0xC3));

    // With both forms listed, the 16-byte one is used, and the address refused above now fits, as
    // does a count beyond 16 bits.
    script.report = ReportOf({ { 0x28 }, { 0x2A }, { 0x41 }, { 0x93, 16 } });
    device = Identified(script);
    drive->ClearCommands();
    request.FirstSector = 0x100000000ull;
    request.Count = 0x12345;
    EXPECT_EQ(device->WriteSame(request), ErrorCode::Success);
    ASSERT_EQ(drive->Commands().size(), 1u);
    EXPECT_EQ(drive->Commands()[0].cdb,
              (ByteVector { 0x93, 0x00, 0, 0, 0, 1, 0, 0, 0, 0, 0x00, 0x01, 0x23, 0x45, 0, 0 }));
}

TEST_F(ScriptedScsiDeviceTest, TransferAndWriteSameLimits)
{
    struct LimitCase {
        std::uint32_t maxTransfer;
        std::uint32_t optimal;
        std::uint8_t read;
        std::uint32_t expected;
    };
    // In order: the preferred length wins over the maximum; with neither given, 1536 applies; the
    // maximum counts if no preference is given; a preference of 4000 doesn't raise the limit above
    // 1536; and READ (6) cuts it to 255, all its count byte is used for.
    const LimitCase cases[] = {
        { 2048, 256, 0x88, 256 }, { 0, 0, 0x88, 1536 }, { 1024, 0, 0x88, 1024 },
        { 0, 4000, 0x88, 1536 },  { 0, 0, 0x08, 255 },
    };
    for (const auto& c : cases) {
        Script script;
        script.report = ReportOf({ { c.read }, { 0x2A }, { 0x41 } });
        script.vpd[0x00] = VpdPage(0x00, { 0x00, 0xB0 }, 2);
        // Bytes 8 to 11 hold the maximum transfer length and 12 to 15 the optimal one, of which
        // the cases need just the low two bytes. The WRITE SAME length is 8 bytes from 36, so 02h
        // in byte 41 is 20000h.
        script.vpd[0xB0] = FixedVpdPage(0xB0,
                                        { { 8, std::uint8_t(c.maxTransfer >> 24) },
                                          { 9, std::uint8_t(c.maxTransfer >> 16) },
                                          { 10, std::uint8_t(c.maxTransfer >> 8) },
                                          { 11, std::uint8_t(c.maxTransfer) },
                                          { 14, std::uint8_t(c.optimal >> 8) },
                                          { 15, std::uint8_t(c.optimal) },
                                          { 41, 0x02 } });
        auto device = Identified(script);
        EXPECT_EQ(device->GetMaxTransferSectors(), c.expected)
            << c.maxTransfer << " " << c.optimal << " " << int(c.read);
        // 20000h blocks allowed, but WRITE SAME (10) carries 16 bits.
        EXPECT_EQ(device->GetMaximumWriteSameLength(), 0x20000u);
        EXPECT_EQ(device->GetMaxWriteSameSectors(), 0xFFFFu);
    }
}

TEST_F(ScriptedScsiDeviceTest, SupportedPagesAreCutAndCheckedAndGateTheReaders)
{
    Script script;
    ByteVector many;
    // This lists the 120 codes 80h to F7h, of which 96 are kept. 80h is the first of them, so the
    // serial number is still read.
    for (int i = 0; i < 120; ++i)
        many.push_back(static_cast<std::uint8_t>(0x80 + i));
    script.vpd[0x00] = VpdPage(0x00, many, 120);
    script.vpd[0x80] = VpdPage(0x80, { 'S', 'N', '1', '2', '3', '4' }, 6);
    auto device = Identified(script);
    ASSERT_TRUE(device->GetSupportedVpdPageSet());
    EXPECT_EQ(device->GetSupportedVpdPageSet()->size(), 96u);
    EXPECT_EQ(device->GetStorageDevice().Serial, "SN1234");

    // The answer to page 00h now carries page code 80h and is refused as a whole, which leaves no
    // set of pages.
    script.vpd[0x00] = VpdPage(0x80, { 0x00, 0x80 }, 2);
    device = Identified(script);
    EXPECT_FALSE(device->GetSupportedVpdPageSet());
    EXPECT_EQ(device->GetSupportedVpdPages(), ErrorCode::InvalidBuffer);
    std::string serial = "kept";
    // Page 80h could still be answered, but without the list the reader doesn't ask for it. It
    // returns NotSupported and leaves the caller's string as it was.
    EXPECT_EQ(device->GetVpdSerialNumber(serial), ErrorCode::NotSupported);
    EXPECT_EQ(serial, "kept");
    EXPECT_EQ(device->GetVpdBlockLimits(), ErrorCode::NotSupported);
    EXPECT_EQ(device->GetStorageDevice().Serial, "SCR1");
}

TEST_F(ScriptedScsiDeviceTest, MalformedPagesLeaveTheirFields)
{
    Script script;
    script.vpd[0x00] = VpdPage(0x00, { 0x00, 0x80, 0x83, 0x86, 0xB0, 0xB1, 0xB6 }, 7);
    // A serial of three characters is not taken over, and the record keeps SCR0. The six
    // characters of the previous test were accepted.
    script.vpd[0x80] = VpdPage(0x80, { 'A', 'B', 'C' }, 3);
    // The designator is of the NAA type, and its first digit, 6, stands for a format of 16 bytes
    // while 8 are present. WWID stays empty.
    script.vpd[0x83] = VpdPage(0x83, { 0x01, 0x03, 0x00, 0x08, 0x60, 1, 2, 3, 4, 5, 6, 7 }, 12);
    // The length is one short of 3Ch, so the page is refused and the 30 minutes in it are not
    // used.
    script.vpd[0x86] = FixedVpdPage(0x86, { { 11, 30 } }, 0x3B);
    // Here the length is above 3Ch and is refused too, so none of the limits is taken, not even
    // the maximum transfer length of 40h in byte 11.
    script.vpd[0xB0] = FixedVpdPage(0xB0, { { 11, 0x40 } }, 0x40);
    // A rotation rate of 0 means not reported, so the media type stays -1, unlike 0 for a rotating
    // drive and 1 for one that doesn't rotate.
    script.vpd[0xB1] = FixedVpdPage(0xB1, { { 4, 0x00 }, { 5, 0x00 } });
    script.vpd[0xB6] = FixedVpdPage(0xB6, { { 4, 0x30 } });
    auto device = Identified(script);
    const auto& record = device->GetStorageDevice();
    EXPECT_EQ(record.Serial, "SCR0");
    EXPECT_TRUE(record.WWID.empty());
    EXPECT_EQ(device->GetVpdExtendedInquiryData(), ErrorCode::InvalidBuffer);
    EXPECT_EQ(device->GetVpdBlockLimits(), ErrorCode::InvalidBuffer);
    EXPECT_EQ(device->GetMaximumTransferLength(), 0u);
    EXPECT_EQ(device->GetOptimalTransferLength(), 0u);
    EXPECT_EQ(device->GetMaximumUnmapLbaCount(), 0u);
    EXPECT_EQ(device->GetMaximumUnmapBlockDescriptorCount(), 0u);
    EXPECT_EQ(device->GetMaximumWriteSameLength(), 0u);
    EXPECT_EQ(record.MediaType, -1);
    EXPECT_EQ(record.ZoneType, 5);
    EXPECT_TRUE(HasEntry(record, "Extended", "0"));

    // Designators are read as far as the page holds them, zero padding after that.
    script.vpd[0x83] = VpdPage(0x83, { 0x01, 0x03, 0x00, 0x08, 0x50, 1, 2, 3, 4, 5, 6, 7 }, 16);
    // The page is 4 bytes of header plus the 16 declared. The designator now starts with 5, the
    // 8-byte NAA format, and its bytes are read as one number, high byte first. The zeros after it
    // must not produce another identifier.
    script.vpd[0x83].resize(20, 0);
    device = Identified(script);
    EXPECT_EQ(device->GetStorageDevice().WWID, "0x5001020304050607");
}

} // namespace
