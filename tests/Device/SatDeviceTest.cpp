/*
 * Tests how ATA commands travel to SATA drives behind a SCSI bridge and how the answers come back.
 * The road is checked in steps: BuildCdb turns an ATA command into a command block, TakeRegisters
 * turns returned sense data into result registers, and Passthrough joins the two against a drive
 * that plays back scripted answers. Emulated drives then cover identification, hidden areas, SMART
 * and sector transfers, and the last test covers the class that the device manager picks. Many
 * tests fill the result registers with marker values first, so that a register nobody wrote can be
 * recognised.
 */
#include "Device/SatDevice.h"

#include "Device/Buffers/AlignedBuffer.h"
#include "Device/DeviceManager.h"
#include "Device/ScsiDevice.h"

#include "support/LogCapture.h"
#include "support/RecordingDrive.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using Common::DataStructs::ErrorCode;
using Common::DataStructs::StorageDevice;
namespace {

using ByteVector = std::vector<std::uint8_t>;
using Registers = SatDevice::Registers;

constexpr std::uint16_t k48 = Ata::Command::Flag48Bit;
constexpr std::uint16_t kIn = Ata::Command::FlagDataIn;
constexpr std::uint16_t kOut = Ata::Command::FlagDataOut;
constexpr std::uint16_t kDma = Ata::Command::FlagDma;
// The native size of the emulated drives unless an entry says otherwise. Its last address, 16383
// or 3FFFh, fits in 24 bits, so a bridge with fixed sense can return it without losing upper LBA
// bytes.
constexpr std::uint64_t kSatSectors = 16384;

// Attaches no buffer and sets neither handle nor timeout. The direction flags alone are enough for
// BuildCdb, so the block tests can describe a transfer without having data for it.
Ata::Command Make(std::uint8_t code, std::uint16_t flags = 0, std::uint16_t feature = 0, std::uint16_t count = 0,
                  std::uint64_t lba = 0, std::uint8_t device = 0)
{
    Ata::Command command;
    command.command = code;
    command.flags = flags;
    command.feature = feature;
    command.count = count;
    command.lba = lba;
    command.device = device;
    return command;
}

// Returned registers a command starts with, so that "untouched" can be told from zero. The
// status is a settled one, as a judge of registers left as they were would read it.
void Prefill(Ata::Command& command)
{
    command.resultError = 0xEE;
    command.resultStatus = 0x40;
    command.resultDevice = 0xEE;
    command.resultCount = 0xEEEE;
    command.resultLba = 0xEEEEEEEEEEEEull;
}

// The tables below fill this by position, so the order error, status, device, count, LBA has to
// stay as it is.
struct Returned {
    std::uint8_t error = 0;
    std::uint8_t status = 0;
    std::uint8_t device = 0;
    std::uint16_t count = 0;
    std::uint64_t lba = 0;
};
// Has to match Prefill value for value. When only one of them changes, the cases that expect
// untouched registers fail.
const Returned kUntouched { 0xEE, 0x40, 0xEE, 0xEEEE, 0xEEEEEEEEEEEEull };

void ExpectRegisters(const Ata::Command& command, const Returned& expected, const char* name)
{
    EXPECT_EQ(command.resultError, expected.error) << name;
    EXPECT_EQ(command.resultStatus, expected.status) << name;
    EXPECT_EQ(command.resultDevice, expected.device) << name;
    EXPECT_EQ(command.resultCount, expected.count) << name;
    EXPECT_EQ(command.resultLba, expected.lba) << name;
}

// ATA Status Return descriptor: every byte the layout has, written out as a drive sends it.
ByteVector StatusReturn(bool extend, const Returned& r)
{
    // The LBA bytes are not in plain order: each upper byte stands before its lower partner, so
    // 123456789ABCh goes out as 56 BC 34 9A 12 78. The second byte, 12, counts what follows it,
    // making 14 bytes in all. Upper count and LBA bytes are written even when extend is false, so
    // that a test can see whether they are dropped.
    return { 0x09,
             0x0C,
             static_cast<std::uint8_t>(extend ? 1 : 0),
             r.error,
             static_cast<std::uint8_t>(r.count >> 8),
             static_cast<std::uint8_t>(r.count),
             static_cast<std::uint8_t>(r.lba >> 24),
             static_cast<std::uint8_t>(r.lba),
             static_cast<std::uint8_t>(r.lba >> 32),
             static_cast<std::uint8_t>(r.lba >> 8),
             static_cast<std::uint8_t>(r.lba >> 40),
             static_cast<std::uint8_t>(r.lba >> 16),
             r.device,
             r.status };
}

// Descriptor-format sense, by default the ATA information-available answer.
ByteVector DescriptorSense(const ByteVector& descriptors, std::uint8_t key = 0x01, std::uint8_t asc = 0x00,
                           std::uint8_t ascq = 0x1D)
{
    ByteVector sense { 0x72, key, asc, ascq, 0, 0, 0, static_cast<std::uint8_t>(descriptors.size()) };
    sense.reserve(sense.size() + descriptors.size());
    sense.insert(sense.end(), descriptors.begin(), descriptors.end());
    return sense;
}

// Fixed-format sense of the ATA information-available answer with the register bytes.
ByteVector FixedSense(std::uint8_t code, std::uint8_t byte8, std::uint8_t error, std::uint8_t status,
                      std::uint8_t device, std::uint8_t count, std::initializer_list<std::uint8_t> lba)
{
    // Fixed sense has room for one count byte and three LBA bytes, lowest first from byte 9, so 01
    // 02 03 stands for 030201h. Byte 8 tells what did not fit: 80h marks a 48-bit command, 40h a
    // non-zero upper count and 20h a non-zero upper LBA, with a log index in the low four bits.
    ByteVector sense(18, 0);
    sense[0] = code;
    sense[2] = 0x01;
    sense[3] = error;
    sense[4] = status;
    sense[5] = device;
    sense[6] = count;
    sense[7] = 10;
    sense[8] = byte8;
    std::size_t i = 9;
    // Pass no more than three bytes: a fourth would land in byte 12, the additional sense code,
    // which has to stay zero beside the 1Dh set below.
    for (std::uint8_t b : lba)
        sense[i++] = b;
    sense[13] = 0x1D;
    return sense;
}

} // namespace

