#include "Device/Ata/AtaStatus.h"

namespace Ata::Status {

ErrorCode FromRegisters(std::uint8_t status, std::uint8_t error)
{
    if (status & AlignmentError)
        return ErrorCode::InvalidBuffer;
    if (status & Busy)
        return ErrorCode::DeviceNotReady;
    if (!(status & Err))
        return ErrorCode::Success;
    if (error & Abort)
        return ErrorCode::CommandAborted;
    if (error & CommandTimeout)
        return ErrorCode::Timeout;
    return ErrorCode::DeviceError;
}

bool WantsSense(std::uint8_t status, bool senseReporting)
{
    return (status & SenseAvailable) && senseReporting;
}

Sense DecodeSense(std::uint64_t lba)
{
    Sense sense;
    sense.key = static_cast<std::uint8_t>(lba >> 16 & 0x0F);
    sense.asc = static_cast<std::uint8_t>(lba >> 8);
    sense.ascq = static_cast<std::uint8_t>(lba);
    sense.none = (lba >> 20 & 1) || sense.key == 0;
    return sense;
}

ErrorCode FromSense(const Sense& sense)
{
    if (sense.none)
        return ErrorCode::Success;
    switch (sense.key) {
    case 0x1:
    case 0x3:
    case 0x4:
        return ErrorCode::DeviceError;
    case 0x2:
        return ErrorCode::DeviceNotReady;
    // INVALID COMMAND OPERATION CODE: the drive does not know the command.
    case 0x5:
        return sense.asc == 0x20 ? ErrorCode::NotSupported : ErrorCode::InvalidParameter;
    case 0x7:
        return ErrorCode::AccessDenied;
    case 0xB:
        return ErrorCode::CommandAborted;
    default:
        return ErrorCode::Unknown;
    }
}

} // namespace Ata::Status
