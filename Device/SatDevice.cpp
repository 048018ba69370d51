#include "Device/SatDevice.h"

#include "Device/Ata/AtaErase.h"
#include "Device/Ata/AtaOpcode.h"
#include "Device/Ata/AtaSmart.h"
#include "Device/Commands/ScsiCommand.h"
#include "Device/Commands/ScsiUtils.h"
#include "Device/Platform/Windows.h"
#include "Device/Utils/DeviceLogging.h"

#include <algorithm>
#include <cstring>

using Common::DataStructs::StorageDevice;
using ErrorCode = Common::DataStructs::ErrorCode;

namespace {

constexpr std::uint8_t kAtaPassThrough16 = 0x85;

// ATA PASS-THROUGH PROTOCOL values (SAT-4 12.2.2.2), already shifted into bits 4:1.
constexpr std::uint8_t kProtocolNonData = 3 << 1;
constexpr std::uint8_t kProtocolPioIn = 4 << 1;
constexpr std::uint8_t kProtocolPioOut = 5 << 1;
constexpr std::uint8_t kProtocolUdmaIn = 10 << 1;
constexpr std::uint8_t kProtocolUdmaOut = 11 << 1;
constexpr std::uint8_t kExtend = 0x01;

// Byte 2: CK_COND, T_DIR, BYT_BLOK and T_LENGTH (SAT-4 12.2.2.1).
constexpr std::uint8_t kCkCond = 0x20;
constexpr std::uint8_t kFromDevice = 0x08;
constexpr std::uint8_t kBlocks = 0x04;
constexpr std::uint8_t kLengthInCount = 0x02;

// Commands whose returned registers their callers read (ACS-4 clause 7).
constexpr std::uint8_t kAccessibleMaxAddress = 0x78;
constexpr std::uint16_t kGetNativeMaxAddress = 0x0000;

// ASC/ASCQ 00h/1Dh: ATA PASS-THROUGH INFORMATION AVAILABLE (SAT-4 12.2.2.6).
constexpr std::uint8_t kInformationAsc = 0x00;
constexpr std::uint8_t kInformationAscq = 0x1D;

// ATA Status Return descriptor (SAT-4 12.2.2.6): 2 header bytes and 12 more.
constexpr std::size_t kStatusReturnLength = 14;

// Fixed-format byte 8 (SAT-4 12.2.2.7).
constexpr std::uint8_t kFixedCountUpperNonZero = 0x40;
constexpr std::uint8_t kFixedLbaUpperNonZero = 0x20;
constexpr std::uint8_t kFixedLogIndex = 0x0F;

bool ReturnsRegisters(const Ata::Command& command)
{
    switch (command.command) {
    case Ata::Opcode::kRequestSenseDataExt:
    case Ata::Opcode::kReadNativeMaxAddressExt:
    case Ata::Opcode::kReadNativeMaxAddress:
    case Ata::Opcode::kExecuteDeviceDiagnostic:
    case Ata::Erase::SanitizeCommand:
        return true;
    case kAccessibleMaxAddress:
        return command.feature == kGetNativeMaxAddress;
    case Ata::Smart::Command:
        // RETURN STATUS gives the health, EXECUTE OFF-LINE IMMEDIATE the threshold signature.
        return command.feature == Ata::Smart::FeatureReturnStatus
            || command.feature == Ata::Smart::FeatureExecuteOffline;
    default:
        return false;
    }
}

} // namespace

SatDevice::SatDevice(const StorageDevice& device, bool ignoreDcoSize, bool ignoreAmaxSize)
    : AtaDevice(device, ignoreDcoSize, ignoreAmaxSize)
{
}

bool SatDevice::WantsRegisters(const Ata::Command& command)
{
    return (command.flags & Ata::Command::FlagReturnRegisters) != 0 || ReturnsRegisters(command);
}

SatDevice::Cdb SatDevice::BuildCdb(const Ata::Command& command)
{
    Cdb cdb {};
    const bool extended = command.IsExtended();
    std::uint8_t lba[6] = {};
    command.GetLbaBytes(lba);
    std::uint8_t featureLow = 0, featureHigh = 0, countLow = 0, countHigh = 0;
    command.GetFeatureBytes(featureLow, featureHigh);
    command.GetCountBytes(countLow, countHigh);

    std::uint8_t protocol = kProtocolNonData;
    std::uint8_t transfer = kBlocks;
    if (command.command == Ata::Opcode::kReadNativeMaxAddressExt)
        transfer = 0;
    if (WantsRegisters(command))
        transfer |= kCkCond;
    const bool dma = (command.flags & Ata::Command::FlagDma) != 0;
    if (command.flags & Ata::Command::FlagDataIn) {
        protocol = dma ? kProtocolUdmaIn : kProtocolPioIn;
        transfer |= kFromDevice | kBlocks | kLengthInCount;
    } else if (command.flags & Ata::Command::FlagDataOut) {
        protocol = dma ? kProtocolUdmaOut : kProtocolPioOut;
        transfer |= kBlocks | kLengthInCount;
    }

    cdb[0] = kAtaPassThrough16;
    cdb[1] = static_cast<std::uint8_t>(protocol | (extended ? kExtend : 0));
    cdb[2] = transfer;
    cdb[3] = featureHigh;
    cdb[4] = featureLow;
    cdb[5] = countHigh;
    cdb[6] = countLow;
    cdb[7] = lba[3];
    cdb[8] = lba[0];
    cdb[9] = lba[4];
    cdb[10] = lba[1];
    cdb[11] = lba[5];
    cdb[12] = lba[2];
    // A 28-bit command carries LBA 27:24 in the DEVICE register.
    cdb[13] = extended ? command.device : static_cast<std::uint8_t>(command.device | (lba[3] & 0x0F));
    cdb[14] = command.command;
    cdb[15] = 0;
    return cdb;
}