// ---- the command descriptor block ----------------------------------------------------------

TEST(SatDeviceCdbTest, BlockCarriesTheTaskFile)
{
    struct Case {
        const char* name;
        Ata::Command command;
        // Feature is in bytes 3 and 4, count in 5 and 6, LBA in 7 to 12, then device and command.
        // As in the status return, LBA bytes come in pairs, upper before lower: 0A0B0C0D0E0Fh is
        // sent as 0C 0F 0B 0E 0A 0D.
        SatDevice::Cdb expected;
    };
    // Byte 1 holds the protocol shifted left by one, with EXTEND in bit 0: 15h is protocol 10, DMA
    // in, plus EXTEND, and 14h is the same without it. A command without the 48-bit flag still
    // gets EXTEND once its LBA needs more than 24 bits, so FFFFFFh stays short and 1000000h does
    // not. With both direction flags set, data in is chosen: 09h is protocol 4, PIO in, plus
    // EXTEND.
    const Case cases[] = {
        { "READ DMA EXT of 8 sectors at 123456789Ah",
          Make(0x25, k48 | kDma | kIn, 0, 8, 0x123456789Aull, 0x40),
          { 0x85, 0x15, 0x0E, 0x00, 0x00, 0x00, 0x08, 0x34, 0x9A, 0x12, 0x78, 0x00, 0x56, 0x40, 0x25, 0x00 } },
        { "no 48-bit flag, LBA 1000000h: EXTEND and full LBA",
          Make(0xC8, kDma | kIn, 0, 1, 0x1000000, 0xE0),
          { 0x85, 0x15, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0xC8, 0x00 } },
        { "no 48-bit flag, LBA FFFFFFh: 28-bit, device unchanged",
          Make(0xC8, kDma | kIn, 0, 1, 0xFFFFFF, 0xE0),
          { 0x85, 0x14, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xE0, 0xC8, 0x00 } },
        { "SANITIZE STATUS EXT",
          Make(0xB4, k48, 0x0000, 0, 0, 0x40),
          { 0x85, 0x07, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0xB4, 0x00 } },
        { "EXECUTE DEVICE DIAGNOSTIC",
          Make(0x90),
          { 0x85, 0x06, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x90, 0x00 } },
        { "READ NATIVE MAX ADDRESS EXT: no BYT_BLOK, CK_COND",
          Make(0x27, k48, 0, 0, 0, 0x40),
          { 0x85, 0x07, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x27, 0x00 } },
        { "READ NATIVE MAX ADDRESS",
          Make(0xF8, 0, 0, 0, 0, 0x40),
          { 0x85, 0x06, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0xF8, 0x00 } },
        { "GET NATIVE MAX ADDRESS EXT",
          Make(0x78, k48, 0x0000),
          { 0x85, 0x07, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x78, 0x00 } },
        { "SET ACCESSIBLE MAX ADDRESS EXT reads nothing back",
          Make(0x78, k48, 0x0001, 0, 0x3FFF, 0x40),
          { 0x85, 0x07, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x3F, 0x00, 0x00, 0x40, 0x78, 0x00 } },
        { "SMART RETURN STATUS",
          Make(0xB0, 0, 0xDA, 0, 0xC24F00),
          { 0x85, 0x06, 0x24, 0x00, 0xDA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4F, 0x00, 0xC2, 0x00, 0xB0, 0x00 } },
        { "SMART EXECUTE OFF-LINE IMMEDIATE",
          Make(0xB0, 0, 0xD4, 0, 0xC24F01),
          { 0x85, 0x06, 0x24, 0x00, 0xD4, 0x00, 0x00, 0x00, 0x01, 0x00, 0x4F, 0x00, 0xC2, 0x00, 0xB0, 0x00 } },
        { "SMART READ DATA",
          Make(0xB0, kIn, 0xD0, 1, 0xC24F00),
          { 0x85, 0x08, 0x0E, 0x00, 0xD0, 0x00, 0x01, 0x00, 0x00, 0x00, 0x4F, 0x00, 0xC2, 0x00, 0xB0, 0x00 } },
        { "REQUEST SENSE DATA EXT",
          Make(0x0B, k48),
          { 0x85, 0x07, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x00 } },
        { "IDENTIFY DEVICE",
          Make(0xEC, kIn, 0, 1),
          { 0x85, 0x08, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEC, 0x00 } },
        { "WRITE SECTORS EXT, PIO out",
          Make(0x34, k48 | kOut, 0, 0x0102, 0x0A0B0C0D0E0Full, 0x40),
          { 0x85, 0x0B, 0x06, 0x00, 0x00, 0x01, 0x02, 0x0C, 0x0F, 0x0B, 0x0E, 0x0A, 0x0D, 0x40, 0x34, 0x00 } },
        { "WRITE DMA EXT",
          Make(0x35, k48 | kDma | kOut, 0, 8, 0x10, 0x40),
          { 0x85, 0x17, 0x06, 0x00, 0x00, 0x00, 0x08, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x40, 0x35, 0x00 } },
        { "DATA SET MANAGEMENT: 16-bit feature",
          Make(0x06, k48 | kDma | kOut, 0x0201, 1, 0, 0x40),
          { 0x85, 0x17, 0x06, 0x02, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x06, 0x00 } },
        { "both directions: data in wins",
          Make(0x2F, k48 | kIn | kOut, 0, 1, 0x30, 0x40),
          { 0x85, 0x09, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x00, 0x30, 0x00, 0x00, 0x00, 0x00, 0x40, 0x2F, 0x00 } },
        { "any command that asks for its registers",
          Make(0xE5, Ata::Command::FlagReturnRegisters),
          { 0x85, 0x06, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE5, 0x00 } },
        { "CHECK POWER MODE without asking",
          Make(0xE5),
          { 0x85, 0x06, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE5, 0x00 } },
    };
    // Byte 2 carries CK_COND, 20h, for commands whose registers are wanted. Code 78h shows the
    // difference: with feature 0 it asks for an address and gets 24h, with feature 1 it sets one
    // and gets 04h. Code E5h gets the bit only when the caller sets FlagReturnRegisters. Without
    // the bit a bridge need not return registers for a command that succeeded.
    for (const Case& c : cases)
        EXPECT_EQ(SatDevice::BuildCdb(c.command), c.expected) << c.name;
}

