#include "Device/AtaDevice.h"

#include "Device/Actions/ActionClock.h"
#include "Device/Ata/AtaData.h"
#include "Device/Ata/AtaDco.h"
#include "Device/Ata/AtaElements.h"
#include "Device/Ata/AtaErase.h"
#include "Device/Ata/AtaOpcode.h"
#include "Device/Ata/AtaSelfTest.h"
#include "Device/Ata/AtaStatus.h"
#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Buffers/IBuffer.h"
#include "Device/Platform/Windows.h"
#include "Device/Utils/DeviceLogging.h"

#include "common/Utils/String.h"
#include "datastructs/DeviceNotification.h"
#include "datastructs/DeviceNotificationCodes.h"

#include <BuildSecrets.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <vector>

using Common::DataStructs::DeviceNotification;
using Common::DataStructs::StorageDevice;
using Common::DataStructs::ToInt;
using ErrorCode = Common::DataStructs::ErrorCode;
using namespace std::chrono_literals;

namespace {

namespace Id = Ata::Identify;

// Operation codes (ACS-4 clause 7).
constexpr std::uint8_t kGetNativeMaxAddressExt = 0x78; // also SET ACCESSIBLE MAX ADDRESS EXT
constexpr std::uint8_t kReadLogExt = 0x2F;
constexpr std::uint8_t kSetMaxAddressExt = 0x37;
constexpr std::uint8_t kDeviceConfiguration = 0xB1;
constexpr std::uint8_t kIdentifyDevice = 0xEC;
constexpr std::uint8_t kSetFeatures = 0xEF;
constexpr std::uint8_t kSecuritySetPassword = 0xF1;
constexpr std::uint8_t kSecurityUnlock = 0xF2;
constexpr std::uint8_t kSecurityErasePrepare = 0xF3;
constexpr std::uint8_t kSecurityEraseUnit = 0xF4;
constexpr std::uint8_t kSecurityDisablePassword = 0xF6;
constexpr std::uint8_t kSetMaxAddress = 0xF9;
constexpr std::uint8_t kDataSetManagement = 0x06;
constexpr std::uint8_t kGetPhysicalElementStatus = 0x12;
constexpr std::uint8_t kReadDmaExt = 0x25;
constexpr std::uint8_t kWriteDmaExt = 0x35;
constexpr std::uint8_t kWriteLogExt = 0x3F;
constexpr std::uint8_t kTrustedReceive = 0x5C;
constexpr std::uint8_t kTrustedSend = 0x5E;
constexpr std::uint8_t kRemoveElementAndTruncate = 0x7C;
constexpr std::uint8_t kRestoreElementsAndRebuild = 0x7D;
constexpr std::uint8_t kReadDma = 0xC8;
constexpr std::uint8_t kWriteDma = 0xCA;
constexpr std::uint16_t kTrimFeature = 0x0001;

constexpr std::uint16_t kDcoRestore = 0xC0;
constexpr std::uint16_t kDcoIdentify = 0xC2;
constexpr std::uint16_t kDcoSet = 0xC3;
constexpr std::uint16_t kGetNativeMax = 0x0000;
constexpr std::uint16_t kSetAccessibleMax = 0x0001;
constexpr std::uint16_t kEnableSataFeature = 0x10;
constexpr std::uint16_t kDisableSataFeature = 0x90;
constexpr std::uint16_t kSoftwareSettingsPreservation = 0x06;

constexpr std::uint32_t kAtaCommandTimeoutMs = 5000;
// Logs are read in 512-byte pages whatever the logical sector size (ACS-4 9.1).
constexpr std::uint32_t kLogPageBytes = 512;
constexpr std::uint32_t kBlockBytes = 512;
constexpr std::uint8_t kLbaDevice = 0x40;
constexpr std::uint32_t kMaxSectorSize = 4096;
constexpr std::uint32_t kMaxWriteSameSectors = 0x40000;
constexpr std::uint64_t kMax28BitLba = 0x0FFFFFFE;
constexpr std::uint64_t kAllOnes48 = 0xFFFFFFFFFFFFull;
constexpr int kIdentifyAttempts = 3;
constexpr int kEraseUnitRetries = 3;
constexpr std::uint32_t kEraseMarginSeconds = 300;
constexpr int kFirstAmaxVersion = 7;
constexpr int kFirstTrimVersion = 5;
// Largest COUNT of a 28-bit and of a 48-bit transfer (0 stands for 256 and 65536).
constexpr std::uint32_t kMax28BitTransfer = 256;
constexpr std::uint32_t kMax48BitTransfer = 65536;
// Element lists beyond this many pages are not believed: COUNT is 16 bits.
constexpr std::uint64_t kMaxElementPages = 0xFFFF;
constexpr std::uint32_t kFirstElementPages = 4;
constexpr double kZeroCelsiusKelvin = 273.15;
constexpr double kWarningKelvin = 333.0;
constexpr double kCriticalKelvin = 338.0;

namespace Code = Common::DataStructs::DeviceNotificationCode;
namespace Severity = Common::DataStructs::DeviceNotificationType;

// Byte ranges of the identity texts in IDENTIFY DEVICE data.
constexpr std::size_t kSerialByte = 20, kSerialLength = 20;
constexpr std::size_t kFirmwareByte = 46, kFirmwareLength = 8;
constexpr std::size_t kModelByte = 54, kModelLength = 40;
constexpr std::size_t kMediaSerialByte = 352, kMediaSerialLength = 60;

bool IsNoCount(std::uint64_t count)
{
    return count == 0 || count == kAllOnes48 + 1 || count == kAllOnes48;
}

QString HexNumber(std::uint64_t value)
{
    return Common::Utils::String::NumberToHex(value);
}

DeviceNotification Notification(std::int32_t id, std::int32_t type)
{
    DeviceNotification notification(id);
    notification.Type = type;
    return notification;
}

} // namespace

AtaDevice::AtaDevice(const StorageDevice& device, bool ignoreDcoSize, bool ignoreAmaxSize)
    : BasicDevice(device)
    , m_ignoreDcoSize(ignoreDcoSize)
    , m_ignoreAmaxSize(ignoreAmaxSize)
    , m_clock(ActionClock::System())
{
}

void AtaDevice::SetClock(std::shared_ptr<ActionClock> clock)
{
    if (clock)
        m_clock = std::move(clock);
}

Ata::Command AtaDevice::NewCommand(std::uint8_t code) const
{
    Ata::Command command;
    command.handle = m_handle;
    command.timeout = kAtaCommandTimeoutMs;
    command.command = code;
    return command;
}

// ---- command road ----------------------------------------------------------------------

ErrorCode AtaDevice::Passthrough(Ata::Command& command)
{
    const ErrorCode result = Platform::Passthrough(command);
    if (result != ErrorCode::Success)
        return result;
    // Judging its registers would ask for sense data again.
    if (command.command == Ata::Opcode::kRequestSenseDataExt)
        return ErrorCode::Success;
    return CheckCompletion(command);
}

ErrorCode AtaDevice::CheckCompletion(const Ata::Command& command)
{
    const std::uint8_t status = command.resultStatus;
    const bool settled = !(status & (Ata::Status::AlignmentError | Ata::Status::Busy));
    if (settled && Ata::Status::WantsSense(status, Id::SenseDataReporting(m_page03, m_page04)))
        return RequestSenseData();
    return Ata::Status::FromRegisters(status, command.resultError);
}

ErrorCode AtaDevice::RequestSenseData()
{
    Ata::Command command = NewCommand(Ata::Opcode::kRequestSenseDataExt);
    command.flags |= Ata::Command::Flag48Bit;
    const ErrorCode result = Passthrough(command);
    if (result != ErrorCode::Success)
        return result;
    const Ata::Status::Sense sense = Ata::Status::DecodeSense(command.resultLba);
    if (sense.none)
        return ErrorCode::Success;
    qCDebug(lcDevice).noquote() << *this << "SK" << HexNumber(sense.key) << "ASC" << HexNumber(sense.asc) << "ASCQ"
                                << HexNumber(sense.ascq);
    return Ata::Status::FromSense(sense);
}

ErrorCode AtaDevice::ReadLogPage(std::uint8_t log, std::uint16_t page, std::uint8_t pageCount, std::uint8_t* buffer,
                                 std::uint32_t length)
{
    qCInfo(lcDevice).noquote() << *this << "ReadLogPage()" << HexNumber(log) << page << pageCount << (buffer != nullptr)
                               << length;
    if (!buffer || pageCount == 0 || std::uint64_t(pageCount) * kLogPageBytes != length)
        return ErrorCode::InvalidBuffer;
    Ata::Command command = NewCommand(kReadLogExt);
    command.flags |= Ata::Command::Flag48Bit;
    command.device = kLbaDevice;
    command.SetDataIn(buffer, length, kLogPageBytes);
    command.count = pageCount;
    command.lba = std::uint64_t(log) | std::uint64_t(page & 0xFF) << 8 | std::uint64_t(page >> 8) << 32;
    return Passthrough(command);
}

