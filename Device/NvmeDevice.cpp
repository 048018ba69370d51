/*
 * Runs an NVMe drive by building admin and I/O commands and sending them through
 * Platform::Passthrough. Identify has to succeed first: it reads the controller data into
 * m_controller, selects m_nsid and fills m_namespace, and the capability checks, erasures, trim
 * and information text work from those copies. Raw pages are decoded by the Nvme functions, and
 * the results go into m_device or the caller's structures. ReadCapacity and a format progress
 * query replace m_namespace with newer data. Quirk flags can block SMART, trim, format and
 * sanitize even where the controller reports support.
 */
#include "Device/NvmeDevice.h"

#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Bytes.h"
#include "Device/Nvme/NvmeLogs.h"
#include "Device/Platform/Windows.h"
#include "Device/Utils/DeviceLogging.h"
#include "common/Utils/String.h"
#include "datastructs/DeviceNotification.h"
#include "datastructs/DeviceNotificationCodes.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <array>
#include <sstream>

using Common::DataStructs::DeviceNotification;
using Common::DataStructs::DeviceTemperature;
using Common::DataStructs::SelfTestType;
using Common::DataStructs::Smart;
using Common::DataStructs::StorageDevice;
using Common::DataStructs::ToInt;
using ErrorCode = Common::DataStructs::ErrorCode;

namespace {

namespace Ctrl = Nvme::Controller;
namespace Ns = Nvme::Namespace;

// Identify CNS values (NVMe base 2.0 figure 273).
constexpr std::uint32_t kCnsNamespace = 0x00, kCnsController = 0x01, kCnsActiveList = 0x02, kCnsDescriptors = 0x03,
                        kCnsAllocatedList = 0x10;
// NVM command set opcodes (NVM command set 1.0 figure 18).
constexpr std::uint16_t kNvmWrite = 0x4001, kNvmRead = 0x4002;
constexpr std::uint32_t kIncompressible = 0x80; // CDW13 DSM bit 7

constexpr std::uint32_t kAllNamespaces = 0xFFFFFFFF;
// Timeouts in milliseconds: 10 seconds for ordinary commands, 5 minutes for a format and 30
// minutes for a sanitize.
constexpr std::uint32_t kNvmeCommandTimeoutMs = 10000;
constexpr std::uint32_t kFormatTimeoutMs = 300000;
constexpr std::uint32_t kSanitizeTimeoutMs = 1800000;
constexpr std::uint64_t kFormatEstimateSeconds = 300;

// Highest namespace ID that DetermineNamespaceId tries.
constexpr std::uint32_t kMaxSearchedNsid = 9;
// The block count field of a read or write is 16 bits wide, so larger requests are refused before
// they could be truncated.
constexpr std::uint32_t kMaxSectorCommand = 65535;
// MDTS counts in powers of two of the controller's minimum page size, which is taken as 4096 bytes
// here.
constexpr std::uint32_t kMdtsUnit = 4096;
// 4096 << 20 would be 2^32 and no longer fit the 32-bit byte count; 19 is the largest shift that
// does.
constexpr std::uint32_t kMdtsOverflow = 20;

// Dataset Management (NVM command set 1.0 figure 36): 16-byte ranges, 256 per command.
constexpr std::size_t kDsmRangeBytes = 16, kDsmMaxRanges = 256, kDsmBlockBytes = kDsmRangeBytes * kDsmMaxRanges;
// Blocks put into one range. A full command of 256 ranges therefore covers 256 * 65535 = 16776960
// sectors.
constexpr std::uint64_t kDsmMaxRangeBlocks = 0xFFFF;
constexpr std::uint32_t kDsmDeallocate = 0x04;

constexpr std::uint32_t kSelfTestShort = 0x1, kSelfTestExtended = 0x2, kSelfTestAbort = 0xF;
constexpr std::uint32_t kNvmeShortSelfTestMinutes = 2;

constexpr double kDefaultWarningKelvin = 343.0; // 70 degrees Celsius
// Kelvins below the critical temperature at which GetTemperature starts to warn.
constexpr std::uint16_t kCriticalMargin = 5;
constexpr std::uint8_t kCriticalTemperatureWarning = 0x02;

constexpr std::uint8_t kCsiNvm = 0, kCsiKeyValue = 1, kCsiZoned = 2;
constexpr std::int32_t kZoneHostManaged = 2;
constexpr std::int32_t kMediaNvme = 3, kCommandSetNvme = 3;

namespace Note = Common::DataStructs::DeviceNotificationCode;
namespace Severity = Common::DataStructs::DeviceNotificationType;

// Identify strings have a fixed width and no terminating zero, so the length must be passed
// explicitly. The caller keeps offset + length inside the 4096 bytes.
std::string Text(const Nvme::ControllerIdent& data, std::size_t offset, std::size_t length)
{
    std::string text(reinterpret_cast<const char*>(data.data() + offset), length);
    Common::Utils::String::RemoveNonPrintable(text);
    return text;
}

bool IsSanitize(FirmwareEraseType type)
{
    return type == FirmwareEraseType::SanitizeOverwrite || type == FirmwareEraseType::SanitizeBlock
        || type == FirmwareEraseType::SanitizeCrypto;
}

bool IsFormat(FirmwareEraseType type)
{
    return type == FirmwareEraseType::NvmeFormatUserData || type == FirmwareEraseType::NvmeFormatCrypto;
}

const char* Bool(bool value)
{
    return value ? "true" : "false";
}

} // namespace

NvmeDevice::NvmeDevice(const StorageDevice& device)
    : BasicDevice(device)
{
}

NvmeDevice::~NvmeDevice() = default;

// Fills in what the commands have in common. The command dwords and the data buffer keep the
// defaults of Nvme::Command until the caller sets them.
Nvme::Command NvmeDevice::NewCommand(std::uint16_t code, std::uint32_t nsid, std::uint32_t timeout) const
{
    Nvme::Command command;
    command.handle = m_handle;
    command.code = code;
    command.nsid = nsid;
    command.timeout = timeout;
    return command;
}

// Optional admin commands the controller supports. Read from the cached controller data, so it
// means something only after IdentifyController has succeeded.
std::uint16_t NvmeDevice::Oacs() const
{
    return Bytes::Le16(m_controller, Ctrl::Oacs);
}

std::uint32_t NvmeDevice::Sanicap() const
{
    return Bytes::Le32(m_controller, Ctrl::Sanicap);
}

// Adds an error notification once: an ID that is already present is left as it is, so repeated
// detection does not produce duplicates.
void NvmeDevice::AddNotification(std::int32_t id)
{
    if (m_device.HasNotification(id))
        return;
    DeviceNotification notification(id);
    notification.Type = Severity::Error;
    m_device.Notifications.push_back(notification);
}

// --- Commands ------------------------------------------------------------------------