// ---- returned registers out of sense data --------------------------------------------------

TEST(SatDeviceSenseTest, RegistersComeOutOfDescriptorAndFixedSense)
{
    // No two bytes are alike, so a swapped pair shows up. Without EXTEND only the lower half may
    // survive: count BEEFh becomes 00EFh and the LBA becomes 789ABCh.
    const Returned full { 0x04, 0x51, 0x4A, 0xBEEF, 0x123456789ABCull };
    struct Case {
        const char* name;
        ByteVector sense;
        bool extended;
        Registers expected;
        Returned registers;
        std::uint8_t logIndex;
    };
    // Consistent in itself, with 2 + 10 = 12 bytes, but the device and status bytes are gone.
    // TakeRegisters has to leave the command alone rather than fill in the part that is there.
    ByteVector shortDescriptor = StatusReturn(true, full);
    shortDescriptor[1] = 0x0A;
    shortDescriptor.resize(12);
    // In the fixed rows, C0h marks a non-zero upper count without a log index: the lower bytes are
    // taken and the result is Incomplete. A2h marks a non-zero upper LBA with log index 2, so no
    // register is taken and the index is handed back. 62h has upper flags too, but on a 28-bit
    // command, where the lower bytes count as the whole answer.
    const Case cases[] = {
        { "descriptor with EXTEND fills all bits", DescriptorSense(StatusReturn(true, full)), true, Registers::Complete,
          full, 0 },
        { "descriptor without EXTEND keeps the lower bytes",
          DescriptorSense(StatusReturn(false, full)),
          false,
          Registers::Complete,
          { 0x04, 0x51, 0x4A, 0x00EF, 0x789ABC },
          0 },
        { "descriptor after another one", DescriptorSense([&] {
              // Another descriptor of 2 + 10 bytes comes first, so the status return is found only
              // by stepping over a descriptor by its own length.
              ByteVector list { 0x00, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
              const ByteVector status = StatusReturn(true, full);
              list.insert(list.end(), status.begin(), status.end());
              return list;
          }()),
          true, Registers::Complete, full, 0 },
        { "descriptor shorter than its layout", DescriptorSense(shortDescriptor), true, Registers::None, kUntouched,
          0 },
        { "descriptor format without the descriptor", DescriptorSense({}), true, Registers::None, kUntouched, 0 },
        { "fixed: LBA from bytes 9 to 11",
          FixedSense(0x70, 0x00, 0x00, 0x50, 0x40, 0x00, { 0x01, 0x02, 0x03 }),
          false,
          Registers::Complete,
          { 0x00, 0x50, 0x40, 0x0000, 0x030201 },
          0 },
        { "fixed, count upper non-zero, 48-bit, no log",
          FixedSense(0x70, 0xC0, 0x00, 0x50, 0x40, 0x07, { 0x11, 0x22, 0x33 }),
          true,
          Registers::Incomplete,
          { 0x00, 0x50, 0x40, 0x0007, 0x332211 },
          0 },
        { "fixed, LBA upper non-zero, 48-bit, log index 2",
          FixedSense(0x70, 0xA2, 0x00, 0x50, 0x40, 0x07, { 0x11, 0x22, 0x33 }), true, Registers::InLogPage, kUntouched,
          2 },
        { "fixed, upper flags on a 28-bit command",
          FixedSense(0x70, 0x62, 0x00, 0x50, 0x4E, 0x07, { 0x11, 0x22, 0x33 }),
          false,
          Registers::Complete,
          { 0x00, 0x50, 0x4E, 0x0007, 0x332211 },
          0 },
        { "fixed with VALID (F0h) is not taken", FixedSense(0xF0, 0x00, 0x00, 0x50, 0x40, 0x00, { 0x01, 0x02, 0x03 }),
          false, Registers::None, kUntouched, 0 },
        { "deferred fixed (71h) is not taken", FixedSense(0x71, 0x00, 0x00, 0x50, 0x40, 0x00, { 0x01, 0x02, 0x03 }),
          false, Registers::None, kUntouched, 0 },
        { "no sense at all", ByteVector {}, false, Registers::None, kUntouched, 0 },
    };
    for (const Case& c : cases) {
        Ata::Command command = Make(0x27, c.extended ? k48 : 0);
        Prefill(command);
        // No row expects FFh, so the rows with index 0 also show that TakeRegisters writes the
        // index when it takes nothing.
        std::uint8_t logIndex = 0xFF;
        EXPECT_EQ(SatDevice::TakeRegisters(c.sense.data(), c.sense.size(), command, logIndex), c.expected) << c.name;
        EXPECT_EQ(logIndex, c.logIndex) << c.name;
        ExpectRegisters(command, c.registers, c.name);
    }
}

TEST(SatDeviceSenseTest, ReadsNoFurtherThanTheGivenLength)
{
    // The descriptor list claims more than the 20 bytes that came back.
    ByteVector sense = DescriptorSense(StatusReturn(true, { 1, 0x50, 0x40, 1, 1 }));
    Ata::Command command = Make(0x27, k48);
    Prefill(command);
    std::uint8_t logIndex = 0;
    // The vector really holds 22 bytes, so a read past the limit would meet valid device and
    // status bytes and report Complete. The 20 given ones end just before those two.
    EXPECT_EQ(SatDevice::TakeRegisters(sense.data(), 20, command, logIndex), Registers::None);
    ExpectRegisters(command, kUntouched, "cut short");
}

// ---- the whole road, to a drive that answers from a script ---------------------------------

namespace {

// Gives a test two drives that record what reaches them: number 0 for the extended storage request
// block and number 1 for the plain pass-through. No emulated drive is set up beside them.
class RecordedSatDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StorageDrives::Set(machine, QJsonArray {});
        drive = RecordingDrive::Attach(0, false, true);
        plain = RecordingDrive::Attach(1, false, false);
        ASSERT_TRUE(drive && plain);
    }

    static std::shared_ptr<SatDevice> Device(int number, bool extendedSrb)
    {
        StorageDevice record;
        record.DevicePath = "\\\\.\\PhysicalDrive" + std::to_string(number);
        record.DeviceName = "PhysicalDrive" + std::to_string(number);
        record.UsesExtendedSrb = extendedSrb;
        auto device = std::make_shared<SatDevice>(record, false, false);
        // ASSERT cannot be used in a function that returns a value, hence EXPECT. Identify is not
        // called, so a scripted answer is not spent on identification.
        EXPECT_EQ(device->Open(), ErrorCode::Success);
        return device;
    }

    TestMachine machine;
    std::shared_ptr<RecordingDrive> drive;
    std::shared_ptr<RecordingDrive> plain;
};

} // namespace

