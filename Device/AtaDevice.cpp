#include "Device/AtaDevice.h"

#include "Device/Actions/ActionClock.h"
#include "Device/Ata/AtaDco.h"
#include "Device/Ata/AtaErase.h"
#include "Device/Ata/AtaStatus.h"
#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Platform/Windows.h"
#include "Device/Utils/DeviceLogging.h"

#include "common/Utils/String.h"
#include "datastructs/DeviceNotification.h"

#include <BuildSecrets.h>

#include <algorithm>
#include <chrono>
#include <vector>

using Common::DataStructs::DeviceNotification;
using Common::DataStructs::StorageDevice;
using Common::DataStructs::ToInt;
using ErrorCode = Common::DataStructs::ErrorCode;
using namespace std::chrono_literals;

namespace {

namespace Id = Ata::Identify;

// Operation codes (ACS-4 clause 7).
constexpr std::uint8_t kRequestSenseDataExt = 0x0B;
constexpr std::uint8_t kGetNativeMaxAddressExt = 0x78; // also SET ACCESSIBLE MAX ADDRESS EXT
constexpr std::uint8_t kReadNativeMaxAddressExt = 0x27;
constexpr std::uint8_t kReadLogExt = 0x2F;
constexpr std::uint8_t kSetMaxAddressExt = 0x37;
constexpr std::uint8_t kExecuteDeviceDiagnostic = 0x90;
constexpr std::uint8_t kDeviceConfiguration = 0xB1;
constexpr std::uint8_t kIdentifyDevice = 0xEC;
constexpr std::uint8_t kSetFeatures = 0xEF;
constexpr std::uint8_t kSecuritySetPassword = 0xF1;
constexpr std::uint8_t kSecurityUnlock = 0xF2;
constexpr std::uint8_t kSecurityErasePrepare = 0xF3;
constexpr std::uint8_t kSecurityEraseUnit = 0xF4;
constexpr std::uint8_t kSecurityDisablePassword = 0xF6;
constexpr std::uint8_t kReadNativeMaxAddress = 0xF8;
constexpr std::uint8_t kSetMaxAddress = 0xF9;

constexpr std::uint16_t kDcoRestore = 0xC0;
constexpr std::uint16_t kDcoIdentify = 0xC2;
constexpr std::uint16_t kDcoSet = 0xC3;
constexpr std::uint16_t kGetNativeMax = 0x0000;
constexpr std::uint16_t kSetAccessibleMax = 0x0001;
constexpr std::uint16_t kEnableSataFeature = 0x10;
constexpr std::uint16_t kDisableSataFeature = 0x90;
constexpr std::uint16_t kSoftwareSettingsPreservation = 0x06;

constexpr std::uint32_t kCommandTimeoutMs = 5000;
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

constexpr std::int32_t kNotificationDco = 0;
constexpr std::int32_t kNotificationDcoLocked = 1;
constexpr std::int32_t kNotificationSecurityLocked = 13;
constexpr std::int32_t kTypeInfo = 1;
constexpr std::int32_t kTypeError = 4;

// Byte ranges of the identity texts in IDENTIFY DEVICE data.
constexpr std::size_t kSerialByte = 20, kSerialLength = 20;
constexpr std::size_t kFirmwareByte = 46, kFirmwareLength = 8;
constexpr std::size_t kModelByte = 54, kModelLength = 40;
constexpr std::size_t kMediaSerialByte = 352, kMediaSerialLength = 60;

bool IsNoCount(std::uint64_t count)
{
    return count == 0 || count == kAllOnes48 + 1 || count == kAllOnes48;
}

QString Hex(std::uint64_t value)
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
    command.timeout = kCommandTimeoutMs;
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
    if (command.command == kRequestSenseDataExt)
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
    Ata::Command command = NewCommand(kRequestSenseDataExt);
    command.flags |= Ata::Command::Flag48Bit;
    const ErrorCode result = Passthrough(command);
    if (result != ErrorCode::Success)
        return result;
    const Ata::Status::Sense sense = Ata::Status::DecodeSense(command.resultLba);
    if (sense.none)
        return ErrorCode::Success;
    qCDebug(lcDevice).noquote() << *this << "SK" << Hex(sense.key) << "ASC" << Hex(sense.asc) << "ASCQ" << Hex(sense.ascq);
    return Ata::Status::FromSense(sense);
}