ErrorCode NvmeDevice::SendIdentify(std::uint32_t cns, std::uint32_t nsid, void* data)
{
    // A full 4096 bytes are transferred for each CNS value, so data must point to at least that
    // much writable memory.
    Nvme::Command command = NewCommand(Nvme::Command::Identify, nsid, kNvmeCommandTimeoutMs);
    command.cdw10 = cns;
    command.data = data;
    command.dataLength = Nvme::kIdentifyBytes;
    return Platform::Passthrough(command);
}

ErrorCode NvmeDevice::IdentifyController()
{
    qCInfo(lcDevice).noquote() << *this << "IdentifyController()";
    // Writes straight into the member that Oacs, Sanicap and the other capability checks read.
    return SendIdentify(kCnsController, 0, m_controller.data());
}

ErrorCode NvmeDevice::IdentifyNamespace(Nvme::NamespaceIdent& data, std::uint32_t nsid)
{
    qCInfo(lcDevice).noquote() << *this << "IdentifyNamespace()" << nsid;
    return SendIdentify(kCnsNamespace, nsid, data.data());
}

ErrorCode NvmeDevice::NamespaceIdentificationDescriptorList(std::uint32_t nsid, std::uint8_t* buffer,
                                                            std::uint32_t length)
{
    qCInfo(lcDevice).noquote() << *this << "NamespaceIdentificationDescriptorList()" << nsid;
    // The buffer comes from the caller here, so its size is checked before SendIdentify transfers
    // 4096 bytes into it.
    if (!buffer || length < Nvme::kIdentifyBytes)
        return ErrorCode::BufferTooSmall;
    return SendIdentify(kCnsDescriptors, nsid, buffer);
}

ErrorCode NvmeDevice::IdentifyActiveNamespaces(Nvme::NamespaceIdentifiersList& list)
{
    qCInfo(lcDevice).noquote() << *this << "IdentifyActiveNamespaces()";
    // The list holds the IDs greater than the one given, so 0 starts it at the lowest. One page
    // has room for 1024 IDs.
    return SendIdentify(kCnsActiveList, 0, list.data());
}

ErrorCode NvmeDevice::IdentifyAllocatedNamespaces(Nvme::NamespaceIdentifiersList& list)
{
    qCInfo(lcDevice).noquote() << *this << "IdentifyAllocatedNamespaces()";
    return SendIdentify(kCnsAllocatedList, 0, list.data());
}

ErrorCode NvmeDevice::GetLogPage(Nvme::LogPage log, std::uint32_t nsid, std::uint8_t* buffer, std::uint32_t length,
                                 std::uint8_t logSpecific)
{
    qCInfo(lcDevice).noquote() << *this << "GetLogPage()" << ToInt(log) << nsid << length << int(logSpecific);
    // The transfer length is expressed in dwords, so it must be a multiple of 4. The minimum of 4
    // also keeps the subtraction below from wrapping.
    if (!buffer || length < 4 || length % 4 != 0)
        return ErrorCode::InvalidParameter;
    const std::uint32_t dwords = length / 4 - 1; // NUMD is 0's based
    Nvme::Command command = NewCommand(Nvme::Command::GetLogPage, nsid, kNvmeCommandTimeoutMs);
    // The dword count is split over two dwords, low 16 bits here and the rest in CDW11. A 512-byte
    // SMART read has a count of 127, so CDW10 is 0x007F0002 and CDW11 is 0.
    command.cdw10 = std::uint32_t(ToInt(log)) | std::uint32_t(logSpecific & 0x7F) << 8 | (dwords & 0xFFFF) << 16;
    command.cdw11 = dwords >> 16;
    command.data = buffer;
    command.dataLength = length;
    return Platform::Passthrough(command);
}

ErrorCode NvmeDevice::GetFeature(Nvme::Feature feature, std::uint32_t nsid, std::uint32_t& result, std::uint8_t* buffer,
                                 std::uint32_t length)
{
    qCInfo(lcDevice).noquote() << *this << "GetFeature()" << ToInt(feature) << nsid << length;
    Nvme::Command command = NewCommand(Nvme::Command::GetFeatures, nsid, kNvmeCommandTimeoutMs);
    command.cdw10 = ToInt(feature);
    // The buffer is optional because many features return their value in the completion alone.
    if (buffer && length) {
        command.data = buffer;
        command.dataLength = length;
    }
    const ErrorCode code = Platform::Passthrough(command);
    // result is written on success alone, so callers initialise it themselves and keep that value
    // on failure.
    if (code == ErrorCode::Success)
        result = command.result;
    return code;
}

// --- Identification ---------------------------------------------------------------------