TEST_F(RecordedSatDeviceTest, CommandReachesTheBridgeAsOneBlock)
{
    struct Case {
        const char* name;
        int number;
        bool extendedSrb;
    };
    const Case cases[] = { { "storage request block", 0, true }, { "plain SCSI pass-through", 1, false } };
    for (const Case& c : cases) {
        auto device = Device(c.number, c.extendedSrb);
        std::vector<std::uint8_t> buffer(8 * 512, 0);
        // Count and data direction are left out here, as SetDataIn below has to supply them: 4096
        // bytes in sectors of 512 give the 8 in byte 6, and the direction makes byte 1 15h and
        // byte 2 0Eh.
        Ata::Command command = Make(0x25, k48 | kDma, 0, 0, 0x123456789Aull, 0x40);
        command.handle = device->GetHandle();
        // Milliseconds here, whole seconds in the SCSI request: 7000 arrives as 7.
        command.timeout = 7000;
        command.SetDataIn(buffer.data(), static_cast<std::uint32_t>(buffer.size()), 512);
        Prefill(command);
        EXPECT_EQ(device->Passthrough(command), ErrorCode::Success) << c.name;
        const RecordingDrive::Scsi sent = (c.number == 0 ? drive : plain)->LastScsi();
        EXPECT_EQ(sent.cdb,
                  (ByteVector { 0x85, 0x15, 0x0E, 0x00, 0x00, 0x00, 0x08, 0x34, 0x9A, 0x12, 0x78, 0x00, 0x56, 0x40,
                                0x25, 0x00 }))
            << c.name;
        EXPECT_EQ(sent.direction, RecordingDrive::Direction::In) << c.name;
        EXPECT_EQ(sent.dataLength, buffer.size()) << c.name;
        EXPECT_EQ(sent.timeoutSeconds, 7u) << c.name;
        // A read does not ask for its registers, so the marker values must still be there after
        // success.
        ExpectRegisters(command, kUntouched, c.name);
    }
}

