/*
 * Answers the handful of SCSI commands a simple USB bridge understands, building each reply from
 * the drive's specification and sector sizes. Replies are assembled at full length and then copied
 * out under the host's allocation length where the command has one. Anything unrecognised falls
 * out of the switch to a common ILLEGAL REQUEST.
 */
#include "emulator/generic/BlockOnlyDrive.h"

#include "emulator/scsi/CopyOut.h"
#include "emulator/scsi/PutPadded.h"
#include "emulator/scsi/ScsiBytes.h"
#include "emulator/scsi/ScsiOp.h"
#include "emulator/scsi/ScsiSense.h"
#include "emulator/scsi/ScsiServiceAction.h"

#include <algorithm>
#include <cstring>

namespace emu {

namespace {

} // namespace

ScsiReply BlockOnlyDrive::DoExecuteScsi(std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection)
{
    using namespace ScsiSense;
    ScsiReply reply;
    switch (cdb[0]) {
    case ScsiOp::TestUnitReady:
        return reply;
    case ScsiOp::RequestSense: {
        const auto sense = Fixed(Key::NoSense, 0, 0);
        // The allocation length is in byte 4 of the CDB; a shorter CDB counts as asking for 0
        // bytes.
        reply.transferred = CopyOut(data, sense, cdb.size() > 4 ? cdb[4] : 0);
        return reply;
    }
    case ScsiOp::Inquiry: {
        if (cdb.size() < 6 || (cdb[1] & 0x01) != 0) // no VPD pages behind this bridge
            return CheckCondition(Key::IllegalRequest, 0x24, 0x00, false);
        std::vector<uint8_t> inquiry(36, 0);
        inquiry[0] = 0x00; // direct access block device
        inquiry[1] = spec_.removable ? 0x80 : 0x00;
        inquiry[2] = 0x06; // SPC-4
        inquiry[3] = 0x02;
        // The additional length counts the bytes after this field: 36 in total minus the first 5.
        inquiry[4] = 31;
        PutPadded(std::span(inquiry).subspan(8, 8), spec_.vendor);
        PutPadded(std::span(inquiry).subspan(16, 16), spec_.model);
        PutPadded(std::span(inquiry).subspan(32, 4), spec_.firmware);
        reply.transferred = CopyOut(data, inquiry, ScsiBytes::Get(cdb, 3, 2));
        return reply;
    }
    case ScsiOp::ReadCapacity10: {
        std::vector<uint8_t> capacity(8, 0);
        const uint64_t last = DoAccessibleSectors() - 1;
        // The field holds 32 bits, so a larger last address is reported as 0xFFFFFFFF, which tells
        // the host to use READ CAPACITY (16).
        ScsiBytes::Put(capacity, 0, 4, std::min<uint64_t>(last, 0xFFFFFFFF));
        ScsiBytes::Put(capacity, 4, 4, LogicalSectorSize());
        reply.transferred = CopyOut(data, capacity, capacity.size());
        return reply;
    }
    case ScsiOp::ServiceActionIn16:
        if (cdb.size() >= 16 && (cdb[1] & 0x1F) == ScsiServiceAction::ReadCapacity16) {
            std::vector<uint8_t> capacity(32, 0);
            ScsiBytes::Put(capacity, 0, 8, DoAccessibleSectors() - 1);
            ScsiBytes::Put(capacity, 8, 4, LogicalSectorSize());
            uint8_t exponent = 0;
            // Finds how many logical blocks share a physical one, as a power of two: with 512 and
            // 4096 bytes the loop stops at 3, since 512 << 3 is 4096.
            while ((LogicalSectorSize() << (exponent + 1)) <= PhysicalSectorSize())
                ++exponent;
            capacity[13] = exponent;
            reply.transferred = CopyOut(data, capacity, ScsiBytes::Get(cdb, 10, 4));
            return reply;
        }
        break;
    default:
        break;
    }
    // INVALID COMMAND OPERATION CODE (SPC-4 annex D): what such bridges answer to ATA PASS-THROUGH.
    return CheckCondition(Key::IllegalRequest, 0x20, 0x00, false);
}

} // namespace emu