ErrorCode NvmeDevice::Identify()
{
    qCInfo(lcDevice).noquote() << *this << "Identify()";
    StorageDevice& d = m_device;
    // The controller data comes first because the trim type, the strings and all the support flags
    // below are read from it.
    ErrorCode code = IdentifyController();
    if (code != ErrorCode::Success) {
        qCWarning(lcDevice).noquote() << *this << "Failed to identify the controller." << ToInt(code);
        return code;
    }
    d.TrimType = Common::DataStructs::ToInt(GetTrimType());
    d.MediaType = kMediaNvme;
    d.CommandSet = kCommandSetNvme;
    d.Model = Text(m_controller, Ctrl::Mn, Ctrl::MnLength);
    d.Serial = Text(m_controller, Ctrl::Sn, Ctrl::SnLength);
    d.Firmware = Text(m_controller, Ctrl::Fr, Ctrl::FrLength);

    LookupExternalDeviceDetails();
    DetermineManufacturer(d.Model, d.Manufacturer);

    // Must run before d.Size is overwritten below: with several namespaces it compares their sizes
    // with the size the device already carries.
    code = DetermineNamespaceId();
    if (code != ErrorCode::Success) {
        qCWarning(lcDevice).noquote() << *this << "Failed to determine the namespace identifier." << ToInt(code);
        return code;
    }
    // The selected namespace is copied out of the map; later checks use the copy in m_namespace.
    m_namespace = m_namespaces[m_nsid];
    const std::uint64_t nsze = Bytes::Le64(m_namespace, Ns::Nsze);
    if (nsze == 0) {
        qCWarning(lcDevice).noquote() << *this << "Failed to identify the namespace. Namespace" << m_nsid << "Result"
                                      << 0;
        return ErrorCode::DeviceError;
    }
    // NLBAF is 0's based, so an index equal to it is still the last valid format. A larger index
    // would point at a format the drive does not define.
    if (Nvme::FormatIndex(m_namespace) > m_namespace[Ns::Nlbaf])
        return ErrorCode::InvalidRange;

    d.LogicalSectorSize = Nvme::SectorSize(m_namespace);
    d.Sectors = nsze;
    d.Size = Nvme::NamespaceBytes(m_namespace);

    const std::uint16_t oacs = Oacs();
    const std::uint8_t fna = m_controller[Ctrl::Fna];
    const std::uint32_t sanicap = Sanicap();
    d.SupportsNvmeFormatUserDataErase = (oacs & Ctrl::OacsFormat) != 0;
    // A cryptographic format needs two things: the Format command itself and the cryptographic
    // erase bit in FNA.
    d.SupportsNvmeFormatCryptoErase = (oacs & Ctrl::OacsFormat) && (fna & Ctrl::FnaCryptoSupported);
    d.SupportsSanitizeDeviceBlockErase = (sanicap & Ctrl::SanicapBlock) != 0;
    d.SupportsSanitizeDeviceCryptoScramble = (sanicap & Ctrl::SanicapCrypto) != 0;
    d.SupportsSanitizeDeviceOverwrite = (sanicap & Ctrl::SanicapOverwrite) != 0;

    DetermineTcgSupport();
    // Runs before the identifier fallbacks further down, so identifiers from the descriptor list
    // take precedence over those in the namespace data.
    DetermineNamespaceCommandSet();
    DetectBootPartitions();
    IdentifyDetachedNamespaces();

    const std::uint8_t nwpc = m_controller[Ctrl::Nwpc];
    // Bit 0 says whether namespace write protection exists at all; bits 1 and 2 add the
    // until-power-cycle and permanent kinds and are looked at only when bit 0 is set.
    if (nwpc & 0x01) {
        d.SupportsNamespaceWriteProtection = true;
        d.SupportsNamespaceWriteProtectionUntilPowerCycle = (nwpc & 0x02) != 0;
        d.SupportsNamespacePermanentWriteProtection = (nwpc & 0x04) != 0;
        std::uint32_t state = 0;
        // A non-zero state is stored directly as the protection type. A failed query leaves the
        // type as it was.
        if (GetFeature(Nvme::Feature::NamespaceWriteProtection, m_nsid, state) == ErrorCode::Success
            && (state & 0x03) != 0)
            d.WriteProtectionType = static_cast<std::int32_t>(state & 0x03);
    }
    bool writeProtected = d.WriteProtectionType != 0;
    // Second source: the namespace attributes can report write protection even when the feature
    // gave no state. It is used only when no type is known yet, so it does not replace a more
    // exact one with 1.
    if (!writeProtected && (m_namespace[Ns::Nsattr] & 0x01)) {
        d.SupportsNamespaceWriteProtection = true;
        d.WriteProtectionType = 1;
        writeProtected = true;
    }
    // The notification follows the current state in both directions, so a drive that is no longer
    // protected loses it.
    if (writeProtected)
        AddNotification(Note::WriteProtected);
    else
        d.RemoveNotification(Note::WriteProtected);

    // A preferred size of 0 means the controller does not use a host memory buffer, so the feature
    // is not queried.
    if (Bytes::Le32(m_controller, Ctrl::Hmpre) != 0) {
        std::array<std::uint8_t, Nvme::kIdentifyBytes> hmb {};
        std::uint32_t state = 0;
        if (GetFeature(Nvme::Feature::HostMemoryBuffer, 0, state, hmb.data(), static_cast<std::uint32_t>(hmb.size()))
            != ErrorCode::Success) {
            // Unknown counts as in use, so the host memory is not assumed free of drive data.
            m_hostMemoryBufferEnabled = true;
        } else {
            m_hostMemoryBufferEnabled = (state & 0x01) != 0;
            qCDebug(lcDevice).noquote() << *this << "Host Memory Buffer size" << Bytes::Le32(hmb, 0) << "(in pages)";
        }
    }

    d.NamespaceId = m_nsid;
    d.NamespaceCapacityBlocks = Bytes::Le64(m_namespace, Ns::Ncap);
    d.NamespacesSize = Bytes::Le32(m_controller, Ctrl::Nn);
    // Fallback for drives without a usable descriptor list. An identifier found earlier is kept,
    // and an all-zero field leaves the string empty.
    if (d.EUI64.empty())
        d.EUI64 = Nvme::IdentifierText(std::span(m_namespace).subspan(Ns::Eui64, 8));
    if (d.NamespaceNguid.empty())
        d.NamespaceNguid = Nvme::IdentifierText(std::span(m_namespace).subspan(Ns::Nguid, 16));
    d.MaximumValidNsid = Bytes::Le16(m_controller, Ctrl::Nsetidmax);
    if (d.OUI24.empty())
        d.OUI24 = Nvme::IdentifierText(std::span(m_controller).subspan(Ctrl::Ieee, 3));

    if (m_controller[Ctrl::Rpmbs] & 0x07)
        AddNotification(Note::Rpmb);
    if (m_commandSetIdentifier == kCsiKeyValue)
        AddNotification(Note::KeyValue);

    // d.SelfEncryptingDrive appears on both sides so that a true value set earlier survives when
    // neither cryptographic erase is supported.
    d.SelfEncryptingDrive
        = d.SupportsNvmeFormatCryptoErase || d.SupportsSanitizeDeviceCryptoScramble || d.SelfEncryptingDrive;
    d.FormatAppliesToAllNamespaces = (fna & Ctrl::FnaFormatAll) != 0;
    d.FormatCryptoAppliesToAllNamespaces = (fna & Ctrl::FnaCryptoAll) != 0;

    // Short and extended tests depend on the same OACS bit, so one check covers both. The times
    // are in minutes.
    if (SupportsSelfTest(SelfTestType::Short)) {
        const std::uint32_t shortMinutes = GetSelfTestDuration(SelfTestType::Short);
        const std::uint32_t extendedMinutes = GetSelfTestDuration(SelfTestType::Extended);
        d.SupportedSelfTestsAndTimes.emplace_back("Short", std::to_string(shortMinutes), "string");
        d.SupportedSelfTestsAndTimes.emplace_back("Extended", std::to_string(extendedMinutes), "string");
        const QString times = QCoreApplication::translate("NvmeDevice", "Short: %1\nExtended: %2")
                                  .arg(QString::fromStdString(FormatSelfTestDuration(shortMinutes)),
                                       QString::fromStdString(FormatSelfTestDuration(extendedMinutes)));
        d.Notifications.push_back(MakeDeviceNotification(Note::SelfTests, times.toStdString()));
    }

    // Set whatever the sector size is. While it is true, Read, Write and GetMaxTransferSectors use
    // the BasicDevice versions instead of NVMe commands.
    m_512ByteSectors = true;
    return ErrorCode::Success;
}

// Reads the size of the chosen namespace again, for example after a change of format. It needs an
// earlier Identify, because an ID that is missing from m_namespaces is refused.
ErrorCode NvmeDevice::ReadCapacity()
{
    if (m_namespaces.find(m_nsid) == m_namespaces.end())
        return ErrorCode::Unknown;
    Nvme::NamespaceIdent data {};
    const ErrorCode code = IdentifyNamespace(data, m_nsid);
    if (code != ErrorCode::Success)
        return code;
    const std::uint64_t nsze = Bytes::Le64(data, Ns::Nsze);
    if (nsze == 0)
        return ErrorCode::DeviceError;
    if (Nvme::FormatIndex(data) > data[Ns::Nlbaf])
        return ErrorCode::InvalidRange;
    // The new data replaces both cached copies only after all checks have passed; a failed or
    // implausible answer leaves the old state untouched.
    m_namespace = data;
    m_namespaces[m_nsid] = data;
    StorageDevice& d = m_device;
    Refresh(d.LogicalSectorSize, Nvme::SectorSize(data));
    Refresh(d.Sectors, nsze);
    Refresh(d.Size, Nvme::NamespaceBytes(data));
    Refresh(d.NamespaceCapacityBlocks, Bytes::Le64(data, Ns::Ncap));
    return ErrorCode::Success;
}