TEST_F(RecordedSatDeviceTest, AnswersBecomeResultsAndRegisters)
{
    const Returned sanitized { 0x00, 0x50, 0x40, 0x4000, 0xFFFFFFFFFFFFull };
    struct Case {
        const char* name;
        Ata::Command command;
        RecordingDrive::ScsiAnswer answer;
        // Success alone does not say that registers came back: a bridge that ignores CK_COND, or
        // sense that is not taken, also ends in Success with the markers untouched.
        ErrorCode expected;
        Returned registers;
        const char* warning;
    };
    // Status 02h, a check condition, is the normal way for registers to come back, so with the
    // information-available sense it can end in Success. A drive error then has to be read from
    // the registers: status 51h has the error bit set and error 04h means aborted, which gives
    // CommandAborted. Sense key 5 with code 20h is the bridge's own refusal and gives
    // NotSupported.
    const Case cases[] = {
        { "SANITIZE STATUS EXT, descriptor with EXTEND",
          Make(0xB4, k48),
          { 0x02, DescriptorSense(StatusReturn(true, sanitized)), {} },
          ErrorCode::Success,
          sanitized,
          nullptr },
        { "SMART RETURN STATUS, threshold exceeded",
          Make(0xB0, 0, 0xDA, 0, 0xC24F00),
          { 0x02, DescriptorSense(StatusReturn(false, { 0x00, 0x50, 0x00, 0x0000, 0x2CF400 })), {} },
          ErrorCode::Success,
          { 0x00, 0x50, 0x00, 0x0000, 0x2CF400 },
          nullptr },
        { "READ NATIVE MAX ADDRESS, fixed sense",
          Make(0xF8, 0, 0, 0, 0, 0x40),
          { 0x02, FixedSense(0x70, 0x00, 0x00, 0x50, 0x43, 0x00, { 0x01, 0x02, 0x03 }), {} },
          ErrorCode::Success,
          { 0x00, 0x50, 0x43, 0x0000, 0x030201 },
          nullptr },
        { "GET NATIVE MAX ADDRESS EXT, fixed sense missing upper bytes",
          Make(0x78, k48),
          { 0x02, FixedSense(0x70, 0xA0, 0x00, 0x50, 0x40, 0x00, { 0xFF, 0xFF, 0xFF }), {} },
          ErrorCode::Success,
          { 0x00, 0x50, 0x40, 0x0000, 0xFFFFFF },
          "Returned sense data is incomplete; upper bits of Count/Lba are missing" },
        { "GET NATIVE MAX ADDRESS EXT, registers in a log page",
          Make(0x78, k48),
          { 0x02, FixedSense(0x70, 0xA2, 0x00, 0x50, 0x40, 0x00, { 0xFF, 0xFF, 0xFF }), {} },
          ErrorCode::Success,
          kUntouched,
          "TODO: Sense data needs to be pulled from log page 1" },
        { "fixed sense with VALID",
          Make(0x27, k48),
          { 0x02, FixedSense(0xF0, 0x00, 0x00, 0x50, 0x40, 0x00, { 0x01, 0x02, 0x03 }), {} },
          ErrorCode::Success,
          kUntouched,
          nullptr },
        { "the drive aborted, registers say so",
          Make(0xB4, k48),
          { 0x02, DescriptorSense(StatusReturn(true, { 0x04, 0x51, 0x40, 0x0000, 0x000000 })), {} },
          ErrorCode::CommandAborted,
          { 0x04, 0x51, 0x40, 0x0000, 0x000000 },
          nullptr },
        { "bridge refuses the block",
          Make(0x27, k48),
          { 0x02, DescriptorSense({}, 0x05, 0x20, 0x00), {} },
          ErrorCode::NotSupported,
          kUntouched,
          nullptr },
        { "other sense after CK_COND",
          Make(0x27, k48),
          { 0x02, DescriptorSense(StatusReturn(true, { 0x00, 0x50, 0x40, 0, 0x3FFF }), 0x00, 0x00, 0x00), {} },
          ErrorCode::Success,
          kUntouched,
          nullptr },
        { "bridge ignores CK_COND", Make(0x27, k48), { 0x00, {}, {} }, ErrorCode::Success, kUntouched, nullptr },
        { "a command that did not ask keeps its registers",
          Make(0x06, k48 | kDma),
          { 0x02, DescriptorSense(StatusReturn(true, { 0x00, 0x50, 0x40, 0, 0x3FFF })), {} },
          ErrorCode::Success,
          kUntouched,
          nullptr },
    };
    auto device = Device(0, true);
    for (const Case& c : cases) {
        drive->SetScsiAnswer(c.answer);
        LogCapture log;
        Ata::Command command = c.command;
        command.handle = device->GetHandle();
        command.timeout = 5000;
        Prefill(command);
        EXPECT_EQ(device->Passthrough(command), c.expected) << c.name;
        ExpectRegisters(command, c.registers, c.name);
        if (c.warning) {
            EXPECT_TRUE(log.Contains(QString::fromLatin1(c.warning))) << c.name;
        } else {
            // The first letter is left out so that the text is found with a capital or a small
            // one.
            EXPECT_FALSE(log.Contains(QStringLiteral("ense data"))) << c.name;
        }
    }
}

