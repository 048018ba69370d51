/*
 * Answers SCSI commands for an ATA drive by translating them. DoExecuteScsi dispatches on the
 * opcode: reads and writes go through the inherited sector transfer, INQUIRY and READ CAPACITY are
 * built from the spec and the geometry, and the two pass-through opcodes are unpacked into an ATA
 * task file that AtaDrive::DoExecuteAta runs. The registers of the last delivered pass-through
 * command are kept, so that a later request can ask for them without running a command. One spec
 * option selects descriptor or fixed format for the sense data.
 */
#include "emulator/sat/SatDrive.h"

#include "emulator/scsi/CopyOut.h"
#include "emulator/scsi/PutPadded.h"
#include "emulator/scsi/ScsiBytes.h"
#include "emulator/scsi/ScsiOp.h"
#include "emulator/scsi/ScsiSense.h"
#include "emulator/scsi/ScsiServiceAction.h"

#include <algorithm>

namespace emu {

namespace {

// ATA PASS-THROUGH protocols (SAT-4 12.2.2.2).
namespace Protocol {
// Compared with the four-bit PROTOCOL field of CDB byte 1; values without a name here end in the
// default branch of AtaPassThrough and are refused.
constexpr uint8_t HardReset = 0;
constexpr uint8_t SoftReset = 1;
constexpr uint8_t NonData = 3;
constexpr uint8_t PioIn = 4;
constexpr uint8_t PioOut = 5;
constexpr uint8_t Dma = 6;
constexpr uint8_t UdmaIn = 10;
constexpr uint8_t UdmaOut = 11;
constexpr uint8_t Fpdma = 12;
constexpr uint8_t ReturnResponse = 15;
} // namespace Protocol

// Type code in the first byte of the descriptor that RegisterSense builds.
constexpr uint8_t kAtaStatusReturnDescriptor = 0x09;
// Goes with RECOVERED ERROR when a reply carries registers at the host's request rather than
// because of an error.
constexpr uint8_t kAtaInformationAvailable = 0x1D; // ASC 00h, ASCQ 1Dh
// Unit of the transfer length when T_TYPE is 0, whatever the drive's own sector size is.
constexpr uint16_t kFixedTransferBlock = 512;

} // namespace

// Hides the base implementation from direct callers. AtaPassThrough therefore names
// AtaDrive::DoExecuteAta explicitly; an unqualified call there would land here and have its
// command refused.
AtaReply SatDrive::DoExecuteAta(const AtaTaskFile&, std::span<uint8_t>, DataDirection)
{
    // A SCSI port carries no ATA pass-through request; ATA goes inside a CDB.
    return AtaReply { Transport::Refused, {}, 0 };
}

ScsiReply SatDrive::Check(uint8_t key, uint8_t asc, uint8_t ascq) const
{
    return ScsiSense::CheckCondition(key, asc, ascq, spec_.sat.descriptorSense);
}

// Puts the registers into sense data in one of two layouts. The descriptor holds the full 16-bit
// count and 48-bit LBA; the fixed layout has room for the low 8 and 24 bits and flags what was
// lost.
std::vector<uint8_t> SatDrive::RegisterSense(uint8_t key, uint8_t asc, uint8_t ascq, const AtaRegisters& registers,
                                             bool extend) const
{
    const uint16_t count = registers.count;
    const uint64_t lba = registers.lba;
    if (spec_.sat.descriptorSense) {
        // Fourteen bytes, of which 0Ch (12) follow the length byte. The LBA bytes are interleaved,
        // upper half before lower half: 0x060504030201 is stored as 04 01 05 02 06 03.
        const std::vector<uint8_t> descriptor { kAtaStatusReturnDescriptor,
                                                0x0C,
                                                static_cast<uint8_t>(extend ? 0x01 : 0x00),
                                                registers.error,
                                                static_cast<uint8_t>(count >> 8),
                                                static_cast<uint8_t>(count),
                                                static_cast<uint8_t>(lba >> 24),
                                                static_cast<uint8_t>(lba),
                                                static_cast<uint8_t>(lba >> 32),
                                                static_cast<uint8_t>(lba >> 8),
                                                static_cast<uint8_t>(lba >> 40),
                                                static_cast<uint8_t>(lba >> 16),
                                                registers.device,
                                                registers.status };
        return ScsiSense::Descriptor(key, asc, ascq, descriptor);
    }
    auto sense = ScsiSense::Fixed(key, asc, ascq);
    // Fixed has already placed key and codes. The registers then take over the INFORMATION bytes 3
    // to 6 and the COMMAND-SPECIFIC bytes 8 to 11, so this must come after that call.
    sense[3] = registers.error;
    sense[4] = registers.status;
    sense[5] = registers.device;
    sense[6] = static_cast<uint8_t>(count);
    uint8_t flags = 0;
    // The upper-byte flags are meaningful just for an extended command. With LBA 0x0123456789 and
    // count 8, bytes 9 to 11 hold 89 67 45, the remaining 0x0123 is nonzero, and the flags become
    // 0xA0.
    if (extend) {
        flags |= 0x80;
        if ((count >> 8) != 0)
            flags |= 0x40;
        if ((lba >> 24) != 0)
            flags |= 0x20;
    }
    sense[8] = flags; // LOG INDEX 0: no upper bytes kept in a log
    sense[9] = static_cast<uint8_t>(lba);
    sense[10] = static_cast<uint8_t>(lba >> 8);
    sense[11] = static_cast<uint8_t>(lba >> 16);
    return sense;
}

// Routes by opcode and answers anything unlisted with 20h/00h, invalid operation code. The CDB
// must hold at least one byte, because the opcode is read before any length check.
ScsiReply SatDrive::DoExecuteScsi(std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection direction)
{
    using namespace ScsiSense;
    switch (cdb[0]) {
    case ScsiOp::AtaPassThrough16:
    case ScsiOp::AtaPassThrough12:
        return AtaPassThrough(cdb, data, direction);
    case ScsiOp::TestUnitReady:
        // Asks about read access. Only NotReady turns into a CHECK CONDITION; any other status
        // still answers GOOD.
        switch (MediaAccess(false)) {
        case IoStatus::NotReady:
            return Check(Key::NotReady, 0x04, 0x1B);
        default:
            return ScsiReply {};
        }
    case ScsiOp::RequestSense: {
        // The sense travels as ordinary data with GOOD status, unlike the replies of Check.
        const Sense pending = PendingSense();
        const auto sense = spec_.sat.descriptorSense ? Descriptor(pending.key, pending.asc, pending.ascq)
                                                     : Fixed(pending.key, pending.asc, pending.ascq);
        ScsiReply reply;
        // Byte 4 is the allocation length; a CDB too short to have it transfers nothing.
        reply.transferred = CopyOut(data, sense, cdb.size() > 4 ? cdb[4] : 0);
        return reply;
    }
    case ScsiOp::Inquiry:
        return Inquiry(cdb, data);
    case ScsiOp::ReadCapacity10:
        return ReadCapacity(cdb, data, false);
    case ScsiOp::ServiceActionIn16:
        // Other service actions of this opcode leave the switch and are reported as an unknown
        // command.
        if (cdb.size() >= 16 && (cdb[1] & 0x1F) == ScsiServiceAction::ReadCapacity16)
            return ReadCapacity(cdb, data, true);
        break;
    case ScsiOp::Read10:
        return ReadWrite(cdb, data, false, false);
    case ScsiOp::Read16:
        return ReadWrite(cdb, data, false, true);
    case ScsiOp::Write10:
        return ReadWrite(cdb, data, true, false);
    case ScsiOp::Write16:
        return ReadWrite(cdb, data, true, true);
    case ScsiOp::SynchronizeCache10:
        return ScsiReply {};
    default:
        break;
    }
    return Check(Key::IllegalRequest, 0x20, 0x00);
}

// Works in stages: unpack the CDB into a task file, derive the direction from the protocol, check
// it against T_DIR and T_LENGTH, compare the size with the host's buffer, run the command, then
// choose the reply. Everything refused before the run leaves the saved registers as they were.
ScsiReply SatDrive::AtaPassThrough(std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection direction)
{
    using namespace ScsiSense;
    // A bridge that does not translate answers just as it does for an opcode it does not know.
    if (!spec_.sat.translating)
        return Check(Key::IllegalRequest, 0x20, 0x00);
    const bool sixteen = cdb[0] == ScsiOp::AtaPassThrough16;
    // Guards the fixed CDB offsets read below, up to byte 14 in the long form and byte 9 in the
    // short one.
    if (cdb.size() < (sixteen ? 16u : 12u))
        return Check(Key::IllegalRequest, 0x24, 0x00);
    // PROTOCOL sits in bits 4 to 1 and EXTEND in bit 0: byte 1 = 0x09 in the 16-byte form gives
    // protocol 4, PIO in, with EXTEND set.
    const uint8_t protocol = (cdb[1] >> 1) & 0x0F;
    const bool extend = sixteen && (cdb[1] & 0x01) != 0;
    // On a bridge that does not honour CK_COND the bit is dropped silently, and the command ends
    // as if the host had not set it.
    const bool ckCond = (cdb[2] & 0x20) != 0 && spec_.sat.honoursCkCond;
    const bool fromDevice = (cdb[2] & 0x08) != 0;
    const bool blocks = (cdb[2] & 0x04) != 0;
    const bool logicalBlocks = (cdb[2] & 0x10) != 0;
    // Where the transfer length is found: 0 none, 1 the feature field, 2 the count field; 3 is
    // refused below.
    const uint8_t tLength = cdb[2] & 0x03;

    AtaTaskFile in;
    if (sixteen) {
        // The upper register bytes come first in each pair and are taken only with EXTEND; without
        // it, whatever the host left there is ignored.
        in.feature = static_cast<uint16_t>((extend ? cdb[3] << 8 : 0) | cdb[4]);
        in.count = static_cast<uint16_t>((extend ? cdb[5] << 8 : 0) | cdb[6]);
        // Low LBA bytes are at 8, 10 and 12, their upper partners at 7, 9 and 11.
        in.lba = static_cast<uint64_t>(cdb[8]) | static_cast<uint64_t>(cdb[10]) << 8
            | static_cast<uint64_t>(cdb[12]) << 16;
        if (extend)
            in.lba |= static_cast<uint64_t>(cdb[7]) << 24 | static_cast<uint64_t>(cdb[9]) << 32
                | static_cast<uint64_t>(cdb[11]) << 40;
        in.device = cdb[13];
        in.command = cdb[14];
    } else {
        // The 12-byte form has no room for upper bytes, so each register is eight bits wide and
        // the LBA fields give 24 bits.
        in.feature = cdb[3];
        in.count = cdb[4];
        in.lba
            = static_cast<uint64_t>(cdb[5]) | static_cast<uint64_t>(cdb[6]) << 8 | static_cast<uint64_t>(cdb[7]) << 16;
        in.device = cdb[8];
        in.command = cdb[9];
    }

    DataDirection ataDirection = DataDirection::None;
    switch (protocol) {
    case Protocol::HardReset:
    case Protocol::SoftReset:
        // Both resets take the same path and return before any length check, as no ATA command is
        // sent.
        OnHardReset();
        return ScsiReply {};
    case Protocol::ReturnResponse:
        // Runs nothing: the sense is rebuilt from the registers and EXTEND flag saved by the last
        // delivered command.
        return CheckCondition(
            RegisterSense(Key::RecoveredError, 0x00, kAtaInformationAvailable, lastRegisters_, lastExtend_));
    case Protocol::NonData:
        break;
    case Protocol::PioIn:
    case Protocol::UdmaIn:
        ataDirection = DataDirection::In;
        break;
    case Protocol::PioOut:
    case Protocol::UdmaOut:
        ataDirection = DataDirection::Out;
        break;
    case Protocol::Dma:
    case Protocol::Fpdma:
        // These protocols do not name a direction, so T_DIR decides, and a zero T_LENGTH makes the
        // command a non-data one.
        ataDirection = tLength == 0 ? DataDirection::None : fromDevice ? DataDirection::In : DataDirection::Out;
        break;
    default:
        return Check(Key::IllegalRequest, 0x24, 0x00);
    }
    // T_DIR must agree with the protocol, and a data protocol needs a transfer length.
    if (ataDirection != DataDirection::None && (tLength == 0 || (ataDirection == DataDirection::In) != fromDevice))
        return Check(Key::IllegalRequest, 0x24, 0x00);
    // Stands outside the direction test, so it refuses the value for non-data protocols as well.
    if (tLength == 3)
        return Check(Key::IllegalRequest, 0x24, 0x00); // no STPSIU on this bridge

    size_t expected = 0;
    if (ataDirection != DataDirection::None) {
        // A zero register means the maximum, as in ATA: 256 units, or 65536 with EXTEND. Count 8
        // in 512-byte blocks expects 4096 bytes; with BYT_BLOK clear the units are plain bytes.
        uint32_t units = tLength == 1 ? in.feature : in.count;
        if (units == 0)
            units = extend ? 65536 : 256;
        expected
            = blocks ? static_cast<size_t>(units) * (logicalBlocks ? LogicalSectorSize() : kFixedTransferBlock) : units;
        // A mismatch with the caller's buffer or direction is a transport failure, not a SCSI
        // error, and the drive does not see the command.
        if (ataDirection != direction || data.size() < expected)
            return ScsiReply { Transport::BadRequest, ScsiStatus::Good, {}, 0 };
    }

    // Bridges move what the host buffer holds; the drive takes what its command needs, so a
    // 4096-byte-sector drive addressed with 512-byte T_TYPE units still gets its data.
    const AtaReply ata
        = AtaDrive::DoExecuteAta(in, ataDirection == DataDirection::None ? std::span<uint8_t>() : data, ataDirection);
    // Without delivery there are no new registers, so the saved ones stay.
    if (ata.transport != Transport::Delivered)
        return ScsiReply { ata.transport, ScsiStatus::Good, {}, 0 };
    // Saved before the outcome is judged, so a failed command can be asked about later too.
    lastRegisters_ = ata.registers;
    lastExtend_ = extend;
    const bool failed = (ata.registers.status & (AtaStatus::Err | AtaStatus::DeviceFault)) != 0;
    // CK_COND asks for the registers whatever the outcome: the host judges them itself.
    if (ckCond) {
        // CHECK CONDITION here does not mean failure; the data has moved all the same, hence the
        // transferred count.
        ScsiReply reply
            = CheckCondition(RegisterSense(Key::RecoveredError, 0x00, kAtaInformationAvailable, ata.registers, extend));
        reply.transferred = ata.transferred;
        return reply;
    }
    if (failed) {
        // Translated error sense, with the registers so the host can see what the drive said.
        Sense sense = PendingSense();
        // Key 0 would read as no error, so a failed command without pending sense is reported as
        // aborted.
        if (sense.key == 0)
            sense = Sense { Key::AbortedCommand, 0x00, 0x00 };
        ScsiReply reply = CheckCondition(RegisterSense(sense.key, sense.asc, sense.ascq, ata.registers, extend));
        reply.transferred = ata.transferred;
        return reply;
    }
    ScsiReply reply;
    reply.transferred = ata.transferred;
    return reply;
}

// Serves the standard data, or with EVPD a vital product data page. Both are built in full and cut
// by CopyOut to the allocation length.
ScsiReply SatDrive::Inquiry(std::span<const uint8_t> cdb, std::span<uint8_t> data)
{
    using namespace ScsiSense;
    if (cdb.size() < 6)
        return Check(Key::IllegalRequest, 0x24, 0x00);
    const size_t allocation = ScsiBytes::Get(cdb, 3, 2);
    const bool evpd = (cdb[1] & 0x01) != 0;
    const uint8_t pageCode = cdb[2];
    ScsiReply reply;
    if (!evpd) {
        // A page code has meaning only together with EVPD.
        if (pageCode != 0)
            return Check(Key::IllegalRequest, 0x24, 0x00);
        // Standard INQUIRY data as SAT-4 10.4.2 fills it from IDENTIFY DEVICE.
        std::vector<uint8_t> inquiry(36, 0);
        inquiry[1] = spec_.removable ? 0x80 : 0x00;
        inquiry[2] = 0x06;
        inquiry[3] = 0x02;
        // Additional length counts the bytes after this one: 36 - 5 = 31.
        inquiry[4] = 31;
        PutPadded(std::span(inquiry).subspan(8, 8), QStringLiteral("ATA"));
        PutPadded(std::span(inquiry).subspan(16, 16), spec_.model);
        // Trimmed first, so that the last four characters are not padding: "ABCD1234 " gives
        // "1234".
        const QString firmware = spec_.firmware.trimmed();
        PutPadded(std::span(inquiry).subspan(32, 4), firmware.size() > 4 ? firmware.right(4) : firmware);
        reply.transferred = CopyOut(data, inquiry, allocation);
        return reply;
    }
    // Four-byte page header; its length field waits until the body is complete.
    std::vector<uint8_t> page(4, 0);
    page[1] = pageCode;
    switch (pageCode) {
    case 0x00: // supported VPD pages
        // Must name the same pages as the cases of this switch, in ascending order.
        page.insert(page.end(), { 0x00, 0x80, 0x83, 0x89 });
        break;
    case 0x80: { // unit serial number
        const QByteArray serial = spec_.serial.toLatin1();
        page.insert(page.end(), serial.begin(), serial.end());
        break;
    }
    case 0x83: { // device identification: NAA from the WWN, else a T10 vendor id (SAT-4 10.4.4)
        if (spec_.wwn != 0) {
            // Designator header: binary code set, NAA type, eight bytes to follow, most
            // significant first.
            page.insert(page.end(), { 0x01, 0x03, 0x00, 0x08 });
            for (int shift = 56; shift >= 0; shift -= 8)
                page.push_back(static_cast<uint8_t>(spec_.wwn >> shift));
        } else {
            // The vendor id is padded to its eight-character field; model and serial follow it.
            QByteArray id = QByteArray("ATA     ") + spec_.model.toLatin1() + ' ' + spec_.serial.toLatin1();
            page.insert(page.end(), { 0x02, 0x01, 0x00, static_cast<uint8_t>(id.size()) });
            page.insert(page.end(), id.begin(), id.end());
        }
        break;
    }
    case 0x89: { // ATA information, with the IDENTIFY DEVICE data (SAT-4 10.4.5)
        // 56 bytes of header fields and 512 of IDENTIFY data. Offsets here are four less than in
        // the page, whose header is already in place.
        std::vector<uint8_t> body(568, 0);
        PutPadded(std::span(body).subspan(4, 8), QStringLiteral("EMULATED"));
        PutPadded(std::span(body).subspan(12, 16), QStringLiteral("SAT"));
        PutPadded(std::span(body).subspan(28, 4), QStringLiteral("1.0"));
        body[32] = 0x34; // register device-to-host FIS
        body[36] = 0x50;
        // Command code of IDENTIFY DEVICE, whose data follows at offset 56.
        body[52] = 0xEC;
        const auto identify = IdentifyData();
        std::copy(identify.begin(), identify.end(), body.begin() + 56);
        page.insert(page.end(), body.begin(), body.end());
        break;
    }
    default:
        return Check(Key::IllegalRequest, 0x24, 0x00);
    }
    // Written before the copy is cut, so a host with a small buffer still learns the full length.
    ScsiBytes::Put(page, 2, 2, page.size() - 4);
    reply.transferred = CopyOut(data, page, allocation);
    return reply;
}

ScsiReply SatDrive::ReadCapacity(std::span<const uint8_t> cdb, std::span<uint8_t> data, bool sixteen)
{
    ScsiReply reply;
    // SCSI reports the address of the last block, not the count: 1000 sectors give 999.
    const uint64_t last = DoAccessibleSectors() - 1;
    if (!sixteen) {
        std::vector<uint8_t> capacity(8, 0);
        // All ones tells the host that the address does not fit and that READ CAPACITY(16) is
        // needed.
        ScsiBytes::Put(capacity, 0, 4, std::min<uint64_t>(last, 0xFFFFFFFF));
        ScsiBytes::Put(capacity, 4, 4, LogicalSectorSize());
        reply.transferred = CopyOut(data, capacity, capacity.size());
        return reply;
    }
    std::vector<uint8_t> capacity(32, 0);
    ScsiBytes::Put(capacity, 0, 8, last);
    ScsiBytes::Put(capacity, 8, 4, LogicalSectorSize());
    uint8_t exponent = 0;
    // Finds the power of two of logical blocks per physical block: 512 and 4096 bytes give 3,
    // equal sizes give 0.
    while ((LogicalSectorSize() << (exponent + 1)) <= PhysicalSectorSize())
        ++exponent;
    capacity[13] = exponent;
    reply.transferred = CopyOut(data, capacity, ScsiBytes::Get(cdb, 10, 4));
    return reply;
}

// Decodes the 10- or 16-byte form, moves the sectors through the inherited TransferSectors and
// maps its status to sense.
ScsiReply SatDrive::ReadWrite(std::span<const uint8_t> cdb, std::span<uint8_t> data, bool write, bool sixteen)
{
    using namespace ScsiSense;
    if (cdb.size() < (sixteen ? 16u : 10u))
        return Check(Key::IllegalRequest, 0x24, 0x00);
    const uint64_t lba = sixteen ? ScsiBytes::Get(cdb, 2, 8) : ScsiBytes::Get(cdb, 2, 4);
    const uint64_t blocks = sixteen ? ScsiBytes::Get(cdb, 10, 4) : ScsiBytes::Get(cdb, 7, 2);
    const uint64_t bytes = blocks * LogicalSectorSize();
    // data.first below requires the buffer to hold the whole transfer.
    if (data.size() < bytes)
        return ScsiReply { Transport::BadRequest, ScsiStatus::Good, {}, 0 };
    const IoResult io = TransferSectors(lba, data.first(bytes), write);
    ScsiReply reply;
    switch (io.status) {
    case IoStatus::Ok:
        reply.transferred = io.transferred;
        return reply;
    case IoStatus::OutOfRange:
        return Check(Key::IllegalRequest, 0x21, 0x00);
    case IoStatus::MediumError:
        // ASC 0Ch is a write error and 11h an unrecovered read error; the count moved is reported
        // beside the error.
        reply = CheckCondition(spec_.sat.descriptorSense ? Descriptor(Key::MediumError, write ? 0x0C : 0x11, 0x00)
                                                         : Fixed(Key::MediumError, write ? 0x0C : 0x11, 0x00,
                                                                 static_cast<uint32_t>(io.failingLba)));
        reply.transferred = io.transferred;
        return reply;
    case IoStatus::AccessDenied:
        return Check(Key::DataProtect, 0x20, 0x02);
    case IoStatus::NotReady:
        return Check(Key::NotReady, 0x04, 0x1B);
    case IoStatus::NotPresent:
        return ScsiReply { Transport::NotPresent, ScsiStatus::Good, {}, 0 };
    case IoStatus::Misaligned:
        break;
    }
    return Check(Key::IllegalRequest, 0x24, 0x00);
}

} // namespace emu