// Collects the namespaces with IDs from 1 upwards and chooses the one this device stands for. A
// single namespace is taken as it is; among several, exactly one has to match the known size in
// bytes.
ErrorCode NvmeDevice::DetermineNamespaceId()
{
    for (std::uint32_t nsid = 1; nsid <= kMaxSearchedNsid; ++nsid) {
        Nvme::NamespaceIdent data {};
        // The search ends at the first ID that fails or has size 0, so namespaces behind a gap are
        // not found. With IDs 1, 2 and 4 present, it collects 1 and 2.
        if (IdentifyNamespace(data, nsid) != ErrorCode::Success || Bytes::Le64(data, Ns::Nsze) == 0)
            break;
        m_namespaces[nsid] = data;
    }
    if (m_namespaces.empty())
        return ErrorCode::Unknown;
    if (m_namespaces.size() == 1) {
        m_nsid = m_namespaces.begin()->first;
        qCDebug(lcDevice).noquote() << *this << "Using the only namespace found. Namespace" << m_nsid;
        return ErrorCode::Success;
    }
    std::uint32_t match = 0;
    int matches = 0;
    for (const auto& [nsid, data] : m_namespaces) {
        if (Nvme::NamespaceBytes(data) == m_device.Size) {
            match = nsid;
            ++matches;
        }
    }
    // No match and several matches are both refused. Commands such as format act on m_nsid, so
    // picking one of two equally large namespaces could hit the wrong data.
    if (matches != 1)
        return ErrorCode::Unknown;
    m_nsid = match;
    qCDebug(lcDevice).noquote() << *this << "Using the only namespace that is the correct size. Namespace" << m_nsid;
    return ErrorCode::Success;
}

// Takes identifiers and the command set from the descriptor list. The list is optional here: if it
// cannot be read, the fields keep their values and Identify goes on.
void NvmeDevice::DetermineNamespaceCommandSet()
{
    std::array<std::uint8_t, Nvme::kIdentifyBytes> block {};
    if (NamespaceIdentificationDescriptorList(m_nsid, block.data(), static_cast<std::uint32_t>(block.size()))
        != ErrorCode::Success)
        return;
    const Nvme::NamespaceDescriptors descriptors = Nvme::DecodeDescriptors(block);
    StorageDevice& d = m_device;
    if (d.EUI64.empty() && !descriptors.Eui64.empty())
        d.EUI64 = descriptors.Eui64;
    if (d.NamespaceNguid.empty() && !descriptors.Nguid.empty())
        d.NamespaceNguid = descriptors.Nguid;
    if (d.NamespaceUuid.empty() && !descriptors.Uuid.empty())
        d.NamespaceUuid = descriptors.Uuid;
    // Without a command set descriptor the identifier and the zone type stay as they were.
    if (!descriptors.CommandSet)
        return;
    m_commandSetIdentifier = *descriptors.CommandSet;
    switch (m_commandSetIdentifier) {
    case kCsiNvm:
        qCDebug(lcDevice).noquote() << *this << "Namespace command set type is: NVM";
        break;
    case kCsiKeyValue:
        qCDebug(lcDevice).noquote() << *this << "Namespace command set type is: KeyValue";
        break;
    case kCsiZoned:
        qCDebug(lcDevice).noquote() << *this << "Namespace command set type is: Zoned";
        d.ZoneType = kZoneHostManaged;
        break;
    default:
        break;
    }
}

// Finds namespaces that exist on the drive but are not attached to this controller. Their data
// would not be reached through the active namespace, hence the notification.
void NvmeDevice::IdentifyDetachedNamespaces()
{
    Nvme::NamespaceIdentifiersList active {};
    if (IdentifyActiveNamespaces(active) == ErrorCode::Success && active[0] != 0) {
        const auto ids = Nvme::ActiveIds(active);
        m_activeNamespaces.insert(m_activeNamespaces.end(), ids.begin(), ids.end());
        qCDebug(lcDevice).noquote() << *this << "Active NSIDs found" << m_activeNamespaces;
    }
    // The allocated list belongs to namespace management, so without that capability just the
    // active IDs are collected.
    if (!(Oacs() & Ctrl::OacsNamespaceManagement))
        return;
    Nvme::NamespaceIdentifiersList allocated {};
    if (IdentifyAllocatedNamespaces(allocated) != ErrorCode::Success)
        return;
    // ActiveIds serves both lists, since they share one layout: ascending IDs ended by a 0.
    const auto ids = Nvme::ActiveIds(allocated);
    m_allocatedNamespaces.insert(m_allocatedNamespaces.end(), ids.begin(), ids.end());
    qCDebug(lcDevice).noquote() << *this << "Allocated NSIDs found" << m_allocatedNamespaces;
    // Active namespaces are a subset of the allocated ones, so equal counts mean nothing is
    // detached.
    if (m_activeNamespaces.size() >= m_allocatedNamespaces.size())
        return;
    const auto detached = Nvme::DetachedIds(m_activeNamespaces, m_allocatedNamespaces);
    qCDebug(lcDevice).noquote() << *this << "Detached NSIDs found" << detached;
    m_hasDetachedNamespaces = true;
    AddNotification(Note::DetachedNamespaces);
    // Detached namespaces join the map after DetermineNamespaceId has made its choice, so they do
    // not take part in that choice.
    for (std::uint32_t nsid : detached) {
        Nvme::NamespaceIdent data {};
        if (IdentifyNamespace(data, nsid) == ErrorCode::Success)
            m_namespaces[nsid] = data;
    }
}

void NvmeDevice::DetectBootPartitions()
{
    // Asks for boot partitions 0 and 1, passing the number as the log-specific value, and stops at
    // the first one with a size. A failed read counts as no partition.
    for (std::uint8_t partition = 0; partition < 2 && !m_hasBootPartitions; ++partition) {
        std::array<std::uint8_t, Nvme::kBootPartitionHeaderBytes> header {};
        if (GetLogPage(Nvme::LogPage::BootPartition, kAllNamespaces, header.data(),
                       static_cast<std::uint32_t>(header.size()), partition)
                == ErrorCode::Success
            && Nvme::BootPartitionSize(header) != 0)
            m_hasBootPartitions = true;
    }
    if (!m_hasBootPartitions)
        return;
    if (!m_device.HasNotification(Note::BootPartitions)) {
        DeviceNotification notification(Note::BootPartitions);
        notification.Type = Severity::Error;
        notification.SecondaryText = "Device has NVMe boot partitions";
        m_device.Notifications.push_back(notification);
    }
}