// ---- identification --------------------------------------------------------------------

std::string AtaDevice::GetAtaString(std::size_t firstByte, std::size_t length) const
{
    return Id::String(m_identify, firstByte, length);
}

ErrorCode AtaDevice::ReadIdentifyBlock(Ata::Block& data)
{
    for (int attempt = 0; attempt < kIdentifyAttempts; ++attempt) {
        if (attempt > 0)
            m_clock->Sleep(100ms);
        // A marker fill shows a transfer that never reached the buffer.
        for (std::size_t i = 0; i < data.size(); i += 2) {
            data[i] = 0xEF;
            data[i + 1] = 0xBE;
        }
        Ata::Command command = NewCommand(kIdentifyDevice);
        command.flags |= Ata::Command::FlagDeviceReady;
        command.SetDataIn(data.data(), kBlockBytes, kBlockBytes);
        if (Passthrough(command) == ErrorCode::Success && Id::ChecksumValid(data))
            return ErrorCode::Success;
    }
    return ErrorCode::InvalidBuffer;
}

ErrorCode AtaDevice::ReadCapacity()
{
    Ata::Block data {};
    if (ReadIdentifyBlock(data) != ErrorCode::Success)
        return ErrorCode::InvalidBuffer;
    const Id::SectorSizes sizes = Id::ReadSectorSizes(data);
    if (sizes.physical > kMaxSectorSize || sizes.logical > kMaxSectorSize)
        return ErrorCode::NotSupported;
    m_identify = data;
    m_majorVersion = Id::MajorVersion(m_identify);

    StorageDevice& d = m_device;
    Refresh(d.LogicalSectorSize, sizes.logical);
    Refresh(d.PhysicalSectorSize, sizes.physical);
    if (sizes.offset)
        Refresh(d.LogicalSectorOffset, *sizes.offset);
    Refresh(d.Sectors, Id::Sectors(m_identify));
    Refresh(d.Size, d.Sectors * d.LogicalSectorSize);
    m_512ByteSectors = d.LogicalSectorSize == 512;

    const HiddenAreas areas = ReadHiddenAreas(d.Sectors);
    ApplyHiddenAreaFigures(areas);
    return ErrorCode::Success;
}

ErrorCode AtaDevice::Identify()
{
    Ata::Block data {};
    if (ReadIdentifyBlock(data) != ErrorCode::Success)
        return ErrorCode::InvalidBuffer;
    m_identify = data;

    m_page00 = {};
    m_page03 = {};
    m_page04 = {};
    Ata::Block page {};
    if (ReadLogPage(Id::LogAddress, Id::PageList, 1, page.data(), kLogPageBytes) == ErrorCode::Success
        && page[8] != 0) {
        m_page00 = page;
        for (std::uint8_t number : { Id::PageCapabilities, Id::PageCurrentSettings }) {
            if (!Id::ListsPage(m_page00, number))
                continue;
            page = {};
            if (ReadLogPage(Id::LogAddress, number, 1, page.data(), kLogPageBytes) == ErrorCode::Success
                && Id::PageValid(page, number))
                (number == Id::PageCapabilities ? m_page03 : m_page04) = page;
        }
    }

    m_majorVersion = Id::MajorVersion(m_identify);
    StorageDevice& d = m_device;
    d.Model = GetAtaString(kModelByte, kModelLength);
    d.Serial = GetAtaString(kSerialByte, kSerialLength);
    d.Firmware = GetAtaString(kFirmwareByte, kFirmwareLength);
    d.MediaSerial = GetAtaString(kMediaSerialByte, kMediaSerialLength);
    d.TrimType = Common::DataStructs::ToInt(GetTrimType());

    const Ata::Erase::SecurityState security = Ata::Erase::ReadSecurity(Id::Word(m_identify, 128));
    d.SecurityCapable = security.supported;
    d.SecurityLocked = security.locked;
    if (security.locked && !d.HasNotification(Code::SecurityLocked))
        d.Notifications.push_back(DeviceNotification::MakeWarning(Code::SecurityLocked, QString()));
    d.CommandSet = ToInt(Common::DataStructs::CommandSet::Ata);
    const std::string wwid = Id::Wwid(m_identify);
    if (!wwid.empty())
        d.WWID = wwid;

    LookupExternalDeviceDetails();
    if (d.Manufacturer.empty() || d.Manufacturer == "ATA")
        DetermineManufacturer(d.Model, d.Manufacturer);

    const Id::SectorSizes sizes = Id::ReadSectorSizes(m_identify);
    d.LogicalSectorSize = sizes.logical;
    d.PhysicalSectorSize = sizes.physical;
    if (sizes.offset)
        d.LogicalSectorOffset = *sizes.offset;
    d.Sectors = Id::Sectors(m_identify);
    d.Size = d.Sectors * d.LogicalSectorSize;

    if (const auto media = Id::MediaType(m_identify, m_majorVersion)) {
        d.MediaType = *media;
        if (*media == ToInt(Common::DataStructs::MediaType::Ssd))
            ReadSsdEndurance();
    }

    if (d.PhysicalSectorSize > kMaxSectorSize || d.LogicalSectorSize > kMaxSectorSize
        || (d.Model.empty() && d.Manufacturer.empty()))
        return ErrorCode::NotSupported;
    m_512ByteSectors = d.LogicalSectorSize == 512;

    UpdateProtectionInfo();
    DetectZoneType();

    d.SupportsSecureErase = security.supported;
    d.SupportsEnhancedSecureErase = security.enhancedSupported;
    d.SupportsSanitizeDeviceBlockErase = Id::SupportsBlockErase(m_identify);
    d.SupportsSanitizeDeviceCryptoScramble = Id::SupportsCryptoScramble(m_identify);
    d.SupportsSanitizeDeviceOverwrite = Id::SupportsOverwrite(m_identify);
    d.SupportsWriteSame = SupportsWriteSame();
    DetermineTcgSupport();
    d.SelfEncryptingDrive = d.SelfEncryptingDrive || Id::SelfEncrypting(m_identify);

    SizeElementList();
    return ErrorCode::Success;
}

ErrorCode AtaDevice::ReadSsdEndurance()
{
    Ata::Block page {};
    const ErrorCode result = ReadLogPage(Id::DeviceStatisticsLog, Id::SolidStatePage, 1, page.data(), kLogPageBytes);
    if (result == ErrorCode::Success)
        if (const auto used = Id::SsdPercentageUsed(page))
            m_device.SSDPercentageLifeUsed = *used;
    return result;
}

ErrorCode AtaDevice::DetectZoneType()
{
    Ata::Command command = NewCommand(Ata::Opcode::kExecuteDeviceDiagnostic);
    ErrorCode result = Passthrough(command);
    if (result == ErrorCode::Success && Id::HostManagedSignature(command.resultCount, command.resultLba)) {
        m_device.ZoneType = 2;
        return result;
    }
    if (Id::ListsPage(m_page00, Id::PageZonedInformation)) {
        Ata::Block page {};
        result = ReadLogPage(Id::LogAddress, Id::PageZonedInformation, 1, page.data(), kLogPageBytes);
        if (result == ErrorCode::Success && Id::PageValid(page, Id::PageZonedInformation))
            m_device.ZoneType = Id::ZoneTypeFromZonedPage(page);
    }
    if (Id::PageValid(m_page03, Id::PageCapabilities) && m_device.ZoneType == 0)
        m_device.ZoneType = Id::ZoneTypeFromCapabilities(m_page03);
    return result;
}

std::uint32_t AtaDevice::GetMaxTransferSectors()
{
    const std::uint32_t base = BasicDevice::GetMaxTransferSectors();
    if (m_512ByteSectors)
        return base;
    return std::min({ base, 256u, Id::Uses48Bit(m_identify) ? 65535u : 254u });
}

std::uint32_t AtaDevice::GetMaxWriteSameSectors()
{
    return kMaxWriteSameSectors;
}

// ---- firmware erasure ------------------------------------------------------------------

