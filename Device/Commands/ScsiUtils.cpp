#include "Device/Commands/ScsiUtils.h"

#include <QLoggingCategory>
#include <QString>

#include <algorithm>

Q_LOGGING_CATEGORY(lcScsiSense, "device.scsi.sense")

namespace Scsi {

using Common::DataStructs::ErrorCode;

namespace {

std::uint8_t ByteAt(const std::uint8_t* sense, std::size_t length, std::size_t index)
{
    return sense && index < length ? sense[index] : 0;
}

std::uint8_t ResponseCode(const std::uint8_t* sense, std::size_t length)
{
    return ByteAt(sense, length, 0) & 0x7F;
}

bool IsDescriptorFormat(std::uint8_t responseCode)
{
    return responseCode == SenseDescriptorCurrent || responseCode == SenseDescriptorDeferred;
}

ErrorCode MapSenseKey(std::uint8_t key, std::uint8_t asc)
{
    switch (key) {
    case SenseKeyRecoveredError:
    case SenseKeyMediumError:
    case SenseKeyHardwareError:
        return ErrorCode::DeviceError;
    case SenseKeyNotReady:
        return ErrorCode::DeviceNotReady;
    case SenseKeyIllegalRequest:
        // ASC 20h: INVALID COMMAND OPERATION CODE.
        return asc == 0x20 ? ErrorCode::NotSupported : ErrorCode::InvalidParameter;
    case SenseKeyDataProtect:
        return ErrorCode::AccessDenied;
    case SenseKeyAbortedCommand:
        return ErrorCode::CommandAborted;
    default:
        return ErrorCode::Unknown;
    }
}

QString Hex(std::uint8_t value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

} // namespace

void GetSenseCodes(const std::uint8_t* sense, std::size_t length, std::uint8_t& key, std::uint8_t& asc,
                   std::uint8_t& ascq)
{
    const std::uint8_t code = ResponseCode(sense, length);
    if (code == SenseFixedCurrent || code == SenseFixedDeferred) {
        key = ByteAt(sense, length, 2) & 0x0F;
        asc = ByteAt(sense, length, 12);
        ascq = ByteAt(sense, length, 13);
    } else if (IsDescriptorFormat(code)) {
        key = ByteAt(sense, length, 1) & 0x0F;
        asc = ByteAt(sense, length, 2);
        ascq = ByteAt(sense, length, 3);
    }
}

const std::uint8_t* FindSenseDescriptor(const std::uint8_t* sense, std::size_t length, std::uint8_t type)
{
    if (!sense || length < 8 || !IsDescriptorFormat(ResponseCode(sense, length)))
        return nullptr;
    // The additional sense length may claim more than the device returned.
    const std::size_t end = std::min<std::size_t>(length, 8 + std::size_t(sense[7]));
    std::size_t offset = 8;
    while (offset + 2 <= end) {
        const std::size_t descriptorLength = 2 + std::size_t(sense[offset + 1]);
        if (offset + descriptorLength > end)
            return nullptr;
        if (sense[offset] == type)
            return sense + offset;
        offset += descriptorLength;
    }
    return nullptr;
}

ErrorCode GetSenseError(const std::uint8_t* sense, std::size_t length)
{
    std::uint8_t key = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    GetSenseCodes(sense, length, key, asc, ascq);
    if (key == SenseKeyNoSense)
        return ErrorCode::Success;
    // SAT-4 12.2.2.6: the registers of an ATA PASS-THROUGH command, not an error.
    if (key == SenseKeyRecoveredError && asc == 0x00 && ascq == 0x1D)
        return ErrorCode::Success;
    qCDebug(lcScsiSense).noquote() << "SK" << Hex(key) << "ASC" << Hex(asc) << "ASCQ" << Hex(ascq);
    return MapSenseKey(key, asc);
}

ErrorCode GetCommandError(std::uint8_t status, const std::uint8_t* sense, std::size_t length)
{
    const ErrorCode fromSense = GetSenseError(sense, length);
    if (fromSense != ErrorCode::Success)
        return fromSense;
    ErrorCode result = ErrorCode::Success;
    switch (status) {
    case StatusBusy:
    case StatusTaskSetFull:
        result = ErrorCode::DeviceNotReady;
        break;
    case StatusReservationConflict:
        result = ErrorCode::AccessDenied;
        break;
    case StatusTaskAborted:
        result = ErrorCode::CommandAborted;
        break;
    case StatusCheckCondition:
        if (ResponseCode(sense, length) == 0)
            result = ErrorCode::DeviceError;
        break;
    default:
        break;
    }
    if (result != ErrorCode::Success)
        qCDebug(lcScsiSense).noquote() << "SCSI status" << Hex(status);
    return result;
}

} // namespace Scsi