TEST_F(RecordedSatDeviceTest, RequestSenseDataIsNotJudgedAgain)
{
    // Its own status still tells of sense data; judging it would ask once more, forever.
    auto device = Device(0, true);
    // Status 53h has both the error bit and the sense-data bit set, yet the command must end in
    // Success, since what it fetched is the answer. That answer is in the LBA: 0B2100h is key Bh
    // with code 21h and qualifier 00h.
    drive->SetScsiAnswer({ 0x02, DescriptorSense(StatusReturn(true, { 0x00, 0x53, 0x40, 0, 0x0B2100 })), {} });
    Ata::Command command = Make(0x0B, k48);
    command.handle = device->GetHandle();
    // Compared as a difference, so that commands sent while the device was opened do not matter.
    // Exactly one more means that no second request went out.
    const int before = drive->Commands();
    EXPECT_EQ(device->Passthrough(command), ErrorCode::Success);
    EXPECT_EQ(drive->Commands(), before + 1);
    EXPECT_EQ(command.resultLba, 0x0B2100u);
    EXPECT_EQ(device->RequestSenseData(), ErrorCode::CommandAborted) << "sense key Bh";
}

// ---- emulated SATA drives behind a translating bridge --------------------------------------

namespace {

QJsonObject SatEntry(const QString& senseFormat, const QJsonObject& capabilities = {}, const QJsonObject& extra = {})
{
    QJsonObject entry {
        { "number", 0 },
        { "personality", "sat" },
        { "bus", "sas" },
        { "model", "Quill SAT 1000" },
        { "serial", "QS0001" },
        { "firmware", "3.01" },
        { "sectors", static_cast<qint64>(kSatSectors) },
        { "capabilities", capabilities },
        { "sat", QJsonObject { { "senseFormat", senseFormat } } },
    };
    // An extra key replaces the base value whole, nested objects included. Passing a sat object
    // therefore also drops senseFormat, which has to be given again where the format matters.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        entry.insert(it.key(), it.value());
    return entry;
}

class EmulatedSatDeviceTest : public ::testing::Test {
protected:
    // Puts a new drive table in place, then opens and identifies drive 0, so a test can call it in
    // a loop with another entry each time. The table has to be there before Open, and the model
    // and sizes are to be read from GetStorageDevice only after Identify.
    std::shared_ptr<SatDevice> Identified(const QJsonObject& entry)
    {
        StorageDrives::Set(machine, QJsonArray { entry }, 1000.0);
        StorageDevice record;
        record.DevicePath = "\\\\.\\PhysicalDrive0";
        record.DeviceName = "PhysicalDrive0";
        auto device = std::make_shared<SatDevice>(record, false, false);
        EXPECT_EQ(device->Open(), ErrorCode::Success);
        EXPECT_EQ(device->Identify(), ErrorCode::Success);
        return device;
    }

    TestMachine machine;
};

// Tests loop over both, because descriptor sense can return all 48 LBA bits and fixed sense only
// the lower 24, and the results must still come out alike.
const char* const kFormats[] = { "descriptor", "fixed" };

} // namespace

