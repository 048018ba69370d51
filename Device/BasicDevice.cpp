#include "Device/BasicDevice.h"

#include "Device/Commands/Opal/DeviceTcg.h"

#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Platform/Windows.h"
#include "Device/Utils/DeviceDetails.h"
#include "Device/Utils/DeviceLogging.h"

#include "common/Trust/ConsoleText.h"
#include "common/Utils/String.h"
#include "datastructs/DeviceNotificationCodes.h"
#include "datastructs/InterfaceType.h"
#include "datastructs/Enumerations.h"

#include <QString>

#include <array>
#include <cctype>
#include <sstream>
#include <utility>
#include <vector>

using Common::DataStructs::ClassificationLevel;
using Common::DataStructs::CommandSet;
using Common::DataStructs::DeviceNotification;
using Common::DataStructs::DeviceTemperature;
using Common::DataStructs::MediaType;
using Common::DataStructs::SelfTestType;
using Common::DataStructs::Smart;
using Common::DataStructs::StorageDevice;
using Common::DataStructs::ToInt;

namespace {

using ErrorCode = Common::DataStructs::ErrorCode;

constexpr std::uint32_t kDefaultSectorSize = 512;
constexpr std::uint32_t kDefaultMaxTransferSectors = 4096;

namespace Code = Common::DataStructs::DeviceNotificationCode;
namespace Severity = Common::DataStructs::DeviceNotificationType;

struct Maker {
    const char* name;
    std::vector<const char*> prefixes;
};

const std::vector<Maker>& Makers()
{
    static const std::vector<Maker> makers {
        { "Intel", { "SSDS", "SSDM" } },
        { "Western Digital", { "WD" } },
        { "Seagate", { "ST" } },
        { "Samsung", { "MZ" } },
        { "Toshiba", { "MK", "MQ" } },
        { "Apple", {} },
        { "VMWare", {} },
        { "Micron", { "MTFD" } },
        { "Crucial", { "CT", "C300" } },
        { "ADATA", { "AXM" } },
        { "Corsair", {} },
        { "Sabrent", {} },
        { "SanDisk", {} },
        { "IBM", { "TX", "SG" } },
        { "SK Hynix", { "HFB", "HFM", "HFS" } },
        { "Hitachi", { "HGST", "IC", "HU", "HTS", "HDS" } },
        { "Kingmax", {} },
        { "Kingston", {} },
        { "MSI", {} },
        { "Patriot", {} },
        { "PNY", {} },
        { "OCZ", {} },
        { "Pioneer", {} },
        { "Plextor", {} },
        { "Maxtor", {} },
        { "Philips", {} },
        { "Apacer", {} },
        { "Acer", {} },
        { "AFOX", {} },
        { "Transcend", { "TS" } },
        { "Lexar", {} },
        { "Lite-On", { "LITEON IT", "LITEONIT", "LITEON" } },
        { "Axiom", {} },
        { "BioStar", {} },
        { "Biwin", {} },
        { "Silicon Power", { "SPCC" } },
        { "OWC", {} },
        { "Quantum", { "FIREBALL" } },
        { "VirtualBox", { "VBOX" } },
    };
    return makers;
}

// Model prefixes of HP's own drive numbering, followed by a digit in the third place.
constexpr std::array<const char*, 9> kHpPrefixes { "MB", "EG", "EH", "GB", "BD", "BF", "DG", "DH", "VK" };

std::string::size_type FindIgnoreCase(const std::string& text, const std::string& part)
{
    return Common::Utils::String::ToLower(text).find(Common::Utils::String::ToLower(part));
}

bool SupportsAnySanitize(const StorageDevice& d)
{
    return d.SupportsSanitizeDeviceBlockErase || d.SupportsSanitizeDeviceCryptoScramble
        || d.SupportsSanitizeDeviceOverwrite;
}

std::string CommandSetText(std::int32_t value)
{
    switch (value) {
    case 0:
        return "Undetermined";
    case 1:
        return "ATA";
    case 2:
        return "SCSI";
    case 3:
        return "NVMe";
    case 4:
        return "MMC";
    case 5:
        return "FusionIo";
    case 99:
        return "Other";
    case 100:
        return "All";
    default:
        return {};
    }
}

std::string TrimTypeText(int value)
{
    switch (value) {
    case 0:
        return "Determinate";
    case 1:
        return "Indeterminate";
    case 2:
        return "None";
    default:
        return {};
    }
}

DeviceNotification WithType(std::int32_t id, std::int32_t type)
{
    DeviceNotification notification = MakeDeviceNotification(id, {});
    notification.Type = type;
    return notification;
}

} // namespace