ErrorCode AtaDevice::FirmwareErase(FirmwareEraseType type)
{
    qCInfo(lcDevice).noquote() << *this << "FirmwareErase()" << ToInt(type);
    switch (type) {
    case FirmwareEraseType::SecureErase:
        return SecureErase(false);
    case FirmwareEraseType::Enhanced:
        return SecureErase(true);
    case FirmwareEraseType::SanitizeOverwrite:
        return SanitizeDeviceOverwrite(0, 1, false);
    case FirmwareEraseType::SanitizeBlock:
        return SanitizeDeviceBlockErase();
    case FirmwareEraseType::SanitizeCrypto:
        return SanitizeDeviceCryptoScramble();
    default:
        return BasicDevice::FirmwareErase(type);
    }
}

bool AtaDevice::SupportsFirmwareProgress(FirmwareEraseType type)
{
    return type == FirmwareEraseType::SanitizeOverwrite || type == FirmwareEraseType::SanitizeBlock
        || type == FirmwareEraseType::SanitizeCrypto;
}

ErrorCode AtaDevice::GetFirmwareProgress(FirmwareEraseType type, double& percent)
{
    percent = 0;
    if (!SupportsFirmwareProgress(type) || !Id::SupportsSanitize(m_identify))
        return ErrorCode::NotSupported;
    Ata::Command command = NewCommand(Ata::Erase::SanitizeCommand);
    command.flags |= Ata::Command::Flag48Bit;
    command.feature = Ata::Erase::FeatureStatus;
    command.device = Ata::Erase::SanitizeDevice(m_majorVersion);
    const ErrorCode result = Passthrough(command);
    if (result != ErrorCode::Success)
        return result;
    const std::uint16_t count = command.resultCount;
    if (count & 0x8000) {
        qCDebug(lcDevice).noquote() << *this << "SanitizeDevice Progress - Status reports success; CH"
                                    << HexNumber(count >> 8);
    } else {
        const std::uint64_t lba = command.resultLba;
        qCDebug(lcDevice).noquote() << *this << "SanitizeDevice Progress - Numerator" << (lba & 0xFFFF) << "LL"
                                    << HexNumber(lba & 0xFF) << "LM" << HexNumber(lba >> 8 & 0xFF) << "LH"
                                    << HexNumber(lba >> 16 & 0xFF) << "CH" << HexNumber(count >> 8);
    }
    percent = Ata::Erase::SanitizeProgress(count, command.resultLba);
    return ErrorCode::Success;
}

ErrorCode AtaDevice::EstimateFirmwareEraseTime(FirmwareEraseType type, std::uint64_t& seconds)
{
    if (type == FirmwareEraseType::SecureErase || type == FirmwareEraseType::Enhanced) {
        const std::uint32_t minutes
            = Ata::Erase::EraseMinutes(Id::Word(m_identify, type == FirmwareEraseType::SecureErase ? 89 : 90));
        if (minutes != 0) {
            seconds = std::uint64_t(minutes) * 60;
            return ErrorCode::Success;
        }
    }
    return BasicDevice::EstimateFirmwareEraseTime(type, seconds);
}

void AtaDevice::LogSecurityState(const char* step)
{
    const Ata::Erase::SecurityState s = Ata::Erase::ReadSecurity(Id::Word(m_identify, 128));
    qCDebug(lcDevice).noquote() << *this << step << "Security Enabled" << s.enabled << "Locked" << s.locked << "Frozen"
                                << s.frozen << "Expired" << s.expired;
}

ErrorCode AtaDevice::SendPasswordCommand(std::uint8_t code, const char* name, std::string_view password, bool maximum,
                                         bool master)
{
    qCInfo(lcDevice).noquote() << *this << name << "maximum" << maximum << "master" << master;
    if (!Id::Bit(m_identify, 128, 0))
        return ErrorCode::NotSupported;
    if (password.size() > Ata::Erase::MaxPasswordLength)
        return ErrorCode::InvalidPassword;
    Ata::Erase::PasswordOptions options;
    options.master = master;
    options.maximum = code == kSecuritySetPassword && maximum;
    if (code == kSecuritySetPassword && master)
        options.masterPasswordId = Ata::Erase::NextMasterPasswordId(Id::Word(m_identify, 92));
    Ata::Block block = Ata::Erase::PasswordBlock(password, options);
    Ata::Command command = NewCommand(code);
    command.SetDataOut(block.data(), kBlockBytes, kBlockBytes);
    const ErrorCode result = Passthrough(command);
    block.fill(0);
    if (result == ErrorCode::Success)
        Identify();
    return result;
}

ErrorCode AtaDevice::SecuritySetPassword(std::string_view password, bool maximum, bool master)
{
    return SendPasswordCommand(kSecuritySetPassword, "SecuritySetPassword()", password, maximum, master);
}

ErrorCode AtaDevice::SecurityUnlock(std::string_view password, bool master)
{
    return SendPasswordCommand(kSecurityUnlock, "SecurityUnlock()", password, false, master);
}

ErrorCode AtaDevice::SecurityDisablePassword(std::string_view password, bool master)
{
    return SendPasswordCommand(kSecurityDisablePassword, "SecurityDisablePassword()", password, false, master);
}

ErrorCode AtaDevice::UnlockWithBuiltInPassword(bool master)
{
    return SecurityUnlock(BuildSecrets::AtaSecurityPassword, master);
}

ErrorCode AtaDevice::DisableBuiltInPassword(bool master)
{
    return SecurityDisablePassword(BuildSecrets::AtaSecurityPassword, master);
}

ErrorCode AtaDevice::SecurityEraseUnit(std::string_view password, bool master, bool enhanced)
{
    qCInfo(lcDevice).noquote() << *this << "SecurityEraseUnit()"
                               << "master" << master << "enhanced" << enhanced;
    if (!Id::Bit(m_identify, 128, 0))
        return ErrorCode::NotSupported;
    if (password.size() > Ata::Erase::MaxPasswordLength)
        return ErrorCode::InvalidPassword;
    Ata::Command prepare = NewCommand(kSecurityErasePrepare);
    const ErrorCode prepared = Passthrough(prepare);
    if (prepared != ErrorCode::Success) {
        qCWarning(lcDevice).noquote() << *this << "Failed to perform Security Erase Prepare." << ToInt(prepared);
        return prepared;
    }
    Ata::Erase::PasswordOptions options;
    options.master = master;
    options.enhanced = enhanced;
    Ata::Block block = Ata::Erase::PasswordBlock(password, options);
    Ata::Command command = NewCommand(kSecurityEraseUnit);
    command.timeout = Platform::GetMaxPassthroughTimeout();
    command.SetDataOut(block.data(), kBlockBytes, kBlockBytes);
    const ErrorCode result = Passthrough(command);
    block.fill(0);
    return result;
}

ErrorCode AtaDevice::SecureErase(bool enhanced)
{
    if (enhanced && m_quirk.OverrideEnhancedSecureErase) {
        qCInfo(lcDevice).noquote() << *this << "Quirk mode! Preventing Enhanced SecureErase";
        return ErrorCode::NotSupported;
    }
    if (!enhanced && m_quirk.OverrideSecureErase) {
        qCInfo(lcDevice).noquote() << *this << "Quirk mode! Preventing SecureErase";
        return ErrorCode::NotSupported;
    }
    const std::string_view password = BuildSecrets::AtaSecurityPassword;
    ErrorCode result = ErrorCode::Success;
    for (int attempt = 0;; ++attempt) {
        Identify();
        LogSecurityState("1.");
        const Ata::Erase::SecurityState state = Ata::Erase::ReadSecurity(Id::Word(m_identify, 128));
        if (state.frozen) {
            qCWarning(lcDevice).noquote() << *this << "Cannot perform SecureErase when device is Security Frozen";
            return ErrorCode::DeviceNotReady;
        }
        if (!state.enabled) {
            const ErrorCode set = SecuritySetPassword(password, false, false);
            if (set != ErrorCode::Success) {
                qCWarning(lcDevice).noquote()
                    << *this << "Failed to perform Security Set Password. Result=" << ToInt(set);
                return set;
            }
        }
        LogSecurityState("2.");

        m_clock->Sleep(50ms);
        const std::int64_t start = m_clock->SteadyNanoseconds();
        const std::uint32_t minutes = Ata::Erase::EraseMinutes(Id::Word(m_identify, enhanced ? 90 : 89));
        const std::int64_t limitSeconds = std::int64_t(minutes) * 60 + kEraseMarginSeconds;

        result = SecurityEraseUnit(password, false, enhanced);
        if (result == ErrorCode::Success) {
            qCInfo(lcDevice).noquote() << *this << "Entering SecureErase status check";
            AlignedBuffer sector;
            bool readBack = false;
            if (sector.Resize(GetLogicalSectorSize())) {
                sector.SetFirstSector(0);
                sector.SetSectorCount(1);
                while ((m_clock->SteadyNanoseconds() - start) / 1'000'000'000 <= limitSeconds) {
                    if (Read(sector) == ErrorCode::Success) {
                        readBack = true;
                        break;
                    }
                    m_clock->Sleep(3s);
                }
            }
            qCInfo(lcDevice).noquote() << *this << "Leaving SecureErase status check";
            // A drive that never reads again cannot be called erased.
            if (!readBack) {
                qCWarning(lcDevice).noquote()
                    << *this << "SecureErase: the drive did not become readable within" << limitSeconds << "seconds";
                result = ErrorCode::DeviceNotReady;
            }
            break;
        }
        qCWarning(lcDevice).noquote() << *this << "Failed to perform Security Erase Unit." << ToInt(result);
        if (attempt >= kEraseUnitRetries)
            break;
        qCWarning(lcDevice).noquote() << *this << "Retrying Security Erase Unit. Attempt" << attempt + 1;
    }

    Identify();
    LogSecurityState("3.");
    Ata::Erase::SecurityState state = Ata::Erase::ReadSecurity(Id::Word(m_identify, 128));
    if (state.locked) {
        const ErrorCode unlocked = SecurityUnlock(password, false);
        if (unlocked != ErrorCode::Success)
            qCWarning(lcDevice).noquote() << *this << "Failed to perform Security Unlock." << ToInt(unlocked);
        state = Ata::Erase::ReadSecurity(Id::Word(m_identify, 128));
    }
    if (state.enabled) {
        const ErrorCode disabled = SecurityDisablePassword(password, false);
        if (disabled != ErrorCode::Success)
            qCWarning(lcDevice).noquote() << *this << "Failed to perform Security Disable Password." << ToInt(disabled);
    }
    LogSecurityState("4.");
    return result;
}