SatDevice::Registers SatDevice::TakeRegisters(const std::uint8_t* sense, std::size_t length, Ata::Command& command,
                                              std::uint8_t& logIndex)
{
    logIndex = 0;
    if (!sense || length == 0)
        return Registers::None;
    if (const std::uint8_t* d = Scsi::FindSenseDescriptor(sense, length, Scsi::DescriptorAtaStatusReturn)) {
        // A descriptor shorter than its defined layout carries no registers we can trust.
        if (std::size_t(2) + d[1] < kStatusReturnLength)
            return Registers::None;
        command.resultError = d[3];
        command.resultDevice = d[12];
        command.resultStatus = d[13];
        if (d[2] & 0x01) {
            command.SetResultCount(d[5], d[4]);
            command.SetResultLba(d[7], d[9], d[11], d[6], d[8], d[10]);
        } else {
            command.SetResultCount(d[5], 0);
            command.SetResultLba(d[7], d[9], d[11], 0, 0, 0);
        }
        return Registers::Complete;
    }
    // A set VALID bit (F0h) means the information field is something else.
    constexpr std::size_t kFixedRegistersEnd = 12;
    if (sense[0] != Scsi::SenseFixedCurrent || length < kFixedRegistersEnd)
        return Registers::None;
    const std::uint8_t flags = sense[8];
    const bool upperNonZero = (flags & (kFixedCountUpperNonZero | kFixedLbaUpperNonZero)) != 0;
    if (upperNonZero && command.IsExtended() && (flags & kFixedLogIndex) != 0) {
        logIndex = flags & kFixedLogIndex;
        return Registers::InLogPage;
    }
    command.resultError = sense[3];
    command.resultStatus = sense[4];
    command.resultDevice = sense[5];
    command.SetResultCount(sense[6], 0);
    command.SetResultLba(sense[9], sense[10], sense[11], 0, 0, 0);
    return upperNonZero && command.IsExtended() ? Registers::Incomplete : Registers::Complete;
}

ErrorCode SatDevice::Passthrough(Ata::Command& command)
{
    const Cdb cdb = BuildCdb(command);
    const bool checkCondition = (cdb[2] & kCkCond) != 0;

    Scsi::Command scsi;
    scsi.handle = command.handle;
    scsi.timeout = command.timeout;
    if (m_device.UsesExtendedSrb)
        scsi.flags |= Scsi::Command::FlagExtended;
    scsi.cdb = cdb.data();
    scsi.cdbLength = static_cast<std::uint16_t>(cdb.size());
    std::memset(scsi.sense, 0, sizeof(scsi.sense));
    scsi.senseLength = Scsi::Command::MaxSenseLength;
    if (command.flags & Ata::Command::FlagDataIn)
        scsi.SetDataIn(command.data, command.dataLength);
    else if (command.flags & Ata::Command::FlagDataOut)
        scsi.SetDataOut(command.data, command.dataLength);

    const ErrorCode result = Platform::Passthrough(scsi);
    if (result != ErrorCode::Success || !checkCondition)
        return result;

    const std::size_t length = std::min<std::size_t>(scsi.senseLength, sizeof(scsi.sense));
    std::uint8_t key = 0, asc = 0, ascq = 0;
    Scsi::GetSenseCodes(scsi.sense, length, key, asc, ascq);
    if (key != Scsi::SenseKeyRecoveredError || asc != kInformationAsc || ascq != kInformationAscq)
        return ErrorCode::Success;

    std::uint8_t logIndex = 0;
    switch (TakeRegisters(scsi.sense, length, command, logIndex)) {
    case Registers::None:
        return ErrorCode::Success;
    case Registers::InLogPage:
        qCWarning(lcDevice).noquote() << *this << "TODO: Sense data needs to be pulled from log page" << logIndex - 1;
        break;
    case Registers::Incomplete:
        qCWarning(lcDevice).noquote() << *this
                                      << "Returned sense data is incomplete; upper bits of Count/Lba are missing";
        break;
    case Registers::Complete:
        break;
    }
    // Judging the registers of REQUEST SENSE DATA EXT would ask for sense data again.
    if (command.command == Ata::Opcode::kRequestSenseDataExt)
        return ErrorCode::Success;
    return CheckCompletion(command);
}