DeviceNotification MakeDeviceNotification(std::int32_t id, const std::string& argument)
{
    DeviceNotification notification(id);
    notification.Type = Severity::Information;
    notification.PrimaryText = Common::Utils::String::ReplacePlaceholders(notification.PrimaryText, "%1", argument);
    notification.SecondaryText = Common::Utils::String::ReplacePlaceholders(notification.SecondaryText, "%1", argument);
    return notification;
}

BasicDevice::BasicDevice(const StorageDevice& device)
    : m_device(device)
{
}

BasicDevice::~BasicDevice()
{
    if (m_handle != INVALID_HANDLE_VALUE)
        Platform::CloseDevice(m_handle);
}

ErrorCode BasicDevice::Open()
{
    if (m_handle != INVALID_HANDLE_VALUE)
        Close();
    return Platform::OpenDevice(m_device.DevicePath, m_handle);
}

ErrorCode BasicDevice::Close()
{
    if (m_handle != INVALID_HANDLE_VALUE)
        Platform::CloseDevice(m_handle);
    return ErrorCode::Success;
}

void BasicDevice::NoteAccess(const AlignedBuffer& buffer)
{
    const std::uint32_t sectorSize = GetLogicalSectorSize();
    m_accessed.Note(buffer.FirstSector(), (buffer.Size() + sectorSize - 1) / sectorSize);
}

ErrorCode BasicDevice::Read(AlignedBuffer& buffer)
{
    NoteAccess(buffer);
    const std::uint64_t offset = buffer.FirstSector() * static_cast<std::uint64_t>(GetLogicalSectorSize());
    return Platform::Read(m_handle, offset, buffer.Data(), buffer.Size());
}

ErrorCode BasicDevice::Write(AlignedBuffer& buffer)
{
    NoteAccess(buffer);
    const std::uint64_t offset = buffer.FirstSector() * static_cast<std::uint64_t>(GetLogicalSectorSize());
    return Platform::Write(m_handle, offset, buffer.Data(), buffer.Size());
}

ErrorCode BasicDevice::WriteSame(const WriteSameRequest&)
{
    return ErrorCode::NotSupported;
}
std::uint32_t BasicDevice::GetMaxTransferSectors()
{
    return kDefaultMaxTransferSectors;
}
std::uint32_t BasicDevice::GetMaxWriteSameSectors()
{
    return GetMaxTransferSectors();
}