ErrorCode AtaDevice::Sanitize(SanitizeMethod method, std::uint16_t count, std::uint64_t lba)
{
    struct MethodText {
        bool Common::DataStructs::StorageDeviceQuirk::*quirk;
        int bit;
        std::uint16_t feature;
        const char* quirkText;
        const char* statusText;
    };
    static const MethodText kMethods[] = {
        { &Common::DataStructs::StorageDeviceQuirk::OverrideSanitizeDeviceOverwrite, 14, Ata::Erase::FeatureOverwrite,
          "Quirk mode! Preventing Sanitize Device Overwrite",
          "Status EXT command failed; continuing with Sanitize Device Overwrite anyways. LBA" },
        { &Common::DataStructs::StorageDeviceQuirk::OverrideSanitizeDeviceBlockErase, 15, Ata::Erase::FeatureBlockErase,
          "Quirk mode! Preventing Sanitize Device Block Erase",
          "Status EXT command failed; continuing with Sanitize Device Block Erase anyways. LBA" },
        { &Common::DataStructs::StorageDeviceQuirk::OverrideSanitizeDeviceCryptoScramble, 13,
          Ata::Erase::FeatureCryptoScramble, "Quirk mode! Preventing Sanitize Device Crypto Erase",
          "Status EXT command failed; continuing with Sanitize Device Crypto Scramble anyways. LBA" },
    };
    const MethodText& m = kMethods[static_cast<int>(method)];
    if (m_quirk.*(m.quirk)) {
        qCInfo(lcDevice).noquote() << *this << m.quirkText;
        return ErrorCode::NotSupported;
    }
    if (!Id::SupportsSanitize(m_identify) || !Id::Bit(m_identify, 59, m.bit))
        return ErrorCode::NotSupported;

    const std::uint8_t device = Ata::Erase::SanitizeDevice(m_majorVersion);
    Ata::Command status = NewCommand(Ata::Erase::SanitizeCommand);
    status.flags |= Ata::Command::Flag48Bit;
    status.feature = Ata::Erase::FeatureStatus;
    status.count = Ata::Erase::StatusClearCount(m_majorVersion);
    status.device = device;
    if (Passthrough(status) != ErrorCode::Success)
        qCWarning(lcDevice).noquote() << *this << m.statusText << HexNumber(status.resultLba);

    Ata::Command command = NewCommand(Ata::Erase::SanitizeCommand);
    command.flags |= Ata::Command::Flag48Bit;
    command.feature = m.feature;
    command.count = count;
    command.lba = lba;
    command.device = device;
    return Passthrough(command);
}

ErrorCode AtaDevice::SanitizeDeviceOverwrite(std::uint32_t pattern, std::uint8_t passes, bool invert)
{
    qCInfo(lcDevice).noquote() << *this << "SanitizeDeviceOverwrite()" << HexNumber(pattern) << passes << invert;
    if (m_quirk.OverrideSanitizeDeviceOverwrite || !Id::SupportsOverwrite(m_identify))
        return Sanitize(SanitizeMethod::Overwrite, 0, 0);
    if (passes > Ata::Erase::MaxOverwritePasses)
        return ErrorCode::InvalidParameter;
    return Sanitize(SanitizeMethod::Overwrite, Ata::Erase::OverwriteCount(m_majorVersion, passes, invert),
                    Ata::Erase::OverwriteLba(pattern));
}

ErrorCode AtaDevice::SanitizeDeviceBlockErase()
{
    return Sanitize(SanitizeMethod::BlockErase, Ata::Erase::MethodCount(m_majorVersion), Ata::Erase::BlockEraseKey);
}

ErrorCode AtaDevice::SanitizeDeviceCryptoScramble()
{
    return Sanitize(SanitizeMethod::CryptoScramble, Ata::Erase::MethodCount(m_majorVersion),
                    Ata::Erase::CryptoScrambleKey);
}

ErrorCode AtaDevice::SoftwareSettingsPreservation(bool enable)
{
    qCInfo(lcDevice).noquote() << *this << "SoftwareSettingsPreservation()" << enable;
    Ata::Command command = NewCommand(kSetFeatures);
    command.feature = enable ? kEnableSataFeature : kDisableSataFeature;
    command.count = kSoftwareSettingsPreservation;
    ErrorCode result = Passthrough(command);
    if (result != ErrorCode::Success)
        return result;
    result = Identify();
    if (result != ErrorCode::Success)
        return result;
    Ata::Block block {};
    result = DcoIdentify(block);
    if (result != ErrorCode::Success)
        return result;
    return Ata::Dco::ChecksumValid(block) ? ErrorCode::Success : ErrorCode::DeviceError;
}

// ---- hidden areas ----------------------------------------------------------------------

bool AtaDevice::SupportsHpa() const
{
    return Id::Bit(m_identify, 82, 10);
}
bool AtaDevice::SupportsDco() const
{
    return Id::Bit(m_identify, 83, 11);
}
bool AtaDevice::SupportsAmax() const
{
    return m_majorVersion >= kFirstAmaxVersion && Id::Bit(m_identify, 119, 8);
}

ErrorCode AtaDevice::GetNativeMaxSectors(std::uint64_t& sectors)
{
    sectors = 0;
    if (!SupportsHpa())
        return ErrorCode::NotSupported;
    const bool extended = Id::Uses48Bit(m_identify);
    Ata::Command command
        = NewCommand(extended ? Ata::Opcode::kReadNativeMaxAddressExt : Ata::Opcode::kReadNativeMaxAddress);
    command.device = kLbaDevice;
    if (extended)
        command.flags |= Ata::Command::Flag48Bit;
    const ErrorCode result = Passthrough(command);
    if (result != ErrorCode::Success)
        return result;
    std::uint64_t lba = command.resultLba;
    // A 28-bit command returns LBA 27:24 in the DEVICE register.
    if (!extended)
        lba = (lba & 0xFFFFFF) | std::uint64_t(command.resultDevice & 0x0F) << 24;
    sectors = lba == 0 ? 0 : lba + 1;
    return result;
}

ErrorCode AtaDevice::SetMaxAddress(std::uint64_t sectors, bool volatileValue)
{
    qCInfo(lcDevice).noquote() << *this << "SetMaxAddress()" << sectors << volatileValue;
    if (!SupportsHpa())
        return ErrorCode::NotSupported;
    const bool extended = Id::Uses48Bit(m_identify);
    if (sectors == 0 || (!extended && sectors - 1 > kMax28BitLba) || sectors - 1 > kAllOnes48)
        return ErrorCode::InvalidParameter;
    std::uint64_t native = 0;
    ErrorCode result = GetNativeMaxSectors(native);
    if (result != ErrorCode::Success)
        return result;
    Ata::Command command = NewCommand(extended ? kSetMaxAddressExt : kSetMaxAddress);
    command.device = kLbaDevice;
    if (extended)
        command.flags |= Ata::Command::Flag48Bit;
    command.lba = sectors - 1;
    command.count = volatileValue ? 1 : 0;
    result = Passthrough(command);
    if (result == ErrorCode::Success)
        Identify();
    return result;
}