ErrorCode AtaDevice::ReadLogPage(std::uint8_t log, std::uint16_t page, std::uint8_t pageCount, std::uint8_t* buffer,
    std::uint32_t length)
{
    qCInfo(lcDevice).noquote() << *this << "ReadLogPage()" << Hex(log) << page << pageCount << (buffer != nullptr) << length;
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

ErrorCode AtaDevice::Identify()
{
    Ata::Block data {};
    bool read = false;
    for (int attempt = 0; attempt < kIdentifyAttempts && !read; ++attempt) {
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
        read = Passthrough(command) == ErrorCode::Success && Id::ChecksumValid(data);
    }
    if (!read)
        return ErrorCode::InvalidBuffer;
    m_identify = data;

    m_page00 = {};
    m_page03 = {};
    m_page04 = {};
    Ata::Block page {};
    if (ReadLogPage(Id::LogAddress, Id::PageList, 1, page.data(), kLogPageBytes) == ErrorCode::Success && page[8] != 0) {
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
    d.TrimType = GetTrimType();

    const Ata::Erase::SecurityState security = Ata::Erase::ReadSecurity(Id::Word(m_identify, 128));
    d.SecurityCapable = security.supported;
    d.SecurityLocked = security.locked;
    if (security.locked && !d.HasNotification(kNotificationSecurityLocked))
        d.Notifications.push_back(DeviceNotification::MakeWarning(kNotificationSecurityLocked, QString()));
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

    if (d.PhysicalSectorSize > kMaxSectorSize || d.LogicalSectorSize > kMaxSectorSize || (d.Model.empty() && d.Manufacturer.empty()))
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

    if (Id::SupportsDepopulation(m_page03)) {
        std::vector<std::uint8_t> elements(4 * kLogPageBytes, 0);
        if (GetPhysicalElementStatus(0, 4, elements.data(), static_cast<std::uint32_t>(elements.size())) == ErrorCode::Success)
            m_elementPageCount = 4;
    }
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
    Ata::Command command = NewCommand(kExecuteDeviceDiagnostic);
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
    case FirmwareEraseType::SecureErase: return SecureErase(false);
    case FirmwareEraseType::Enhanced: return SecureErase(true);
    case FirmwareEraseType::SanitizeOverwrite: return SanitizeDeviceOverwrite(0, 1, false);
    case FirmwareEraseType::SanitizeBlock: return SanitizeDeviceBlockErase();
    case FirmwareEraseType::SanitizeCrypto: return SanitizeDeviceCryptoScramble();
    default: return BasicDevice::FirmwareErase(type);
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
        qCDebug(lcDevice).noquote() << *this << "SanitizeDevice Progress - Status reports success; CH" << Hex(count >> 8);
    } else {
        const std::uint64_t lba = command.resultLba;
        qCDebug(lcDevice).noquote() << *this << "SanitizeDevice Progress - Numerator" << (lba & 0xFFFF) << "LL" << Hex(lba & 0xFF)
                                    << "LM" << Hex(lba >> 8 & 0xFF) << "LH" << Hex(lba >> 16 & 0xFF) << "CH" << Hex(count >> 8);
    }
    percent = Ata::Erase::SanitizeProgress(count, command.resultLba);
    return ErrorCode::Success;
}

ErrorCode AtaDevice::EstimateFirmwareEraseTime(FirmwareEraseType type, std::uint64_t& seconds)
{
    if (type == FirmwareEraseType::SecureErase || type == FirmwareEraseType::Enhanced) {
        const std::uint32_t minutes = Ata::Erase::EraseMinutes(Id::Word(m_identify, type == FirmwareEraseType::SecureErase ? 89 : 90));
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
    qCDebug(lcDevice).noquote() << *this << step << "Security Enabled" << s.enabled << "Locked" << s.locked << "Frozen" << s.frozen
                                << "Expired" << s.expired;
}

ErrorCode AtaDevice::SendPasswordCommand(std::uint8_t code, const char* name, std::string_view password, bool maximum, bool master)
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
    qCInfo(lcDevice).noquote() << *this << "SecurityEraseUnit()" << "master" << master << "enhanced" << enhanced;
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
                qCWarning(lcDevice).noquote() << *this << "Failed to perform Security Set Password. Result=" << ToInt(set);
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
                qCWarning(lcDevice).noquote() << *this << "SecureErase: the drive did not become readable within" << limitSeconds
                                              << "seconds";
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
        { &Common::DataStructs::StorageDeviceQuirk::OverrideSanitizeDeviceCryptoScramble, 13, Ata::Erase::FeatureCryptoScramble,
            "Quirk mode! Preventing Sanitize Device Crypto Erase",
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
        qCWarning(lcDevice).noquote() << *this << m.statusText << Hex(status.resultLba);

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
    qCInfo(lcDevice).noquote() << *this << "SanitizeDeviceOverwrite()" << Hex(pattern) << passes << invert;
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
    return Sanitize(SanitizeMethod::CryptoScramble, Ata::Erase::MethodCount(m_majorVersion), Ata::Erase::CryptoScrambleKey);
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

bool AtaDevice::SupportsHpa() const { return Id::Bit(m_identify, 82, 10); }
bool AtaDevice::SupportsDco() const { return Id::Bit(m_identify, 83, 11); }
bool AtaDevice::SupportsAmax() const { return m_majorVersion >= kFirstAmaxVersion && Id::Bit(m_identify, 119, 8); }

ErrorCode AtaDevice::GetNativeMaxSectors(std::uint64_t& sectors)
{
    sectors = 0;
    if (!SupportsHpa())
        return ErrorCode::NotSupported;
    const bool extended = Id::Uses48Bit(m_identify);
    Ata::Command command = NewCommand(extended ? kReadNativeMaxAddressExt : kReadNativeMaxAddress);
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

ErrorCode AtaDevice::UpdateProtectionInfo()
{
    StorageDevice& d = m_device;
    ErrorCode result = ErrorCode::NotSupported;
    d.SectorsHPA = 0;
    d.SectorsDCO = 0;
    d.SectorsAMAX = 0;

    d.SupportsHpa = SupportsHpa();
    d.HpaCurrently = false;
    if (d.SupportsHpa && Id::Bit(m_identify, 85, 10)) {
        d.HpaEnabled = true;
        if (m_quirk.OverrideHpa) {
            qCDebug(lcDevice).noquote() << *this << "Quirk mode! Ignoring reported HPA size";
            result = ErrorCode::NotSupported;
        } else {
            std::uint64_t native = 0;
            result = GetNativeMaxSectors(native);
            if (!IsNoCount(native)) {
                d.SectorsHPA = native;
                d.HpaCurrently = native > d.Sectors;
            }
        }
    } else {
        d.HpaEnabled = false;
        result = ErrorCode::NotSupported;
    }

    d.SupportsDco = SupportsDco();
    d.DcoEnabled = false;
    d.DcoLockCurrently = false;
    d.DcoCurrently = false;
    if (d.SupportsDco && Id::Bit(m_identify, 86, 11)) {
        d.DcoEnabled = true;
        if (m_ignoreDcoSize) {
            qCInfo(lcDevice).noquote() << *this << "User configured software to ignore device reported DCO size";
        } else if (m_quirk.OverrideDco) {
            qCInfo(lcDevice).noquote() << *this << "Quirk mode! Ignoring reported DCO size";
        } else {
            std::uint64_t dco = 0;
            result = GetDcoMaxSectors(dco);
            if (IsNoCount(dco)) {
                d.DcoLockCurrently = true;
                if (!d.HasNotification(kNotificationDcoLocked))
                    d.Notifications.push_back(Notification(kNotificationDcoLocked, kTypeError));
            } else {
                d.SectorsDCO = dco;
                const std::uint64_t visible = d.SectorsHPA != 0 ? d.SectorsHPA : d.Sectors;
                if (dco > visible) {
                    d.DcoCurrently = true;
                    if (!d.HasNotification(kNotificationDco))
                        d.Notifications.push_back(Notification(kNotificationDco, kTypeInfo));
                }
            }
        }
    }
    if (!d.DcoLockCurrently && d.HasNotification(kNotificationDcoLocked))
        d.RemoveNotification(kNotificationDcoLocked);

    d.AmaxCurrently = false;
    d.SupportsAmax = SupportsAmax();
    if (d.SupportsAmax) {
        if (m_ignoreAmaxSize) {
            qCInfo(lcDevice).noquote() << *this << "User configured software to ignore device reported AMAX size";
        } else if (m_quirk.OverrideAmax) {
            qCInfo(lcDevice).noquote() << *this << "Quirk mode! Ignoring reported AMAX size";
        } else {
            Ata::Command command = NewCommand(kGetNativeMaxAddressExt);
            command.flags |= Ata::Command::Flag48Bit;
            command.feature = kGetNativeMax;
            result = Passthrough(command);
            if (result == ErrorCode::Success) {
                const std::uint64_t native = command.resultLba == 0 ? 0 : command.resultLba + 1;
                if (!IsNoCount(native)) {
                    d.AmaxEnabled = true;
                    d.SectorsAMAX = native;
                    const std::uint64_t visible = d.SectorsDCO != 0 ? d.SectorsDCO : d.SectorsHPA != 0 ? d.SectorsHPA : d.Sectors;
                    d.AmaxCurrently = native > visible;
                }
            }
        }
    }

    const bool securitySupported = Id::Bit(m_identify, 128, 0);
    if (securitySupported)
        d.SecurityFrozenCurrently = Id::Bit(m_identify, 128, 3);
    if (!m_protectionInfoCaptured) {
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