bool BasicDevice::PredictErasureLevels()
{
    if (m_levelsPredicted)
        return true;
    if (m_handle == INVALID_HANDLE_VALUE && Open() != ErrorCode::Success)
        return false;
    if (Identify() != ErrorCode::Success)
        return false;

    StorageDevice& d = m_device;
    const bool isVirtual = d.IsVirtualDevice();
    const bool anySanitize = SupportsAnySanitize(d);
    const bool ata = d.CommandSet == ToInt(CommandSet::Ata);
    const bool scsi = d.CommandSet == ToInt(CommandSet::Scsi);
    const bool nvme = d.CommandSet == ToInt(CommandSet::Nvme);
    const bool mmc = d.CommandSet == ToInt(CommandSet::Mmc);

    ClassificationLevel nist = ClassificationLevel::Clear;
    if (anySanitize || d.SupportsTcgCryptoErase)
        nist = ClassificationLevel::Purge;
    else if (nvme)
        nist = (d.SupportsNvmeFormatUserDataErase || d.SupportsNvmeFormatCryptoErase) ? ClassificationLevel::Purge
                                                                                      : ClassificationLevel::Clear;
    else if (ata && d.MediaType == ToInt(MediaType::Platter) && d.SupportsEnhancedSecureErase)
        nist = ClassificationLevel::Purge;
    if (isVirtual || d.MediaType == ToInt(MediaType::Sshd)
        || (d.MediaType == ToInt(MediaType::Unknown) && !ata && !scsi))
        nist = ClassificationLevel::Unknown;

    ClassificationLevel ieee = ClassificationLevel::Clear;
    if (anySanitize || d.SupportsTcgCryptoErase || (ata && d.SupportsEnhancedSecureErase))
        ieee = ClassificationLevel::Purge;
    if (isVirtual || d.ZoneType != 0 || d.WriteProtectionType != 0 || !(ata || scsi || nvme || mmc))
        ieee = ClassificationLevel::Unknown;

    d.PredictedNistLevel = ToInt(nist);
    d.PredictedIeeeLevel = ToInt(ieee);

    if (d.HpaCurrently || d.AmaxCurrently)
        d.Notifications.push_back(WithType(Code::Hpa, Severity::Information));
    if (isVirtual)
        d.Notifications.push_back(WithType(Code::Raid, Severity::Information));
    if (d.DepopulatedElementCount > 0)
        d.Notifications.push_back(WithType(Code::Depopulated, Severity::Error));
    if (d.ZoneType != 0)
        d.Notifications.push_back(WithType(Code::Zoned, Severity::Error));

    m_levelsPredicted = true;
    return true;
}

ErrorCode BasicDevice::Identify()
{
    if (m_device.DevicePath.empty() || m_device.LogicalSectorSize == 0 || m_device.Sectors == 0 || m_device.Size == 0)
        return ErrorCode::InvalidParameter;
    LookupExternalDeviceDetails();
    if (m_device.Manufacturer.empty())
        DetermineManufacturer(m_device.Model, m_device.Manufacturer);
    return ErrorCode::Success;
}

ErrorCode BasicDevice::ReadCapacity()
{
    if (m_device.DevicePath.empty() || m_device.LogicalSectorSize == 0 || m_device.Sectors == 0 || m_device.Size == 0)
        return ErrorCode::InvalidParameter;
    return ErrorCode::Success;
}

StorageDevice& BasicDevice::GetStorageDevice()
{
    return m_device;
}
const StorageDevice& BasicDevice::GetStorageDevice() const
{
    return m_device;
}
HANDLE BasicDevice::GetHandle() const
{
    return m_handle;
}
std::string BasicDevice::GetUuid() const
{
    return m_device.UUID;
}
std::string BasicDevice::GetName() const
{
    return m_device.DeviceName;
}
std::string BasicDevice::GetPath() const
{
    return m_device.DevicePath;
}
std::string BasicDevice::GetSerial() const
{
    return m_device.Serial;
}
std::string BasicDevice::GetManufacturer() const
{
    return m_device.Manufacturer;
}
std::string BasicDevice::GetModel() const
{
    return m_device.Model;
}
std::uint64_t BasicDevice::GetSectorCount() const
{
    return m_device.Sectors;
}

std::uint32_t BasicDevice::GetLogicalSectorSize() const
{
    return m_device.LogicalSectorSize == 0 ? kDefaultSectorSize : m_device.LogicalSectorSize;
}

std::uint32_t BasicDevice::GetPhysicalSectorSize() const
{
    return m_device.PhysicalSectorSize == 0 ? kDefaultSectorSize : m_device.PhysicalSectorSize;
}

bool BasicDevice::SupportsWriteSame()
{
    return false;
}

bool BasicDevice::SupportsFirmwareEraseType(FirmwareEraseType)
{
    return !GetSupportedFirmwareEraseTypes().empty();
}