// --- Sector I/O --------------------------------------------------------------------------

ErrorCode NvmeDevice::SectorCommand(std::uint16_t code, AlignedBuffer& buffer)
{
    // A count of 0 has to be refused because the command stores the count minus one; 0 would wrap
    // to a huge transfer.
    if (buffer.SectorCount() > kMaxSectorCommand || buffer.SectorCount() == 0)
        return ErrorCode::InvalidParameter;
    Nvme::Command command = NewCommand(code, m_nsid, kNvmeCommandTimeoutMs);
    // The 64-bit start sector is split into low and high halves. Sector 0x100000005 gives CDW10 =
    // 5 and CDW11 = 1.
    command.cdw10 = static_cast<std::uint32_t>(buffer.FirstSector());
    command.cdw11 = static_cast<std::uint32_t>(buffer.FirstSector() >> 32);
    // The field is 0's based: 8 sectors are sent as 7.
    command.cdw12 = buffer.SectorCount() - 1;
    // The hint applies to writes alone. It tells the drive that the data does not compress, so it
    // need not try.
    if (code == kNvmWrite)
        command.cdw13 = kIncompressible;
    command.data = buffer.Data();
    command.dataLength = buffer.Size();
    return Platform::Passthrough(command);
}

// Either hands the request to BasicDevice or sends an NVMe read itself. The direct path calls
// NoteAccess before the command goes out, so the access is noted even if the command fails.
ErrorCode NvmeDevice::Read(AlignedBuffer& buffer)
{
    if (m_512ByteSectors)
        return BasicDevice::Read(buffer);
    NoteAccess(buffer);
    return SectorCommand(kNvmRead, buffer);
}

ErrorCode NvmeDevice::Write(AlignedBuffer& buffer)
{
    if (m_512ByteSectors)
        return BasicDevice::Write(buffer);
    NoteAccess(buffer);
    return SectorCommand(kNvmWrite, buffer);
}

// Largest transfer in sectors. On the direct path MDTS 5 gives 4096 << 5 = 131072 bytes, which is
// 256 sectors of 512 bytes or 32 of 4096.
std::uint32_t NvmeDevice::GetMaxTransferSectors()
{
    if (m_512ByteSectors)
        return BasicDevice::GetMaxTransferSectors();
    const std::uint8_t mdts = m_controller[Ctrl::Mdts];
    const std::uint32_t bytes = mdts < kMdtsOverflow ? kMdtsUnit << mdts : 0;
    const std::uint32_t size = m_device.LogicalSectorSize;
    // The size test must come first to avoid dividing by zero. A quotient of 0 means that MDTS was
    // too large to compute or that a sector exceeds the limit; both fall back to the general
    // value.
    if (size == 0 || bytes / size == 0)
        return BasicDevice::GetMaxTransferSectors();
    return bytes / size;
}

// --- Firmware erasure ----------------------------------------------------------------------

ErrorCode NvmeDevice::FirmwareErase(FirmwareEraseType type)
{
    qCInfo(lcDevice).noquote() << *this << "FirmwareErase()" << ToInt(type);
    // The NVMe kinds are handled here; any other kind goes to BasicDevice, which decides whether
    // it can run it.
    switch (type) {
    case FirmwareEraseType::SanitizeOverwrite:
        return SanitizeDevice(Nvme::SanitizeCode::Overwrite);
    case FirmwareEraseType::SanitizeBlock:
        return SanitizeDevice(Nvme::SanitizeCode::BlockErase);
    case FirmwareEraseType::SanitizeCrypto:
        return SanitizeDevice(Nvme::SanitizeCode::CryptoErase);
    case FirmwareEraseType::NvmeFormatUserData:
        return FormatNvm(false);
    case FirmwareEraseType::NvmeFormatCrypto:
        return FormatNvm(true);
    default:
        return BasicDevice::FirmwareErase(type);
    }
}

ErrorCode NvmeDevice::SanitizeDevice(Nvme::SanitizeCode code)
{
    qCInfo(lcDevice).noquote() << *this << "SanitizeDevice()" << ToInt(code);
    // The switch maps the action to its quirk flag, its SANICAP bit and its log line, so the two
    // checks after it are shared by all three actions.
    bool forbidden = false;
    std::uint32_t capability = 0;
    const char* quirkLine = "";
    switch (code) {
    case Nvme::SanitizeCode::BlockErase:
        forbidden = m_quirk.OverrideSanitizeDeviceBlockErase;
        capability = Ctrl::SanicapBlock;
        quirkLine = "Quirk mode! Preventing Sanitize Device Block Erase";
        break;
    case Nvme::SanitizeCode::CryptoErase:
        forbidden = m_quirk.OverrideSanitizeDeviceCryptoScramble;
        capability = Ctrl::SanicapCrypto;
        quirkLine = "Quirk mode! Preventing Sanitize Device Crypto Scramble";
        break;
    case Nvme::SanitizeCode::Overwrite:
        forbidden = m_quirk.OverrideSanitizeDeviceOverwrite;
        capability = Ctrl::SanicapOverwrite;
        quirkLine = "Quirk mode! Preventing Sanitize Device Overwrite";
        break;
    default:
        return ErrorCode::NotSupported;
    }
    // Checked before the capability bit, so a drive that advertises the action but is listed with
    // a quirk does not receive the command.
    if (forbidden) {
        qCInfo(lcDevice).noquote() << *this << quirkLine;
        return ErrorCode::NotSupported;
    }
    // Each action has its own bit: a drive with block erase alone gets NotSupported for overwrite
    // and cryptographic erase.
    if (!(Sanicap() & capability))
        return ErrorCode::NotSupported;
    // AUSE, OWPASS, OIPBP and NDAS stay 0: deallocate afterwards, 16 overwrite passes.
    Nvme::Command command = NewCommand(Nvme::Command::Sanitize, 0, kSanitizeTimeoutMs);
    command.cdw10 = ToInt(code) & 0x07;
    command.cdw11 = 0;
    return Platform::Passthrough(command);
}

// Formats the namespace m_nsid with its present sector format. When FNA says that a format applies
// to all namespaces, the drive erases the others as well; Identify publishes those bits in
// m_device.
ErrorCode NvmeDevice::FormatNvm(bool cryptographic)
{
    qCInfo(lcDevice).noquote() << *this << "FormatNvm()" << cryptographic;
    if (m_quirk.OverrideFormatUnit) {
        qCInfo(lcDevice).noquote() << *this << "Quirk mode! Preventing Format Unit";
        return ErrorCode::NotSupported;
    }
    if (!(Oacs() & Ctrl::OacsFormat))
        return ErrorCode::NotSupported;
    // Tested separately because a controller may support Format without the cryptographic variant.
    // A user data erase needs the OACS bit alone.
    if (cryptographic && !(m_controller[Ctrl::Fna] & Ctrl::FnaCryptoSupported))
        return ErrorCode::NotSupported;
    Nvme::Command command = NewCommand(Nvme::Command::FormatNvm, m_nsid, kFormatTimeoutMs);
    // The current FLBAS is passed so that the sector size and metadata setting survive the
    // erasure.
    command.cdw10 = Nvme::FormatCdw10(m_namespace[Ns::Flbas], cryptographic);
    return Platform::Passthrough(command);
}