ErrorCode AtaDevice::DcoIdentify(Ata::Block& block)
{
    if (!SupportsDco())
        return ErrorCode::NotSupported;
    Ata::Command command = NewCommand(kDeviceConfiguration);
    command.feature = kDcoIdentify;
    command.SetDataIn(block.data(), kBlockBytes, kBlockBytes);
    return Passthrough(command);
}

ErrorCode AtaDevice::GetDcoMaxSectors(std::uint64_t& sectors)
{
    sectors = 0;
    Ata::Block block {};
    const ErrorCode result = DcoIdentify(block);
    if (result != ErrorCode::Success)
        return result;
    if (!Ata::Dco::ChecksumValid(block))
        return ErrorCode::InvalidBuffer;
    sectors = Ata::Dco::MaxSectors(block);
    return ErrorCode::Success;
}

ErrorCode AtaDevice::DcoRestore()
{
    if (!SupportsDco())
        return ErrorCode::NotSupported;
    Ata::Command command = NewCommand(kDeviceConfiguration);
    command.feature = kDcoRestore;
    const ErrorCode result = Passthrough(command);
    if (result == ErrorCode::Success)
        Identify();
    return result;
}

ErrorCode AtaDevice::DcoSetMaxSectors(std::uint64_t sectors)
{
    qCInfo(lcDevice).noquote() << *this << "DcoSetMaxSectors()" << sectors;
    if (sectors == 0)
        return ErrorCode::InvalidParameter;
    if (!SupportsDco())
        return ErrorCode::NotSupported;
    Ata::Block block {};
    ErrorCode result = DcoIdentify(block);
    if (result != ErrorCode::Success)
        return result;
    if (!Ata::Dco::ChecksumValid(block))
        return ErrorCode::InvalidBuffer;
    Ata::Dco::SetMaxSectors(block, sectors);
    Ata::Command command = NewCommand(kDeviceConfiguration);
    command.feature = kDcoSet;
    command.SetDataOut(block.data(), kBlockBytes, kBlockBytes);
    return Passthrough(command);
}

ErrorCode AtaDevice::AccessibleMaxSetSectors(std::uint64_t sectors)
{
    qCInfo(lcDevice).noquote() << *this << "AccessibleMaxSetSectors()" << sectors;
    if (!SupportsAmax())
        return ErrorCode::NotSupported;
    // A limit of 0 would leave the drive with one sector.
    if (sectors == 0 || sectors - 1 > kAllOnes48)
        return ErrorCode::InvalidParameter;
    Ata::Command command = NewCommand(kGetNativeMaxAddressExt);
    command.flags |= Ata::Command::Flag48Bit;
    command.feature = kSetAccessibleMax;
    command.lba = sectors - 1;
    const ErrorCode result = Passthrough(command);
    if (result == ErrorCode::Success)
        Identify();
    return result;
}

AtaDevice::HiddenAreas AtaDevice::ReadHiddenAreas(std::uint64_t sectors)
{
    HiddenAreas areas;
    areas.supportsHpa = SupportsHpa();
    if (areas.supportsHpa && Id::Bit(m_identify, 85, 10)) {
        areas.hpaEnabled = true;
        if (m_quirk.OverrideHpa) {
            qCDebug(lcDevice).noquote() << *this << "Quirk mode! Ignoring reported HPA size";
            areas.result = ErrorCode::NotSupported;
        } else {
            std::uint64_t native = 0;
            areas.result = GetNativeMaxSectors(native);
            if (!IsNoCount(native)) {
                areas.sectorsHpa = native;
                areas.hpaCurrently = native > sectors;
            }
        }
    }

    areas.supportsDco = SupportsDco();
    if (areas.supportsDco && Id::Bit(m_identify, 86, 11)) {
        areas.dcoEnabled = true;
        if (m_ignoreDcoSize) {
            qCInfo(lcDevice).noquote() << *this << "User configured software to ignore device reported DCO size";
        } else if (m_quirk.OverrideDco) {
            qCInfo(lcDevice).noquote() << *this << "Quirk mode! Ignoring reported DCO size";
        } else {
            std::uint64_t dco = 0;
            areas.result = GetDcoMaxSectors(dco);
            if (IsNoCount(dco)) {
                areas.dcoLocked = true;
            } else {
                areas.sectorsDco = dco;
                const std::uint64_t visible = areas.sectorsHpa != 0 ? areas.sectorsHpa : sectors;
                areas.dcoCurrently = dco > visible;
            }
        }
    }

    areas.supportsAmax = SupportsAmax();
    if (areas.supportsAmax) {
        if (m_ignoreAmaxSize) {
            qCInfo(lcDevice).noquote() << *this << "User configured software to ignore device reported AMAX size";
        } else if (m_quirk.OverrideAmax) {
            qCInfo(lcDevice).noquote() << *this << "Quirk mode! Ignoring reported AMAX size";
        } else {
            Ata::Command command = NewCommand(kGetNativeMaxAddressExt);
            command.flags |= Ata::Command::Flag48Bit;
            command.feature = kGetNativeMax;
            areas.result = Passthrough(command);
            if (areas.result == ErrorCode::Success) {
                const std::uint64_t native = command.resultLba == 0 ? 0 : command.resultLba + 1;
                if (!IsNoCount(native)) {
                    areas.amaxFound = true;
                    areas.sectorsAmax = native;
                    const std::uint64_t visible = areas.sectorsDco != 0 ? areas.sectorsDco
                        : areas.sectorsHpa != 0                         ? areas.sectorsHpa
                                                                        : sectors;
                    areas.amaxCurrently = native > visible;
                }
            }
        }
    }
    return areas;
}

void AtaDevice::ApplyHiddenAreaFigures(const HiddenAreas& areas)
{
    StorageDevice& d = m_device;
    Refresh(d.SectorsHPA, areas.sectorsHpa);
    Refresh(d.SectorsDCO, areas.sectorsDco);
    Refresh(d.SectorsAMAX, areas.sectorsAmax);
    Refresh(d.SupportsHpa, areas.supportsHpa);
    Refresh(d.HpaEnabled, areas.hpaEnabled);
    Refresh(d.HpaCurrently, areas.hpaCurrently);
    Refresh(d.SupportsDco, areas.supportsDco);
    Refresh(d.DcoEnabled, areas.dcoEnabled);
    Refresh(d.DcoLockCurrently, areas.dcoLocked);
    Refresh(d.DcoCurrently, areas.dcoCurrently);
    Refresh(d.SupportsAmax, areas.supportsAmax);
    if (areas.amaxFound)
        Refresh(d.AmaxEnabled, true);
    Refresh(d.AmaxCurrently, areas.amaxCurrently);
}

ErrorCode AtaDevice::UpdateProtectionInfo()
{
    StorageDevice& d = m_device;
    const HiddenAreas areas = ReadHiddenAreas(d.Sectors);
    ApplyHiddenAreaFigures(areas);
    if (areas.dcoLocked && !d.HasNotification(Code::DcoLocked))
        d.Notifications.push_back(Notification(Code::DcoLocked, Severity::Error));
    if (areas.dcoCurrently && !d.HasNotification(Code::Dco))
        d.Notifications.push_back(Notification(Code::Dco, Severity::Information));
    if (!d.DcoLockCurrently && d.HasNotification(Code::DcoLocked))
        d.RemoveNotification(Code::DcoLocked);
    const ErrorCode result = areas.result;

    const bool securitySupported = Id::Bit(m_identify, 128, 0);
    if (securitySupported)
        d.SecurityFrozenCurrently = Id::Bit(m_identify, 128, 3);
    if (!m_protectionInfoCaptured) {
        const std::uint64_t beyondHpa = d.SectorsHPA != 0 ? d.SectorsHPA : d.Sectors;
        if (d.HpaCurrently && d.SectorsHPA > d.Sectors)
            m_hpaAreaOnCreate = { d.SectorsHPA - d.Sectors, d.Sectors };
        if (d.DcoCurrently && d.SectorsDCO > beyondHpa)
            m_dcoAreaOnCreate = { d.SectorsDCO - beyondHpa, beyondHpa };
        d.HpaOnCreate = d.HpaOnCreate || d.HpaCurrently;
        d.DcoOnCreate = d.DcoOnCreate || d.DcoCurrently;
        d.AmaxOnCreate = d.AmaxOnCreate || d.AmaxCurrently;
        d.DcoLockOnCreate = d.DcoLockOnCreate || d.DcoLockCurrently;
        if (securitySupported)
            d.SecurityFrozenOnCreate = d.SecurityFrozenOnCreate || d.SecurityFrozenCurrently;
        m_protectionInfoCaptured = true;
    }
    return result;
}