std::set<FirmwareEraseType> BasicDevice::GetSupportedFirmwareEraseTypes()
{
    const StorageDevice& d = m_device;
    const std::pair<bool, FirmwareEraseType> plain[] = {
        { d.SupportsSecureErase, FirmwareEraseType::SecureErase },
        { d.SupportsEnhancedSecureErase, FirmwareEraseType::Enhanced },
        { d.SupportsSanitizeDeviceBlockErase, FirmwareEraseType::SanitizeBlock },
        { d.SupportsSanitizeDeviceCryptoScramble, FirmwareEraseType::SanitizeCrypto },
        { d.SupportsSanitizeDeviceOverwrite, FirmwareEraseType::SanitizeOverwrite },
        { d.SupportsScsiFormatUnit, FirmwareEraseType::ScsiFormatUnit },
        { d.SupportsNvmeFormatUserDataErase, FirmwareEraseType::NvmeFormatUserData },
        { d.SupportsNvmeFormatCryptoErase, FirmwareEraseType::NvmeFormatCrypto },
    };
    const std::pair<bool, FirmwareEraseType> tcg[] = {
        { d.SupportsTcgCryptoErase, FirmwareEraseType::TcgCrypto },
        { d.SupportsTcgBlockErase, FirmwareEraseType::TcgBlock },
        { d.SupportsTcgOverwrite, FirmwareEraseType::TcgOverwrite },
        { d.SupportsTcgUnmap, FirmwareEraseType::TcgUnmap },
        { d.SupportsTcgResetWritePointers, FirmwareEraseType::TcgResetWritePointers },
    };
    std::set<FirmwareEraseType> types;
    for (const auto& [supported, type] : plain)
        if (supported)
            types.insert(type);
    if (d.SupportsTcgFeatures)
        for (const auto& [supported, type] : tcg)
            if (supported)
                types.insert(type);
    return types;
}

ErrorCode BasicDevice::FirmwareErase(FirmwareEraseType type)
{
    const auto value = ToInt(type);
    if (value >= ToInt(FirmwareEraseType::TcgCrypto) && value <= ToInt(FirmwareEraseType::TcgResetWritePointers))
        return TcgRevertTper(type);
    return ErrorCode::NotSupported;
}

bool BasicDevice::SupportsFirmwareProgress(FirmwareEraseType)
{
    return false;
}
ErrorCode BasicDevice::GetFirmwareProgress(FirmwareEraseType, double&)
{
    return ErrorCode::NotSupported;
}

ErrorCode BasicDevice::EstimateFirmwareEraseTime(FirmwareEraseType type, std::uint64_t& seconds)
{
    seconds = 0;
    // The drive's own TCG estimate comes first.
    if (ToInt(type) >= ToInt(FirmwareEraseType::TcgCrypto)
        && ToInt(type) <= ToInt(FirmwareEraseType::TcgResetWritePointers)
        && Opal::EstimateTcgEraseTime(SecurityCarrier(), type, seconds))
        return ErrorCode::Success;
    if (m_writeSpeedBenchmark != 0) {
        seconds = m_device.Size / m_writeSpeedBenchmark;
        return ErrorCode::Success;
    }
    return ErrorCode::NotSupported;
}

bool BasicDevice::SupportsTrim()
{
    return false;
}
Common::DataStructs::TrimType BasicDevice::GetTrimType()
{
    return Common::DataStructs::TrimType::None;
}
ErrorCode BasicDevice::Trim()
{
    return ErrorCode::NotSupported;
}

ErrorCode BasicDevice::TcgRevertTper(FirmwareEraseType type)
{
    if (m_quirk.PreventsTcgRevert()) {
        qCInfo(lcDevice).noquote() << *this << "Quirk mode! Preventing TCG Revert";
        return ErrorCode::NotSupported;
    }
    return Opal::TcgRevertTper(SecurityCarrier(), m_device, type);
}

ErrorCode BasicDevice::TcgRevertTperWithPsid()
{
    qCInfo(lcDevice).noquote() << *this << "TcgRevertTperWithPsid()";
    return Opal::TcgRevertTperWithPsid(SecurityCarrier(), m_device);
}

ErrorCode BasicDevice::SetPsid(const std::string& psid)
{
    // The PSID itself never reaches the log.
    qCInfo(lcDevice).noquote() << *this << "SetPsid()";
    return Opal::SetPsid(SecurityCarrier(), m_device, psid);
}