// Tells whether GetFirmwareProgress can give a figure. It answers from cached data and sends no
// command.
bool NvmeDevice::SupportsFirmwareProgress(FirmwareEraseType type)
{
    if (IsSanitize(type))
        return (Sanicap() & Ctrl::SanicapAny) != 0;
    // Bit 7 of FPI says that the namespace reports format progress; the low seven bits hold the
    // value.
    if (IsFormat(type))
        return (m_namespace[Ns::Fpi] & 0x80) != 0;
    return false;
}

ErrorCode NvmeDevice::GetFirmwareProgress(FirmwareEraseType type, double& percent)
{
    // Set before any early return, so a caller that ignores the error code still sees a defined
    // value.
    percent = 0.0;
    if (IsSanitize(type)) {
        if (!(Sanicap() & Ctrl::SanicapAny))
            return ErrorCode::NotSupported;
        std::array<std::uint8_t, Nvme::kSanitizeLogBytes> log {};
        const ErrorCode code = GetLogPage(Nvme::LogPage::SanitizeStatus, kAllNamespaces, log.data(),
                                          static_cast<std::uint32_t>(log.size()));
        if (code != ErrorCode::Success)
            return code;
        // Dereferencing status without a test is valid because the buffer has 512 bytes, well over
        // the 20 the decoder needs. A smaller buffer would need a check here.
        const auto status = Nvme::DecodeSanitizeStatus(log);
        switch (status->Status) {
        case Nvme::SanitizeStatus::InProgress:
            // Progress is a fraction of 65536: a value of 16384 is 25 percent.
            percent = status->Progress / 65536.0 * 100.0;
            return ErrorCode::Success;
        case Nvme::SanitizeStatus::Completed:
        case Nvme::SanitizeStatus::CompletedNoDeallocate:
            percent = 100.0;
            return ErrorCode::Success;
        case Nvme::SanitizeStatus::Failed:
            // A failed sanitize must not pass for a drive without progress information.
            qCWarning(lcDevice).noquote() << *this << "The sanitize operation failed.";
            return ErrorCode::DeviceError;
        // Covers a drive that has never been sanitized as well as undefined states; neither has
        // progress to report.
        default:
            return ErrorCode::NotSupported;
        }
    }
    if (IsFormat(type)) {
        Nvme::NamespaceIdent data {};
        const ErrorCode code = IdentifyNamespace(data, m_nsid);
        if (code != ErrorCode::Success)
            return code;
        // Progress has to come from a new Identify, because the cached copy does not change while
        // the format runs. The newer data also becomes the basis for later calls.
        m_namespace = data;
        const std::uint8_t fpi = m_namespace[Ns::Fpi];
        if (!(fpi & 0x80))
            return ErrorCode::NotSupported;
        // The field counts what is left: FPI 0x9E has 30 percent remaining, so 70 is reported. It
        // reads 100 both after a format and when none is running.
        percent = 100.0 - (fpi & 0x7F);
        return ErrorCode::Success;
    }
    return ErrorCode::NotSupported;
}

ErrorCode NvmeDevice::EstimateFirmwareEraseTime(FirmwareEraseType type, std::uint64_t& seconds)
{
    // A format has no estimate in the namespace data, so a fixed 300 seconds is given without
    // asking the drive.
    if (IsFormat(type)) {
        seconds = kFormatEstimateSeconds;
        return ErrorCode::Success;
    }
    if (IsSanitize(type) && (Sanicap() & Ctrl::SanicapAny)) {
        std::array<std::uint8_t, Nvme::kSanitizeLogBytes> log {};
        if (GetLogPage(Nvme::LogPage::SanitizeStatus, kAllNamespaces, log.data(),
                       static_cast<std::uint32_t>(log.size()))
            == ErrorCode::Success) {
            const auto status = Nvme::DecodeSanitizeStatus(log);
            // Each sanitize action has its own estimate in the log. The last branch is the
            // cryptographic one, the only sanitize type left after the IsSanitize test.
            const std::uint32_t estimate = type == FirmwareEraseType::SanitizeOverwrite ? status->OverwriteSeconds
                : type == FirmwareEraseType::SanitizeBlock                              ? status->BlockEraseSeconds
                                                                                        : status->CryptoEraseSeconds;
            // FFFFFFFFh is the drive's "no estimate".
            if (estimate != 0xFFFFFFFF) {
                seconds = estimate;
                return ErrorCode::Success;
            }
        }
    }
    // Reached for other erase types, for a drive without sanitize support, for a failed log read
    // and for a drive that gives no estimate.
    return BasicDevice::EstimateFirmwareEraseTime(type, seconds);
}

// --- Health --------------------------------------------------------------------------------

ErrorCode NvmeDevice::GatherSmartData(Smart& smart)
{
    if (m_quirk.OverrideSmart) {
        qCInfo(lcDevice).noquote() << *this << "Quirk mode! Preventing GatherSmartData";
        return ErrorCode::NotSupported;
    }
    // Cleared before the read, so attributes from an earlier call do not remain if this one fails.
    smart.SmartAttributes.clear();
    std::array<std::uint8_t, Nvme::kSmartLogBytes> log {};
    if (GetLogPage(Nvme::LogPage::SmartHealth, kAllNamespaces, log.data(), static_cast<std::uint32_t>(log.size()))
        == ErrorCode::Success) {
        smart.OverallHealth = Nvme::HealthText(log[0]);
        smart.SmartAttributes = Nvme::DecodeSmartAttributes(log);
    }
    // The returned code is that of the self-test log; a failed health page shows as an empty
    // attribute list.
    return GetSelfTestLog(smart);
}

ErrorCode NvmeDevice::GetSelfTestLog(Smart& smart)
{
    // Cleared before the support check, so the list is empty on each failing path too.
    smart.SelfTestLogs.clear();
    if (!(Oacs() & Ctrl::OacsSelfTest))
        return ErrorCode::NotSupported;
    std::array<std::uint8_t, Nvme::kSelfTestLogBytes> log {};
    const ErrorCode code
        = GetLogPage(Nvme::LogPage::SelfTest, kAllNamespaces, log.data(), static_cast<std::uint32_t>(log.size()));
    if (code != ErrorCode::Success)
        return code;
    smart.SelfTestLogs = Nvme::DecodeSelfTestLog(log);
    return ErrorCode::Success;
}