// ---- sector transfer, trim, write same, trusted commands -------------------------------

ErrorCode AtaDevice::TransferSectors(AlignedBuffer& buffer, bool write)
{
    const std::uint32_t sectorSize = GetLogicalSectorSize();
    if (!buffer.Data() || buffer.Size() == 0 || buffer.Size() % sectorSize != 0)
        return ErrorCode::InvalidBuffer;
    const bool extended = Id::Uses48Bit(m_identify);
    // A larger transfer would wrap COUNT and move fewer sectors than asked.
    if (buffer.Size() / sectorSize > (extended ? kMax48BitTransfer : kMax28BitTransfer))
        return ErrorCode::InvalidParameter;
    Ata::Command command
        = NewCommand(write ? (extended ? kWriteDmaExt : kWriteDma) : (extended ? kReadDmaExt : kReadDma));
    command.flags |= Ata::Command::FlagDma;
    if (extended)
        command.flags |= Ata::Command::Flag48Bit;
    command.device = kLbaDevice;
    command.lba = buffer.FirstSector();
    if (write)
        command.SetDataOut(buffer.Data(), buffer.Size(), sectorSize);
    else
        command.SetDataIn(buffer.Data(), buffer.Size(), sectorSize);
    return Passthrough(command);
}

ErrorCode AtaDevice::Read(AlignedBuffer& buffer)
{
    if (m_512ByteSectors)
        return BasicDevice::Read(buffer);
    NoteAccess(buffer);
    return TransferSectors(buffer, false);
}

ErrorCode AtaDevice::Write(AlignedBuffer& buffer)
{
    if (m_512ByteSectors)
        return BasicDevice::Write(buffer);
    NoteAccess(buffer);
    return TransferSectors(buffer, true);
}

bool AtaDevice::SupportsWriteSame()
{
    return Id::Bit(m_identify, 206, 2);
}

ErrorCode AtaDevice::WriteSame(const WriteSameRequest& request)
{
    if (!SupportsWriteSame())
        return ErrorCode::NotSupported;
    if (request.Count == 0 || !request.Pattern)
        return ErrorCode::InvalidParameter;
    NoteAccess(request.FirstSector, request.Count);
    const std::uint32_t sectorSize = GetLogicalSectorSize();
    AlignedBuffer pattern;
    if (!pattern.Resize(sectorSize))
        return ErrorCode::OutOfMemory;
    if (!request.Pattern->Fill(pattern.Data(), sectorSize))
        return ErrorCode::InvalidBuffer;

    const auto writeLog = [&](std::uint8_t log, void* data, std::uint32_t length, std::uint32_t unit) {
        Ata::Command command = NewCommand(kWriteLogExt);
        command.flags |= Ata::Command::Flag48Bit;
        command.device = kLbaDevice;
        command.lba = log;
        command.SetDataOut(data, length, unit);
        return Passthrough(command);
    };
    const auto statusRejected = [&] {
        Ata::Block status {};
        return ReadLogPage(Ata::Data::SctCommandStatusLog, 0, 1, status.data(), kLogPageBytes) != ErrorCode::Success
            || Ata::Data::SctRejected(status);
    };

    Ata::Block block = Ata::Data::SctWriteSameBlock(request.FirstSector, request.Count);
    ErrorCode result = writeLog(Ata::Data::SctCommandStatusLog, block.data(), kBlockBytes, kBlockBytes);
    if (result != ErrorCode::Success)
        return result;
    if (statusRejected())
        return ErrorCode::DeviceError;
    result = writeLog(Ata::Data::SctDataTransferLog, pattern.Data(), sectorSize, sectorSize);
    if (result != ErrorCode::Success)
        return result;
    return statusRejected() ? ErrorCode::DeviceError : ErrorCode::Success;
}

bool AtaDevice::SupportsTrim()
{
    return m_majorVersion >= kFirstTrimVersion && Id::Bit(m_identify, 169, 0);
}

Common::DataStructs::TrimType AtaDevice::GetTrimType()
{
    using Common::DataStructs::TrimType;
    if (!SupportsTrim())
        return TrimType::None;
    return Id::Bit(m_identify, 69, 14) || Id::Bit(m_identify, 69, 5) ? TrimType::Determinate : TrimType::Indeterminate;
}

ErrorCode AtaDevice::Trim()
{
    if (m_quirk.OverrideTrim) {
        qCInfo(lcDevice).noquote() << *this << "Quirk mode! Preventing Trim";
        return ErrorCode::NotSupported;
    }
    if (!SupportsTrim())
        return ErrorCode::NotSupported;
    std::vector<Ata::Block> blocks = Ata::Data::TrimBlocks(m_device.Sectors);
    if (blocks.empty())
        return ErrorCode::Unknown;
    ErrorCode first = ErrorCode::Success;
    for (Ata::Block& block : blocks) {
        Ata::Command command = NewCommand(kDataSetManagement);
        command.flags |= Ata::Command::FlagDma | Ata::Command::Flag48Bit;
        command.feature = kTrimFeature;
        command.SetDataOut(block.data(), kBlockBytes, kBlockBytes);
        const ErrorCode result = Passthrough(command);
        if (result != ErrorCode::Success) {
            qCWarning(lcDevice).noquote() << *this << "Failed to trim ranges." << ToInt(result);
            if (first == ErrorCode::Success)
                first = result;
        }
    }
    return first;
}

ErrorCode AtaDevice::TrustedCommand(bool send, std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                                    std::uint32_t length)
{
    if (!Id::Bit(m_identify, 48, 0))
        return ErrorCode::NotSupported;
    Ata::Command command = NewCommand(send ? kTrustedSend : kTrustedReceive);
    command.flags |= Ata::Command::FlagDeviceReady;
    command.feature = protocol;
    if (send)
        command.SetDataOut(buffer, length, kBlockBytes);
    else
        command.SetDataIn(buffer, length, kBlockBytes);
    // The transfer length in 512-byte units spans COUNT 7:0 (low) and LBA 7:0 (high).
    command.lba = std::uint64_t(command.count >> 8) | std::uint64_t(specific) << 8;
    command.count &= 0xFF;
    return Passthrough(command);
}

ErrorCode AtaDevice::SecuritySend(std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                                  std::uint32_t length)
{
    return TrustedCommand(true, protocol, specific, buffer, length);
}

ErrorCode AtaDevice::SecurityReceive(std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                                     std::uint32_t length)
{
    return TrustedCommand(false, protocol, specific, buffer, length);
}

// ---- SMART -----------------------------------------------------------------------------

bool AtaDevice::SupportsSmart()
{
    return Id::Bit(m_identify, 82, 0) && Id::Bit(m_identify, 85, 0);
}

Ata::Command AtaDevice::SmartCommand(std::uint16_t feature, std::uint8_t lbaLow) const
{
    Ata::Command command = NewCommand(Ata::Smart::Command);
    command.feature = feature;
    command.lba = Ata::Smart::LbaKey | lbaLow;
    return command;
}

ErrorCode AtaDevice::SmartRead(std::uint16_t feature, std::uint8_t lbaLow, Ata::Block& block)
{
    Ata::Command command = SmartCommand(feature, lbaLow);
    command.SetDataIn(block.data(), kBlockBytes, kBlockBytes);
    const ErrorCode result = Passthrough(command);
    if (result != ErrorCode::Success)
        return result;
    return Ata::Smart::ThresholdExceeded(command.resultLba) ? ErrorCode::DeviceError : ErrorCode::Success;
}

void AtaDevice::ParseSmartAttributes(const Ata::SmartData& data, const Ata::SmartDataThresholds& thresholds,
                                     std::vector<Common::DataStructs::SmartAttribute>& attributes)
{
    std::vector<std::uint8_t> unknown;
    for (auto& attribute : Ata::Smart::Attributes(data, thresholds, unknown))
        attributes.push_back(std::move(attribute));
    if (unknown.empty() || m_unknownAttributesLogged)
        return;
    m_unknownAttributesLogged = true;
    std::vector<std::string> ids;
    for (std::uint8_t id : unknown)
        ids.push_back(std::to_string(id));
    qCInfo(lcDevice).noquote() << *this << "Unknown Attribute" << (ids.size() == 1 ? "ID" : "IDs")
                               << QString::fromStdString(Common::Utils::String::Join(ids, ", "));
}