TEST_F(EmulatedSatDeviceTest, IdentifiesThroughTheBridge)
{
    for (const char* format : kFormats) {
        auto device = Identified(SatEntry(QString::fromLatin1(format)));
        const StorageDevice& d = device->GetStorageDevice();
        EXPECT_EQ(d.Model, "Quill SAT 1000") << format;
        EXPECT_EQ(d.Serial, "QS0001") << format;
        EXPECT_EQ(d.Sectors, kSatSectors) << format;
        EXPECT_EQ(d.LogicalSectorSize, 512u) << format;
        EXPECT_FALSE(d.HpaCurrently) << format;
    }
}

TEST_F(EmulatedSatDeviceTest, HiddenAreasSeenBehindTheBridge)
{
    struct Case {
        const char* name;
        QJsonObject capabilities;
        bool ckCond;
        bool hpa;
        // The native total, not the hidden part: with 12288 of 16384 sectors accessible, 4096 are
        // hidden and 16384 is expected here. It is zero where no such area is found.
        std::uint64_t sectorsHpa;
        bool amax;
        std::uint64_t sectorsAmax;
    };
    const Case cases[] = {
        { "HPA", {}, true, true, kSatSectors, false, 0 },
        { "AMAX", QJsonObject { { "hpa", false }, { "amax", true } }, true, false, 0, true, kSatSectors },
        // Without its registers the road learns nothing: such a bridge hides the area.
        { "HPA, bridge ignoring CK_COND", {}, false, false, 0, false, 0 },
    };
    for (const char* format : kFormats) {
        for (const Case& c : cases) {
            QJsonObject entry
                = SatEntry(QString::fromLatin1(format), c.capabilities, { { "accessibleSectors", 12288 } });
            // Replaces the sat object made by SatEntry, so senseFormat is repeated beside ckCond.
            entry.insert("sat", QJsonObject { { "senseFormat", format }, { "ckCond", c.ckCond } });
            auto device = Identified(entry);
            const StorageDevice& d = device->GetStorageDevice();
            EXPECT_EQ(d.Sectors, 12288u) << format << c.name;
            EXPECT_EQ(d.HpaCurrently, c.hpa) << format << c.name;
            EXPECT_EQ(d.SectorsHPA, c.sectorsHpa) << format << c.name;
            EXPECT_EQ(d.AmaxCurrently, c.amax) << format << c.name;
            EXPECT_EQ(d.SectorsAMAX, c.sectorsAmax) << format << c.name;
        }
    }
}

TEST_F(EmulatedSatDeviceTest, SmartSignaturesReachTheCallerBehindTheBridge)
{
    struct Case {
        const char* name;
        bool failing;
        std::uint64_t lba; // LBA 23:8 = 2CF4h when a threshold is exceeded
        const char* health;
        ErrorCode selfTestStart; // as on an ATA port: the signature refuses the start
    };
    const Case cases[] = { { "healthy", false, 0xC24F00, "PASSED", ErrorCode::Success },
                           { "threshold exceeded", true, 0x2CF400, "FAILED!", ErrorCode::DeviceError } };
    for (const char* format : kFormats) {
        for (const Case& c : cases) {
            auto device = Identified(
                SatEntry(QString::fromLatin1(format), {}, { { "smart", QJsonObject { { "failing", c.failing } } } }));
            Ata::Command command = Make(0xB0, 0, 0xDA, 0, 0xC24F00);
            command.handle = device->GetHandle();
            command.timeout = 5000;
            EXPECT_EQ(device->Passthrough(command), ErrorCode::Success) << format << c.name;
            // The signature is in LBA 23:8, so the mask leaves out the low byte. A crossed
            // threshold turns C24Fh into 2CF4h while the result code and the error bit stay those
            // of a success, so a caller has to compare the LBA to notice it.
            EXPECT_EQ(command.resultLba & 0xFFFF00, c.lba) << format << c.name;
            EXPECT_EQ(command.resultStatus & 0x01, 0) << format << c.name;

            Common::DataStructs::Smart smart;
            EXPECT_EQ(device->GatherSmartData(smart), ErrorCode::Success) << format << c.name;
            EXPECT_EQ(smart.OverallHealth, c.health) << format << c.name;
            EXPECT_EQ(device->StartSelfTest(Common::DataStructs::SelfTestType::Short, false), c.selfTestStart)
                << format << c.name;
        }
    }
}