ErrorCode NvmeDevice::GetErrorLogCount(std::uint64_t& count)
{
    std::array<std::uint8_t, Nvme::kErrorEntryBytes> log {};
    const ErrorCode code = GetLogPage(Nvme::LogPage::ErrorInformation, kAllNamespaces, log.data(),
                                      static_cast<std::uint32_t>(log.size()));
    // count is left alone when the read fails. The fallback of 0 cannot occur with a 64-byte
    // buffer, since the decoder needs just 8 bytes.
    if (code == ErrorCode::Success)
        count = Nvme::ErrorCount(log).value_or(0);
    return code;
}

// Combines the current reading from the health log with the limits from the controller data, all
// in kelvins. If the log cannot be read, a default-constructed value is returned.
DeviceTemperature NvmeDevice::GetTemperature()
{
    DeviceTemperature temperature;
    std::array<std::uint8_t, Nvme::kSmartLogBytes> log {};
    if (GetLogPage(Nvme::LogPage::SmartHealth, kAllNamespaces, log.data(), static_cast<std::uint32_t>(log.size()))
        != ErrorCode::Success)
        return temperature;
    const std::uint16_t critical = Bytes::Le16(m_controller, Ctrl::Cctemp);
    const std::uint16_t warning = Bytes::Le16(m_controller, Ctrl::Wctemp);
    temperature.IsOverheated = (log[0] & kCriticalTemperatureWarning) != 0;
    temperature.CurrentKelvin = Bytes::Le16(log, 1);
    temperature.CriticalKelvin = critical;
    // With a critical limit the warning starts 5 K below it but at 343 K at the latest: 358 gives
    // min(353, 343) = 343, and 340 gives 335. Without one, the controller's own warning limit is
    // used, or 343 if that is 0 too.
    if (critical > 0)
        temperature.WarningKelvin = std::min<double>(double(critical) - kCriticalMargin, kDefaultWarningKelvin);
    else
        temperature.WarningKelvin = warning != 0 ? double(warning) : kDefaultWarningKelvin;
    // Adds to the drive's own warning bit and does not replace it, so either sign is enough to
    // report overheating.
    if (temperature.CurrentKelvin >= temperature.WarningKelvin)
        temperature.IsOverheated = true;
    return temperature;
}

// One capability bit covers starting both tests and aborting them. Other self-test types are
// refused even if the bit is set.
bool NvmeDevice::SupportsSelfTest(SelfTestType type)
{
    if (type == SelfTestType::Short || type == SelfTestType::Extended || type == SelfTestType::Abort)
        return (Oacs() & Ctrl::OacsSelfTest) != 0;
    return false;
}

std::uint32_t NvmeDevice::GetSelfTestDuration(SelfTestType type)
{
    if (type == SelfTestType::Short)
        return kNvmeShortSelfTestMinutes;
    // The extended time is the drive's own figure in minutes; the short test uses a fixed 2
    // minutes.
    if (type == SelfTestType::Extended)
        return Bytes::Le16(m_controller, Ctrl::Edstt);
    return 0;
}

// The second parameter is not used. The command starts the test and CheckSelfTestStatus tells
// later whether it is still running.
ErrorCode NvmeDevice::StartSelfTest(SelfTestType type, bool)
{
    if (!SupportsSelfTest(type))
        return ErrorCode::NotSupported;
    Nvme::Command command = NewCommand(Nvme::Command::DeviceSelfTest, kAllNamespaces, kNvmeCommandTimeoutMs);
    // The short code is the last branch; SupportsSelfTest has already turned away everything but
    // short, extended and abort.
    command.cdw10 = type == SelfTestType::Abort ? kSelfTestAbort
        : type == SelfTestType::Extended        ? kSelfTestExtended
                                                : kSelfTestShort;
    return Platform::Passthrough(command);
}

ErrorCode NvmeDevice::CheckSelfTestStatus()
{
    if (!(Oacs() & Ctrl::OacsSelfTest))
        return ErrorCode::NotSupported;
    std::array<std::uint8_t, Nvme::kSelfTestLogBytes> log {};
    const ErrorCode code
        = GetLogPage(Nvme::LogPage::SelfTest, kAllNamespaces, log.data(), static_cast<std::uint32_t>(log.size()));
    if (code != ErrorCode::Success)
        return code;
    // The low four bits of the first byte name the test now running, and 0 means none. Success
    // therefore says that no test is in progress, not that the last one passed; its result is in
    // the self-test log.
    return (log[0] & 0x0F) == 0 ? ErrorCode::Success : ErrorCode::Pending;
}

// --- Trim, security protocol, information text ------------------------------------------

bool NvmeDevice::SupportsTrim()
{
    return (Bytes::Le16(m_controller, Ctrl::Oncs) & Ctrl::OncsDatasetManagement) != 0;
}

Common::DataStructs::TrimType NvmeDevice::GetTrimType()
{
    using Common::DataStructs::TrimType;
    return SupportsTrim() ? TrimType::Determinate : TrimType::None;
}

// Deallocates the whole namespace in as many commands as needed. For 100000 sectors a single
// command carries two ranges: 65535 sectors from 0 and 34465 from 65535.
ErrorCode NvmeDevice::Trim()
{
    if (m_quirk.OverrideTrim) {
        qCInfo(lcDevice).noquote() << *this << "Quirk mode! Preventing Trim";
        return ErrorCode::NotSupported;
    }
    // The sector count comes from Identify or ReadCapacity; 0 means the size is unknown, not that
    // there is nothing to trim.
    const std::uint64_t total = m_device.Sectors;
    if (total == 0)
        return ErrorCode::Unknown;
    ErrorCode first = ErrorCode::Success;
    std::uint64_t next = 0;
    std::array<std::uint8_t, kDsmBlockBytes> block {};
    while (next < total) {
        // The block is reused, so it is cleared to remove ranges of the previous command. This
        // also leaves the first 4 bytes of each range, the context attributes, at 0.
        block.fill(0);
        std::size_t ranges = 0;
        for (; ranges < kDsmMaxRanges && next < total; ++ranges) {
            const std::uint64_t blocks = std::min(total - next, kDsmMaxRangeBlocks);
            const std::size_t range = ranges * kDsmRangeBytes;
            // Within a range the block count is at byte 4 and the start sector at byte 8, both
            // little-endian.
            Bytes::PutLe(block, range + 4, 4, blocks);
            Bytes::PutLe(block, range + 8, 8, next);
            next += blocks;
        }
        Nvme::Command command = NewCommand(Nvme::Command::DatasetManagement, m_nsid, kNvmeCommandTimeoutMs);
        // The range count is 0's based. The loops run at least once here, so ranges is 1 or more
        // and the subtraction cannot wrap.
        command.cdw10 = static_cast<std::uint32_t>(ranges - 1);
        command.cdw11 = kDsmDeallocate;
        command.data = block.data();
        // The full 4096 bytes are passed even when fewer ranges are filled; the count in CDW10
        // tells the drive how many to read.
        command.dataLength = static_cast<std::uint32_t>(block.size());
        const ErrorCode code = Platform::Passthrough(command);
        if (code != ErrorCode::Success) {
            qCWarning(lcDevice).noquote() << *this << "Failed to trim ranges." << ToInt(code);
            // The remaining ranges are still deallocated; the first failure is the answer.
            if (first == ErrorCode::Success)
                first = code;
        }
    }
    return first;
}