ErrorCode AtaDevice::GatherSmartData(Common::DataStructs::Smart& smart)
{
    if (m_quirk.OverrideSmart) {
        qCInfo(lcDevice).noquote() << *this << "Quirk mode! Preventing GatherSmartData";
        return ErrorCode::NotSupported;
    }
    if (!SupportsSmart())
        return ErrorCode::NotSupported;
    smart.SmartAttributes.clear();

    Ata::SmartData data {};
    ErrorCode result = SmartRead(Ata::Smart::FeatureReadData, 0, data);
    if (result != ErrorCode::Success)
        return result;
    m_smart = data;
    Ata::SmartDataThresholds thresholds {};
    result = SmartRead(Ata::Smart::FeatureReadThresholds, 0x01, thresholds);
    if (result != ErrorCode::Success)
        return result;
    ParseSmartAttributes(data, thresholds, smart.SmartAttributes);

    Ata::Command status = SmartCommand(Ata::Smart::FeatureReturnStatus, 0);
    result = Passthrough(status);
    if (result != ErrorCode::Success)
        return result;
    smart.OverallHealth = Ata::Smart::ReportsFailing(status.resultLba) ? "FAILED!" : "PASSED";

    const ErrorCode logResult = GetSelfTestLog(smart);
    UpdateSmartNotifications();
    return logResult;
}

void AtaDevice::UpdateSmartNotifications()
{
    using Common::DataStructs::SelfTestType;
    StorageDevice& d = m_device;
    const QString warnings = Ata::Smart::Warnings(d.PreWipeSmartData, d.PostWipeSmartData);
    if (warnings.isEmpty())
        d.RemoveNotification(Code::SmartErrors);
    else if (d.HasNotification(Code::SmartErrors))
        d.SetNotificationText(Code::SmartErrors, warnings);
    else
        d.Notifications.push_back(DeviceNotification::MakeWarning(Code::SmartErrors, warnings));

    if (SupportsSelfTest(SelfTestType::Short)) {
        if (d.HasNotification(Code::SelfTests))
            return;
        const struct {
            SelfTestType type;
            const char* key;
            const char* text;
        } kinds[] = {
            { SelfTestType::Short, "Short", QT_TRANSLATE_NOOP("AtaDevice", "Short: %1") },
            { SelfTestType::Conveyance, "Conveyance", QT_TRANSLATE_NOOP("AtaDevice", "\nConveyance: %1") },
            { SelfTestType::Extended, "Extended", QT_TRANSLATE_NOOP("AtaDevice", "\nExtended: %1") },
        };
        QString text;
        for (const auto& kind : kinds) {
            if (!SupportsSelfTest(kind.type))
                continue;
            const std::uint32_t minutes = GetSelfTestDuration(kind.type);
            d.SupportedSelfTestsAndTimes.emplace_back(kind.key, std::to_string(minutes), "string");
            text += QCoreApplication::translate("AtaDevice", kind.text)
                        .arg(QString::fromStdString(FormatSelfTestDuration(minutes)));
        }
        d.Notifications.push_back(MakeDeviceNotification(Code::SelfTests, text.toStdString()));
    } else if (d.HasNotification(Code::SelfTests)) {
        d.SupportedSelfTestsAndTimes.clear();
        d.RemoveNotification(Code::SelfTests);
    }
}

ErrorCode AtaDevice::GetErrorLogCount(std::uint64_t& count)
{
    if (!SupportsSmart())
        return ErrorCode::NotSupported;
    Ata::Block log {};
    const ErrorCode result = SmartRead(Ata::Smart::FeatureReadLog, Ata::Smart::SummaryErrorLog, log);
    if (result != ErrorCode::Success)
        return result;
    count = Ata::Smart::ErrorLogCount(log);
    return ErrorCode::Success;
}

Common::DataStructs::DeviceTemperature AtaDevice::GetTemperature()
{
    Common::DataStructs::DeviceTemperature temperature;
    Common::DataStructs::Smart scratch;
    if (GatherSmartData(scratch) != ErrorCode::Success)
        return temperature;
    std::string raw = scratch.GetAttributeValue("Temperature_Celsius");
    if (raw.empty())
        raw = scratch.GetAttributeValue("Airflow_Temperature_Cel");
    if (!raw.empty())
        temperature.CurrentKelvin = Ata::Smart::LeadingNumber(raw) + kZeroCelsiusKelvin;
    temperature.WarningKelvin = kWarningKelvin;
    temperature.CriticalKelvin = kCriticalKelvin;
    temperature.IsOverheated = temperature.CurrentKelvin >= kWarningKelvin;
    return temperature;
}

// ---- self-tests ------------------------------------------------------------------------

bool AtaDevice::SupportsSelfTest(Common::DataStructs::SelfTestType type)
{
    return Ata::SelfTest::Supports(m_smart, type);
}

std::uint32_t AtaDevice::GetSelfTestDuration(Common::DataStructs::SelfTestType type)
{
    return Ata::SelfTest::DurationMinutes(m_smart, type);
}

ErrorCode AtaDevice::StartSelfTest(Common::DataStructs::SelfTestType type, bool captive)
{
    using Common::DataStructs::SelfTestType;
    qCInfo(lcDevice).noquote() << *this << "StartSelfTest()" << ToInt(type) << captive;
    if (!SupportsSmart() || !SupportsSelfTest(type))
        return ErrorCode::NotSupported;
    std::uint8_t subcommand = Ata::SelfTest::Subcommand(type);
    if (captive) {
        if (type == SelfTestType::Abort)
            return ErrorCode::NotSupported;
        subcommand |= Ata::SelfTest::CaptiveBit;
    }
    Ata::Command command = SmartCommand(Ata::Smart::FeatureExecuteOffline, subcommand);
    // A captive test holds the command until it ends; 5 seconds would cut every such test short.
    if (captive) {
        const std::uint64_t milliseconds = (std::uint64_t(GetSelfTestDuration(type)) + 1) * 60'000;
        command.timeout = static_cast<std::uint32_t>(
            std::clamp<std::uint64_t>(milliseconds, kAtaCommandTimeoutMs, Platform::GetMaxPassthroughTimeout()));
    }
    const ErrorCode result = Passthrough(command);
    if (result != ErrorCode::Success)
        return result;
    return Ata::Smart::ThresholdExceeded(command.resultLba) ? ErrorCode::DeviceError : ErrorCode::Success;
}

ErrorCode AtaDevice::CheckSelfTestStatus()
{
    Ata::Block data {};
    Ata::Command command = SmartCommand(Ata::Smart::FeatureReadData, 0);
    command.SetDataIn(data.data(), kBlockBytes, kBlockBytes);
    const ErrorCode result = Passthrough(command);
    // A poll that reads nothing says nothing about the test: 9 is kept for a failed test.
    if (result != ErrorCode::Success)
        return result == ErrorCode::DeviceError ? ErrorCode::Unknown : result;
    // A drive past a SMART threshold still reports its self-test status in the data.
    if (Ata::Smart::ThresholdExceeded(command.resultLba))
        qCWarning(lcDevice).noquote() << *this << "SMART threshold exceeded while polling the self-test";
    const std::uint8_t status = data[Ata::SelfTest::StatusByte];
    qCDebug(lcDevice).noquote() << *this << "Self Test - Progress" << Ata::SelfTest::RemainingPercent(status)
                                << "%, Status" << HexNumber(status >> 4);
    return Ata::SelfTest::StatusResult(status);
}

ErrorCode AtaDevice::GetSelfTestLog(Common::DataStructs::Smart& smart)
{
    if (!SupportsSmart())
        return ErrorCode::NotSupported;
    smart.SelfTestLogs.clear();
    Ata::Block log {};
    const ErrorCode result = SmartRead(Ata::Smart::FeatureReadLog, Ata::Smart::SelfTestLog, log);
    if (result != ErrorCode::Success)
        return result;
    smart.SelfTestLogs = Ata::SelfTest::ParseLog(log);
    return ErrorCode::Success;
}

// ---- storage element depopulation ------------------------------------------------------

bool AtaDevice::SupportsDepopulation()
{
    return Ata::Elements::Supported(m_page03);
}

std::uint32_t AtaDevice::GetDepopulationTimeout()
{
    return Ata::Elements::TimeoutSeconds(m_page03);
}

ErrorCode AtaDevice::GetPhysicalElementStatus(std::uint32_t startingElement, std::uint32_t pageCount,
                                              std::uint8_t* buffer, std::uint32_t length)
{
    if (!buffer || pageCount == 0 || std::uint64_t(pageCount) * Ata::Elements::PageBytes != length)
        return ErrorCode::InvalidBuffer;
    Ata::Command command = NewCommand(kGetPhysicalElementStatus);
    command.flags |= Ata::Command::FlagDma | Ata::Command::Flag48Bit;
    command.lba = startingElement;
    command.SetDataIn(buffer, length, Ata::Elements::PageBytes);
    return Passthrough(command);
}