TEST_F(EmulatedSatDeviceTest, FourKnSectorsMoveThroughTheBridge)
{
    for (const char* format : kFormats) {
        auto device = Identified(
            SatEntry(QString::fromLatin1(format), {}, { { "logicalSectorSize", 4096 }, { "sectors", 2048 } }));
        // The sector numbers below count units of this size, so a wrong one would make the rest
        // meaningless: 32768 bytes are 8 sectors of 4096 but would be 64 of 512.
        ASSERT_EQ(device->GetLogicalSectorSize(), 4096u) << format;
        AlignedBuffer buffer;
        ASSERT_TRUE(buffer.Resize(32768));
        for (std::uint32_t i = 0; i < buffer.Size(); ++i)
            buffer.Data()[i] = static_cast<std::uint8_t>(0x3C + i * 7);
        buffer.SetFirstSector(100);
        ASSERT_EQ(device->Write(buffer), ErrorCode::Success) << format;
        AlignedBuffer back;
        ASSERT_TRUE(back.Resize(32768));
        // The start belongs to the buffer, not to the device, so the second buffer has to be aimed
        // at sector 100 as well.
        back.SetFirstSector(100);
        ASSERT_EQ(device->Read(back), ErrorCode::Success) << format;
        EXPECT_EQ(std::memcmp(back.Data(), buffer.Data(), buffer.Size()), 0) << format;
    }
}

TEST_F(EmulatedSatDeviceTest, NonTranslatingBridgeFailsIdentification)
{
    StorageDrives::Set(
        machine, QJsonArray { SatEntry("descriptor", {}, { { "sat", QJsonObject { { "translating", false } } } }) });
    StorageDevice record;
    record.DevicePath = "\\\\.\\PhysicalDrive0";
    auto device = std::make_shared<SatDevice>(record, false, false);
    ASSERT_EQ(device->Open(), ErrorCode::Success);
    // Opening succeeds because the drive itself is there; the missing ATA translation shows up
    // only when Identify talks to it. Which error comes back is left open, as long as it is not
    // Success.
    EXPECT_NE(device->Identify(), ErrorCode::Success);
}

// ---- the class the device manager gives a drive --------------------------------------------

TEST(SatDeviceClassTest, AtaBehindScsiBecomesSatDevice)
{
    enum class Class { Sat, Scsi, Ata };
    struct Case {
        const char* name;
        QJsonObject entry;
        Class expected;
        const char* log;
    };
    const QJsonObject nonTranslating { { "translating", false } };
    // The first four rows differ in bus, sense format or translation. Bus and format do not change
    // the class, but losing the translation turns the same drive into a ScsiDevice. A SATA drive
    // on an ATA port needs no bridge and becomes an AtaDevice.
    const Case cases[] = {
        { "SATA drive on a SAS adapter", SatEntry("descriptor"), Class::Sat, "Determined to be of type SatDevice" },
        { "fixed-sense bridge", SatEntry("fixed"), Class::Sat, "Determined to be of type SatDevice" },
        { "SATA drive behind a RAID adapter", SatEntry("descriptor", {}, { { "bus", "raid" } }), Class::Sat,
          "Determined to be of type SatDevice" },
        { "bridge without ATA pass-through", SatEntry("descriptor", {}, { { "sat", nonTranslating } }), Class::Scsi,
          "Determined to be of type ScsiDevice" },
        { "SAS drive",
          QJsonObject { { "number", 0 },
                        { "personality", "scsi" },
                        { "bus", "sas" },
                        { "vendor", "SEAGATE" },
                        { "model", "ST600MM0006" },
                        { "serial", "SAS1" },
                        { "sectors", static_cast<qint64>(kSatSectors) } },
          Class::Scsi, "Determined to be of type ScsiDevice" },
        { "SATA drive on an ATA port",
          QJsonObject { { "number", 0 },
                        { "personality", "ata" },
                        { "bus", "sata" },
                        { "model", "Quill SSD" },
                        { "sectors", static_cast<qint64>(kSatSectors) } },
          Class::Ata, "Determined to be of type AtaDevice" },
    };
    for (const Case& c : cases) {
        TestMachine machine;
        StorageDrives::Set(machine, QJsonArray { c.entry }, 1000.0);
        DeviceManager manager;
        LogCapture log;
        const device_ptr_t device = manager.CreateDriveForPath("\\\\.\\PhysicalDrive0");
        ASSERT_NE(device, nullptr) << c.name;
        const bool sat = std::dynamic_pointer_cast<SatDevice>(device) != nullptr;
        const bool scsi = std::dynamic_pointer_cast<ScsiDevice>(device) != nullptr;
        const bool ata = std::dynamic_pointer_cast<AtaDevice>(device) != nullptr;
        EXPECT_EQ(sat, c.expected == Class::Sat) << c.name;
        EXPECT_EQ(scsi, c.expected == Class::Scsi) << c.name;
        // The cast to AtaDevice is not enough alone, as it may succeed for a SatDevice too, so
        // that class is left out here. The check above, by contrast, requires that a SatDevice
        // does not pass as a ScsiDevice.
        EXPECT_EQ(ata && !sat, c.expected == Class::Ata) << c.name;
        EXPECT_TRUE(log.Contains(QStringLiteral("[PhysicalDrive0] ") + QString::fromLatin1(c.log))) << c.name;
    }
}