std::shared_ptr<Opal::ISecurityCarrier> BasicDevice::SecurityCarrier()
{
    std::shared_ptr<BasicDevice> self = weak_from_this().lock();
    if (!self) // not owned by a shared pointer: borrow it for the call
        self = std::shared_ptr<BasicDevice>(std::shared_ptr<BasicDevice>(), this);
    return std::make_shared<Opal::DeviceCarrier<BasicDevice>>(std::move(self));
}

ErrorCode BasicDevice::SecuritySend(std::uint8_t protocol, std::uint16_t specific, std::uint8_t*, std::uint32_t length)
{
    qCInfo(lcDevice).noquote() << *this << "SecuritySend()" << protocol << specific << length;
    return ErrorCode::NotSupported;
}

ErrorCode BasicDevice::SecurityReceive(std::uint8_t protocol, std::uint16_t specific, std::uint8_t*,
                                       std::uint32_t length)
{
    qCInfo(lcDevice).noquote() << *this << "SecurityReceive()" << protocol << specific << length;
    return ErrorCode::NotSupported;
}

std::string BasicDevice::ConsoleField(const std::string& value)
{
    return Common::Trust::ConsoleText::Escaped(QString::fromStdString(value)).toStdString();
}

std::string BasicDevice::GetInfoText()
{
    using Common::Utils::String::BoolToString;
    const StorageDevice& d = m_device;
    std::ostringstream text;
    text << "Device Name: " << ConsoleField(d.DeviceName) << '\n';
    text << "Device Path: " << ConsoleField(d.DevicePath) << '\n';
    text << "Command Set: " << CommandSetText(d.CommandSet) << '\n';
    text << "Manufacturer: " << ConsoleField(d.Manufacturer) << '\n';
    text << "Model: " << ConsoleField(d.Model) << '\n';
    text << "Serial: " << ConsoleField(d.Serial) << '\n';
    text << "Firmware: " << ConsoleField(d.Firmware) << '\n';
    text << "Media Type: " << Common::DataStructs::MediaTypeToString(d.MediaType) << '\n';
    text << "Transport: " << Common::DataStructs::InterfaceTypeToString(d.Transport) << '\n';
    text << "Logical Sector Size: " << d.LogicalSectorSize << '\n';
    text << "Physical Sector Size: " << d.PhysicalSectorSize << '\n';
    text << "Sectors: " << d.Sectors << '\n';
    text << "Device Size: " << d.Size << '\n';
    text << "Max Transfer Sectors: " << GetMaxTransferSectors() << '\n';
    text << "Supports Trim: " << BoolToString(SupportsTrim()) << '\n';
    text << "Trim Type: " << TrimTypeText(Common::DataStructs::ToInt(GetTrimType())) << '\n';
    if (d.EstimatedLifeRemaining >= 0) {
        text << "Estimated Life Remaining: " << d.EstimatedLifeRemaining << '\n';
        text << "Estimated Life Remaining Reason: " << ConsoleField(d.EstimatedLifeRemainingReason) << '\n';
    }
    return text.str();
}

bool BasicDevice::SupportsSmart()
{
    return false;
}
ErrorCode BasicDevice::GatherSmartData(Smart&)
{
    return ErrorCode::NotSupported;
}
bool BasicDevice::SupportsSelfTest(SelfTestType)
{
    return false;
}
std::uint32_t BasicDevice::GetSelfTestDuration(SelfTestType)
{
    return 0;
}
ErrorCode BasicDevice::StartSelfTest(SelfTestType, bool)
{
    return ErrorCode::NotSupported;
}
ErrorCode BasicDevice::GetErrorLogCount(std::uint64_t&)
{
    return ErrorCode::NotSupported;
}
ErrorCode BasicDevice::GetSelfTestLog(Smart&)
{
    return ErrorCode::NotSupported;
}
ErrorCode BasicDevice::CheckSelfTestStatus()
{
    return ErrorCode::NotSupported;
}
ErrorCode BasicDevice::UpdateProtectionInfo()
{
    return ErrorCode::NotSupported;
}
bool BasicDevice::SupportsDepopulation()
{
    return false;
}
std::uint32_t BasicDevice::GetDepopulationTimeout()
{
    return 0;
}