ErrorCode AtaDevice::RemoveElementAndTruncate(std::uint32_t element)
{
    if (element == 0)
        element = m_defaultElementId;
    qCInfo(lcDevice).noquote() << *this << "RemoveElementAndTruncate()" << element;
    Ata::Command command = NewCommand(kRemoveElementAndTruncate);
    command.flags |= Ata::Command::Flag48Bit;
    command.feature = static_cast<std::uint16_t>(element >> 16);
    command.count = static_cast<std::uint16_t>(element & 0xFFFF);
    return Passthrough(command);
}

ErrorCode AtaDevice::RestoreElementsAndRebuild()
{
    qCInfo(lcDevice).noquote() << *this << "RestoreElementsAndRebuild()";
    Ata::Command command = NewCommand(kRestoreElementsAndRebuild);
    command.flags |= Ata::Command::Flag48Bit;
    return Passthrough(command);
}

ErrorCode AtaDevice::ReadElementList(std::vector<std::uint8_t>& list)
{
    // The identification found no element list to read.
    if (m_elementPageCount == 0)
        return ErrorCode::NotSupported;
    list.assign(std::size_t(m_elementPageCount) * Ata::Elements::PageBytes, 0);
    return GetPhysicalElementStatus(0, m_elementPageCount, list.data(), static_cast<std::uint32_t>(list.size()));
}

std::uint64_t AtaDevice::CountDepopulated(const std::vector<std::uint8_t>& list)
{
    const Ata::Elements::Count count = Ata::Elements::CountDepopulated(list);
    if (count.defaultElement)
        m_defaultElementId = *count.defaultElement;
    return count.depopulated;
}

std::uint64_t AtaDevice::CountDepopulatedElements()
{
    std::vector<std::uint8_t> list;
    if (ReadElementList(list) != ErrorCode::Success)
        return 0;
    return CountDepopulated(list);
}

ErrorCode AtaDevice::GetElementDepopulationState(std::uint32_t element)
{
    if (element == 0)
        element = m_defaultElementId;
    std::vector<std::uint8_t> list;
    const ErrorCode read = ReadElementList(list);
    if (read != ErrorCode::Success)
        return read;
    std::optional<Ata::Elements::Descriptor> found;
    for (std::uint32_t i = 0; i < Ata::Elements::Available(list) && !found; ++i) {
        const auto descriptor = Ata::Elements::At(list, i);
        if (descriptor->id == element)
            found = descriptor;
    }
    if (!found)
        return ErrorCode::InvalidParameter;
    if (found->health == Ata::Elements::HealthRemoving)
        return ErrorCode::Pending;
    const ErrorCode result
        = found->health == Ata::Elements::HealthRemovalFailed ? ErrorCode::DeviceError : ErrorCode::Success;
    m_device.DepopulatedElementCount = CountDepopulated(list);
    return result;
}

ErrorCode AtaDevice::CheckDepopulationComplete()
{
    std::vector<std::uint8_t> list;
    const ErrorCode read = ReadElementList(list);
    if (read != ErrorCode::Success)
        return read;
    for (std::uint32_t i = 0; i < Ata::Elements::Available(list); ++i)
        if (Ata::Elements::At(list, i)->health == Ata::Elements::HealthRestoring)
            return ErrorCode::Pending;
    m_device.DepopulatedElementCount = CountDepopulated(list);
    return ErrorCode::Success;
}

void AtaDevice::SizeElementList()
{
    if (!Id::SupportsDepopulation(m_page03))
        return;
    std::vector<std::uint8_t> list(std::size_t(kFirstElementPages) * Ata::Elements::PageBytes, 0);
    if (GetPhysicalElementStatus(0, kFirstElementPages, list.data(), static_cast<std::uint32_t>(list.size()))
        != ErrorCode::Success)
        return;
    m_elementPageCount = kFirstElementPages;
    const std::uint32_t total = Ata::Elements::DescriptorCount(list);
    if (Ata::Elements::ReturnedCount(list) < total) {
        const std::uint64_t pages = std::uint64_t(total) / Ata::Elements::DescriptorsPerPage + 2;
        if (pages <= kMaxElementPages) {
            std::vector<std::uint8_t> all(pages * Ata::Elements::PageBytes, 0);
            const auto k = static_cast<std::uint32_t>(pages);
            if (GetPhysicalElementStatus(0, k, all.data(), static_cast<std::uint32_t>(all.size()))
                == ErrorCode::Success)
                m_elementPageCount = k;
        } else {
            qCWarning(lcDevice).noquote() << *this << "Element descriptor count not believed:" << total;
        }
    }
    m_device.DepopulatedElementCount = CountDepopulatedElements();
}

// ---- information text ------------------------------------------------------------------

std::string AtaDevice::GetInfoText()
{
    std::ostringstream text;
    text << BasicDevice::GetInfoText();
    text << "-------------------------\n";
    text << "---------- ATA ----------\n";
    if (!Id::ChecksumValid(m_identify)) {
        text << ConsoleField(GetName()) << " did not respond as a ATA device\n";
        return text.str();
    }
    const Ata::Block& id = m_identify;
    const auto bit = [&](int word, int b) {
        return Id::Bit(id, word, b) ? 1 : 0;
    };
    const auto bits = [&](int word, std::initializer_list<int> list) {
        return std::all_of(list.begin(), list.end(),
                           [&](int b) {
                               return Id::Bit(id, word, b);
                           })
            ? 1
            : 0;
    };
    const auto both = [&](int word, int b, int otherWord) {
        return Id::Bit(id, word, b) && Id::Bit(id, otherWord, b) ? 1 : 0;
    };
    const auto sectors = [](std::uint64_t value) {
        std::ostringstream line;
        line << value << " 0x" << std::hex << value;
        return line.str();
    };
    const StorageDevice& d = m_device;
    text << "Command Set Version: " << m_majorVersion << '\n';
    text << "Supports SSP: " << bit(78, 6) << '\n';
    text << "  Enabled: " << both(78, 6, 79) << '\n';
    text << "Supports LBA48: " << bit(83, 10) << '\n';
    text << "  Enabled: " << both(83, 10, 86) << '\n';
    text << "Supports DCO: " << bit(83, 11) << '\n';
    text << "  Enabled: " << both(83, 11, 86) << '\n';
    text << "Supports HPA: " << bit(82, 10) << '\n';
    text << "  Enabled: " << both(82, 10, 85) << '\n';
    text << "Supports AMAX: " << (SupportsAmax() ? 1 : 0) << '\n';
    text << "Supports Security: " << bit(128, 0) << '\n';
    text << "  Enabled: " << bits(128, { 0, 1 }) << '\n';
    text << "Security Locked: " << bits(128, { 0, 1, 2 }) << '\n';
    text << "  Frozen: " << bits(128, { 0, 3 }) << '\n';
    text << "Security Count Expired: " << bits(128, { 0, 4 }) << '\n';
    text << "Security Level: " << bits(128, { 0, 8 }) << '\n';
    text << "Supports Enhanced SecureErase: " << bit(128, 5) << '\n';
    text << "SanitizeDevice Supported: " << bit(59, 12) << '\n';
    text << "\tCryptoScramble: " << bits(59, { 12, 13 }) << '\n';
    text << "\tOverwrite: " << bits(59, { 12, 14 }) << '\n';
    text << "\tBlockErase: " << bits(59, { 12, 15 }) << '\n';
    text << "Supports WriteSame: " << (SupportsWriteSame() ? 1 : 0) << '\n';
    text << "DCO Max Sectors: " << sectors(d.SectorsDCO) << '\n';
    text << "HPA Max Sectors: " << sectors(d.SectorsHPA) << '\n';
    text << "AMAX Max Sectors: " << sectors(d.SectorsAMAX) << '\n';
    text << "Max Sectors: " << sectors(d.Sectors) << '\n';
    text << "Offset: " << d.LogicalSectorOffset << '\n';
    text << "Supports TCG Commands: " << bit(48, 0) << '\n';
    text << "Supports Smart Commands: " << (SupportsSmart() ? 1 : 0) << '\n';
    text << "Supports Read/Write Log DMA: " << bit(119, 3) << '\n';
    text << "  Enabled: " << bit(120, 3) << '\n';
    text << std::hex;
    text << "Transport (Major): 0x" << (Id::Word(id, 222) & 0x0FFF) << '\n';
    text << "Transport (Minor): 0x" << Id::Word(id, 223) << '\n';
    text << "Transport (Type): 0x" << (Id::Word(id, 222) >> 12) << '\n';
    return text.str();
}