// Shared by SecuritySend and SecurityReceive, which differ in opcode alone. Refused when the
// controller lacks the security commands.
ErrorCode NvmeDevice::SecurityCommand(std::uint16_t code, std::uint8_t protocol, std::uint16_t specific,
                                      std::uint8_t* buffer, std::uint32_t length)
{
    if (!(Oacs() & Ctrl::OacsSecurity))
        return ErrorCode::NotSupported;
    Nvme::Command command = NewCommand(code, kAllNamespaces, kNvmeCommandTimeoutMs);
    // The protocol goes into the top byte and the specific value into the 16 bits from bit 8.
    // Protocol 1 with specific value 1 gives 0x01000100.
    command.cdw10 = std::uint32_t(protocol) << 24 | std::uint32_t(specific) << 8;
    command.cdw11 = length;
    command.data = buffer;
    command.dataLength = length;
    return Platform::Passthrough(command);
}

ErrorCode NvmeDevice::SecuritySend(std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                                   std::uint32_t length)
{
    qCInfo(lcDevice).noquote() << *this << "SecuritySend()" << int(protocol) << specific
                               << static_cast<const void*>(buffer) << length;
    return SecurityCommand(Nvme::Command::SecuritySend, protocol, specific, buffer, length);
}

ErrorCode NvmeDevice::SecurityReceive(std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                                      std::uint32_t length)
{
    qCInfo(lcDevice).noquote() << *this << "SecurityReceive()" << int(protocol) << specific
                               << static_cast<const void*>(buffer) << length;
    return SecurityCommand(Nvme::Command::SecurityReceive, protocol, specific, buffer, length);
}

// Appends the NVMe details to the general text of BasicDevice. The values come from the cached
// Identify data; the command effects log at the end is the one part read from the drive here.
std::string NvmeDevice::GetInfoText()
{
    const Nvme::ControllerIdent& c = m_controller;
    const Nvme::NamespaceIdent& n = m_namespace;
    const std::uint16_t oacs = Oacs();
    const std::uint16_t oncs = Bytes::Le16(c, Ctrl::Oncs);
    const std::uint8_t fna = c[Ctrl::Fna];
    std::ostringstream text;
    text << BasicDevice::GetInfoText();
    text << "-------------------------\n";
    text << "--------- NVMe ----------\n";
    text << "Namespace: " << m_nsid << '\n';
    // std::hex stays in force for the following lines until std::dec is written, so a line
    // inserted between them would print its numbers in hexadecimal.
    text << "Vendor Id: 0x" << std::hex << Bytes::Le16(c, Ctrl::Vid) << '\n';
    text << "Subsystem Vendor Id: 0x" << Bytes::Le16(c, Ctrl::Ssvid) << '\n';
    text << "IEEE: " << unsigned(c[Ctrl::Ieee]) << unsigned(c[Ctrl::Ieee + 1]) << unsigned(c[Ctrl::Ieee + 2])
         << std::dec << '\n';
    text << "Controller Id: " << Bytes::Le16(c, Ctrl::Cntlid) << '\n';
    text << "Namespace Count: " << Bytes::Le32(c, Ctrl::Nn) << '\n';
    text << "Volatile Cache: " << Bool(c[Ctrl::Vwc] & 0x01) << '\n';
    text << "Supports Crypto Erase: " << Bool(fna & Ctrl::FnaCryptoSupported) << '\n';
    text << "Secure Erase Affects All Namespaces: " << Bool(fna & Ctrl::FnaCryptoAll) << '\n';
    text << "Supports Format: " << ((oacs & Ctrl::OacsFormat) ? 1 : 0) << '\n';
    text << "Format Affects All Namespaces: " << Bool(fna & Ctrl::FnaFormatAll) << '\n';
    text << "Supports Write Zero: " << ((oncs & Ctrl::OncsWriteZeroes) ? 1 : 0) << '\n';
    text << "Supports Namespace Management: " << ((oacs & Ctrl::OacsNamespaceManagement) ? 1 : 0) << '\n';
    text << "SubNQN: " << ConsoleField(Text(c, Ctrl::Subnqn, Ctrl::SubnqnLength)) << '\n';
    // The capacity fields are 128 bits wide and are printed as two 64-bit halves, the low one
    // first.
    text << "Total NVM Capacity: " << Bytes::Le64(c, Ctrl::Tnvmcap) << '\n';
    text << "Total NVM Capacity (2): " << Bytes::Le64(c, Ctrl::Tnvmcap + 8) << '\n';
    text << "Unallocated NVM Capacity: " << Bytes::Le64(c, Ctrl::Unvmcap) << '\n';
    text << "Unallocated NVM Capacity (2): " << Bytes::Le64(c, Ctrl::Unvmcap + 8) << '\n';
    text << "NVMe Specification: " << Bytes::Le32(c, Ctrl::Ver) << '\n';
    text << "Namespace Capacity: " << Bytes::Le64(n, Ns::Ncap) << '\n';
    text << "Namespace Use: " << Bytes::Le64(n, Ns::Nuse) << '\n';
    text << '\n';
    // NLBAF is 0's based: a value of 1 means two formats, which is why 1 is added for display and
    // the loop includes the last index.
    const unsigned formats = n[Ns::Nlbaf];
    text << "Formats: " << formats + 1 << "  Active Format: " << unsigned(Nvme::FormatIndex(n)) << '\n';
    // NLBAF is a full byte taken from the drive, so the loop is also limited to the 64 entries the
    // table has room for.
    for (unsigned i = 0; i <= formats && i < Ns::MaxLbaFormats; ++i) {
        const Nvme::LbaFormat format = Nvme::FormatAt(n, i);
        text << "Format #" << i << '\n';
        text << "   Metadata Size: " << format.MetadataSize << '\n';
        // Computed in 64 bits and guarded against an undefined shift. Sizes too large for
        // SectorSize can therefore still be shown.
        text << "   Data Size: " << (format.DataSizeShift < 64 ? std::uint64_t(1) << format.DataSizeShift : 0) << '\n';
        text << "   Relative Performance: " << unsigned(format.RelativePerformance) << '\n';
    }
    // The log is requested only when the controller announces it. If the read fails, the text
    // simply ends without this section.
    if (c[Ctrl::Lpa] & Ctrl::LpaCommandEffects) {
        std::vector<std::uint8_t> log(Nvme::kEffectsLogBytes, 0);
        if (GetLogPage(Nvme::LogPage::CommandEffects, kAllNamespaces, log.data(),
                       static_cast<std::uint32_t>(log.size()))
            == ErrorCode::Success)
            text << Nvme::CommandEffectsText(log);
    }
    return text.str();
}