ErrorCode BasicDevice::GetPhysicalElementStatus(std::uint32_t, std::uint32_t, std::uint8_t*, std::uint32_t)
{
    return ErrorCode::NotSupported;
}

ErrorCode BasicDevice::RemoveElementAndTruncate(std::uint32_t)
{
    return ErrorCode::NotSupported;
}
ErrorCode BasicDevice::RestoreElementsAndRebuild()
{
    return ErrorCode::NotSupported;
}
ErrorCode BasicDevice::GetElementDepopulationState(std::uint32_t)
{
    return ErrorCode::NotSupported;
}
ErrorCode BasicDevice::CheckDepopulationComplete()
{
    return ErrorCode::NotSupported;
}
DeviceTemperature BasicDevice::GetTemperature()
{
    return {};
}
void BasicDevice::SetWriteSpeedBenchmark(const std::uint64_t& bytesPerSecond)
{
    m_writeSpeedBenchmark = bytesPerSecond;
}
bool BasicDevice::IsTcgLockingEnabled() const
{
    return m_device.TcgLockingEnabled;
}
bool BasicDevice::IsTcgShadowMbrSupported() const
{
    return m_device.TcgShadowMbrSupported;
}
Common::DataStructs::CommandSet BasicDevice::GetCommandSet() const
{
    return static_cast<Common::DataStructs::CommandSet>(m_device.CommandSet);
}
void BasicDevice::SetEntityId(int id)
{
    m_device.EntityId = id;
}

bool BasicDevice::DetermineManufacturer(std::string& model, std::string& manufacturer)
{
    bool found = false;
    for (const Maker& maker : Makers()) {
        const std::string name = maker.name;
        const auto position = FindIgnoreCase(model, name);
        if (position == std::string::npos)
            continue;
        manufacturer = name;
        if (position == 0)
            model.erase(0, name.size());
        found = true;
        break;
    }
    if (!found) {
        for (const Maker& maker : Makers()) {
            for (const char* prefix : maker.prefixes) {
                if (Common::Utils::String::StartsWith(model, prefix)) {
                    manufacturer = maker.name;
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
    }
    if (!found && model.size() > 3 && std::isdigit(static_cast<unsigned char>(model[2]))) {
        for (const char* prefix : kHpPrefixes) {
            if (Common::Utils::String::StartsWith(model, prefix)) {
                manufacturer = "HP";
                break;
            }
        }
    }
    Common::Utils::String::EraseNonPrintable(model);
    Common::Utils::String::EraseNonPrintable(manufacturer);
    return found;
}

std::string BasicDevice::FormatSelfTestDuration(std::uint32_t minutes)
{
    if (minutes <= 60)
        return QStringLiteral("%1 m 0 s").arg(minutes).toStdString();
    return QStringLiteral("%1 h %2 m").arg(minutes / 60).arg(minutes % 60).toStdString();
}

bool BasicDevice::LookupExternalDeviceDetails()
{
    qCInfo(lcDevice).noquote() << *this << "LookupExternalDeviceDetails()";
    Common::DataStructs::StorageDeviceQuirk quirk;
    if (!DeviceDetails::Instance().Find(m_device.Model, m_device.Firmware, quirk))
        return false;
    m_quirk = quirk;
    if (!m_quirk.OverrideManufacturer.empty()) {
        qCInfo(lcDevice).noquote() << *this << "Overriding manufacturer. Previous:"
                                   << QString::fromStdString(m_device.Manufacturer)
                                   << "New:" << QString::fromStdString(m_quirk.OverrideManufacturer);
        m_device.Manufacturer = m_quirk.OverrideManufacturer;
    }
    if (m_quirk.OverrideMediaType != -1) {
        qCInfo(lcDevice).noquote() << *this << "Overriding DeviceMediaType. Previous:" << m_device.MediaType
                                   << "New:" << m_quirk.OverrideMediaType;
        m_device.MediaType = m_quirk.OverrideMediaType;
    }
    return true;
}

void BasicDevice::DetermineTcgSupport()
{
    qCInfo(lcDevice).noquote() << *this << "DetermineTcgSupport()";
    Opal::DetermineTcgSupport(SecurityCarrier(), m_device);
}
