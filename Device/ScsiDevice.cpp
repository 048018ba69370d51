/*
 * Translates device requests into SCSI command blocks and sends them through Send, the single
 * point that hands a command to the platform layer. Identify runs first: it stores the standard
 * inquiry data, learns the operation codes, reads the vital product data pages, probes the hidden
 * capacity and then fills in m_device. The read, write and write-same paths rely on what it left
 * behind, namely the chosen operation codes, the transfer limits and the 512-byte flag. Erase,
 * unmap and depopulation requests build their own parameter lists, and progress or completion is
 * learned by separate polling calls. Log pages go through ParseLogPage, which turns raw replies
 * into parameters for the SMART attributes and the self-test log.
 */
#include "Device/ScsiDevice.h"

#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Buffers/IBuffer.h"
#include "Device/Bytes.h"
#include "Device/Platform/Windows.h"
#include "Device/Scsi/Capacity.h"
#include "Device/Scsi/ElementStatus.h"
#include "Device/Scsi/ModeCapacity.h"
#include "Device/Scsi/SecurityProtocol.h"
#include "Device/Scsi/Unmap.h"
#include "Device/Scsi/Inquiry.h"
#include "Device/Scsi/LogAttributeNames.h"
#include "Device/Scsi/Vpd.h"
#include "Device/Utils/DeviceLogging.h"

#include "common/Utils/String.h"
#include "datastructs/DeviceNotificationCodes.h"
#include "datastructs/Enumerations.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <chrono>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

using Common::DataStructs::ErrorCode;
using Common::DataStructs::SelfTestType;

namespace Vpd = Scsi::Vpd;

namespace {

// Identify sleeps before the second and the third attempt, so three failures add 200 ms of waiting
// on top of the time the commands take.
constexpr int kInquiryAttempts = 3;
constexpr auto kInquiryRetryDelay = std::chrono::milliseconds(100);
// Counted in blocks, not bytes: with 4096-byte blocks 1536 of them make 6 MiB in one command. It
// applies on the path for drives without 512-byte sectors.
constexpr std::uint32_t kMaxTransferSectors = 1536;
// Stands in when the drive gave no maximum write-same length, that is when the stored limit is 0.
constexpr std::uint32_t kDefaultWriteSameSectors = 200;
// The 6-byte commands carry the block count in one byte, so 255 is the largest number the field
// can hold.
constexpr std::uint32_t kSixByteMaxBlocks = 0xFF;
// The 6-byte commands have a 21-bit address, so the last block they can name is 2097151, just
// under 1 GiB into a drive with 512-byte blocks.
constexpr std::uint64_t kSixByteMaxLba = 0x1FFFFF;
constexpr std::uint64_t kThirtyTwoBitMaxLba = 0xFFFFFFFF;
// A 16-bit count. TransferBlocks applies this ceiling to the 12- and 16-byte forms too, and
// WriteSame applies it to the 10-byte form.
constexpr std::uint32_t kMaxRequestSectors = 0xFFFF;
// SCSI drives report a duration for the extended test but none for the short one, so a fixed
// number of minutes is shown.
constexpr std::uint32_t kScsiShortSelfTestMinutes = 2;
// First guess for the element status buffer: 4 blocks of 512 bytes, 2048 bytes in all.
// DetermineDepopulationSupport enlarges it when the drive has more descriptors than fit.
constexpr std::uint32_t kElementStatusBlocks = 4;
constexpr std::uint32_t kElementStatusBlockSize = 512;
// A descriptor count beyond this is not believed: 32 MiB of element descriptors.
constexpr std::uint32_t kMaxElementStatusBlocks = 0xFFFF;
constexpr const char* kValueTypeString = "string";

// Gives two hex digits per byte with blanks between them, for log lines. The caller vouches that
// length bytes can be read at data.
QByteArray HexDump(const std::uint8_t* data, std::size_t length)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length)).toHex(' ');
}

// The set is ordered, so the codes come out in ascending order and the log lines of two drives can
// be compared directly.
QString CodeList(const std::set<std::uint8_t>& codes)
{
    QStringList list;
    for (std::uint8_t code : codes)
        list << Common::Utils::String::NumberToHex(code);
    return list.join(QLatin1Char(' '));
}

bool IsSixByteForm(std::uint8_t opCode)
{
    return opCode == Scsi::Op::Read6 || opCode == Scsi::Op::Write6;
}

// Replaces the value of the first entry with this key and appends a new one when there is none, so
// running it again with the same key does not lengthen the list. An entry that is replaced keeps
// its value type.
void SetKeyValue(std::vector<Common::DataStructs::KeyValueEntry>& entries, const std::string& key,
                 const std::string& value)
{
    for (auto& entry : entries) {
        if (entry.Key == key) {
            entry.Value = value;
            return;
        }
    }
    entries.emplace_back(key, value, kValueTypeString);
}

} // namespace

ScsiDevice::ScsiDevice(const Common::DataStructs::StorageDevice& device)
    : BasicDevice(device)
{
}

ScsiDevice::~ScsiDevice() = default;

// --- Commands --------------------------------------------------------------------------

ErrorCode ScsiDevice::Send(const Scsi::Cdb& cdb, Direction direction, void* buffer, std::uint32_t bytes,
                           std::uint32_t timeout)
{
    // Builds the platform command from the device handle, the command block and the data
    // direction. With Direction::None neither setter is called, so buffer and bytes are ignored
    // and no data phase is described.
    Scsi::Command command;
    command.handle = m_handle;
    command.timeout = timeout;
    // The command block is passed by pointer. Callers may pass a temporary such as
    // Scsi::MakeInquiry(...), because it lives until the full expression with this call ends;
    // keeping the command for later use would leave the pointer dangling.
    command.cdb = cdb.data();
    command.cdbLength = cdb.length;
    if (m_device.UsesExtendedSrb)
        command.flags |= Scsi::Command::FlagExtended;
    if (direction == Direction::In)
        command.SetDataIn(buffer, bytes);
    else if (direction == Direction::Out)
        command.SetDataOut(buffer, bytes);
    return Platform::Passthrough(command);
}

// With evpd false and page 0 this asks for the standard inquiry data, as Identify does; with evpd
// true it asks for the named vital product data page.
ErrorCode ScsiDevice::Inquiry(std::uint8_t pageCode, bool evpd, std::uint8_t* buffer, std::uint16_t allocationLength)
{
    // The same length goes into the command block and into the transfer, so the drive is not
    // invited to return more than the buffer holds. The send helpers below keep to this rule as
    // well.
    return Send(Scsi::MakeInquiry(pageCode, evpd, allocationLength), Direction::In, buffer, allocationLength);
}

// lastLba is the address of the last block, not a count, so callers add 1. Both outputs are
// written only after the command succeeded.
ErrorCode ScsiDevice::ReadCapacity10(std::uint32_t& lastLba, std::uint32_t& blockLength)
{
    std::array<std::uint8_t, Scsi::ReadCapacity10Length> data {};
    const ErrorCode result = Send(Scsi::MakeReadCapacity10(), Direction::In, data.data(), data.size());
    if (result != ErrorCode::Success)
        return result;
    const auto capacity = Scsi::DecodeReadCapacity10(data);
    lastLba = capacity->lastLba;
    blockLength = capacity->blockLength;
    return ErrorCode::Success;
}

// Used when the 10-byte form cannot express the capacity, and also the source of a physical block
// length apart from the logical one. The outputs stay untouched when the command fails or the
// reply does not decode.
ErrorCode ScsiDevice::ReadCapacity16(std::uint64_t& lastLba, std::uint32_t& logicalBlockLength,
                                     std::uint32_t& physicalBlockLength)
{
    std::array<std::uint8_t, Scsi::ReadCapacity16Length> data {};
    const ErrorCode result = Send(Scsi::MakeReadCapacity16(), Direction::In, data.data(), data.size());
    if (result != ErrorCode::Success)
        return result;
    const auto capacity = Scsi::DecodeReadCapacity16(data);
    if (!capacity) {
        qCWarning(lcDevice).noquote() << *this << "Invalid READ CAPACITY (16) response"
                                      << HexDump(data.data(), data.size());
        return ErrorCode::InvalidBuffer;
    }
    lastLba = capacity->lastLba;
    logicalBlockLength = capacity->logicalBlockLength;
    physicalBlockLength = capacity->physicalBlockLength;
    return ErrorCode::Success;
}

// The allocation length has one byte, so at most 255 bytes can be requested. Passing dbd as true
// asks the drive to leave out the block descriptors; SetSectorCount passes false because the
// descriptor holds the block count it edits.
ErrorCode ScsiDevice::ModeSense6(std::uint8_t pageCode, std::uint8_t subpageCode, bool dbd, std::uint8_t* buffer,
                                 std::uint8_t allocationLength)
{
    return Send(Scsi::MakeModeSense6(pageCode, subpageCode, dbd, allocationLength), Direction::In, buffer,
                allocationLength);
}

// llbaa permits the drive to answer with long block descriptors, which have room for a 64-bit
// block count. GetSectorCount sets it only for its second question.
ErrorCode ScsiDevice::ModeSense10(std::uint8_t pageCode, std::uint8_t subpageCode, bool dbd, bool llbaa,
                                  std::uint8_t* buffer, std::uint16_t allocationLength)
{
    return Send(Scsi::MakeModeSense10(pageCode, subpageCode, dbd, llbaa, allocationLength), Direction::In, buffer,
                allocationLength);
}

// Read6 and the three forms below exist for the probes in DetermineSupportedOpCodes; block data
// travels through TransferBlocks, which picks the form at run time.
ErrorCode ScsiDevice::Read6(std::uint64_t lba, std::uint32_t blocks, void* buffer, std::uint32_t bytes)
{
    return Send(Scsi::MakeReadWrite(Scsi::Op::Read6, lba, blocks), Direction::In, buffer, bytes);
}

ErrorCode ScsiDevice::Read10(std::uint64_t lba, std::uint32_t blocks, void* buffer, std::uint32_t bytes)
{
    return Send(Scsi::MakeReadWrite(Scsi::Op::Read10, lba, blocks), Direction::In, buffer, bytes);
}

ErrorCode ScsiDevice::Read12(std::uint64_t lba, std::uint32_t blocks, void* buffer, std::uint32_t bytes)
{
    return Send(Scsi::MakeReadWrite(Scsi::Op::Read12, lba, blocks), Direction::In, buffer, bytes);
}

ErrorCode ScsiDevice::Read16(std::uint64_t lba, std::uint32_t blocks, void* buffer, std::uint32_t bytes)
{
    return Send(Scsi::MakeReadWrite(Scsi::Op::Read16, lba, blocks), Direction::In, buffer, bytes);
}

// --- Operation codes -------------------------------------------------------------------

void ScsiDevice::InsertOpCode(std::uint8_t code)
{
    // An empty optional means that nothing has been learned about the drive yet, so the set is
    // created with the first code.
    if (!m_supportedOpCodes)
        m_supportedOpCodes.emplace();
    m_supportedOpCodes->insert(code);
}

// Answers false before the operation codes have been determined, so features that ask here count
// as absent until Identify has run.
bool ScsiDevice::HasOpCode(std::uint8_t code) const
{
    return m_supportedOpCodes && m_supportedOpCodes->contains(code);
}

// Prefers the drive's own report and falls back to a list chosen by device type and standard
// version, extended by probing. The set is not cleared first: codes from an earlier identification
// stay, and with them present the fallback is skipped even if the report fails this time.
void ScsiDevice::DetermineSupportedOpCodes()
{
    std::vector<std::uint8_t> report(Scsi::ReportAllOpCodesLength, 0);
    if (Send(Scsi::MakeReportAllOperationCodes(), Direction::In, report.data(), Scsi::ReportAllOpCodesLength)
        == ErrorCode::Success) {
        for (std::uint8_t code : Scsi::DecodeAllOperationCodes(report))
            InsertOpCode(code);
    }

    // Covers a report command that failed as well as one that succeeded but listed no codes.
    if (!m_supportedOpCodes || m_supportedOpCodes->empty()) {
        // The low five bits of byte 0 are the peripheral device type and the upper three are the
        // qualifier, so 34h and 14h both give type 14h. Byte 2 holds the version of the standard.
        // Identify must have stored the inquiry data before this runs.
        const std::uint8_t type = m_standardInquiry[0] & 0x1F;
        const std::uint8_t version = m_standardInquiry[2];
        const Scsi::FallbackOpCodes fallback = Scsi::GetFallbackOpCodes(type, version);
        for (std::uint8_t code : fallback.codes)
            InsertOpCode(code);
        using Note = Scsi::FallbackOpCodes::Note;
        // The note affects logging alone; the fallback codes were already inserted above.
        switch (fallback.note) {
        case Note::UnhandledVersion:
            qCWarning(lcDevice).noquote() << *this << "Unhandled Scsi Spec Version" << version;
            break;
        case Note::SimplifiedDirectAccess:
            qCInfo(lcDevice).noquote() << *this << "Simplified Direct Access Device Spec Version" << version;
            break;
        case Note::HostManagedZoned:
            qCInfo(lcDevice).noquote() << *this << "Host Managed Zoned Block Device Spec Version" << version;
            break;
        case Note::UnhandledDeviceType:
            qCInfo(lcDevice).noquote() << *this << "Unhandled Device Type" << type << "Spec Version" << version;
            break;
        case Note::None:
            break;
        }
        // A first answer taken from the device type. GetVpdZonedBlockCharacteristics runs later in
        // Identify and replaces it when that page yields a zone type.
        if (fallback.hostManagedZoned)
            m_device.ZoneType = Vpd::Zone::HostManaged;

        // Control mode page extension: any answer proves the MODE SENSE form.
        constexpr std::uint8_t ControlPage = 0x0A;
        constexpr std::uint8_t ControlExtensionSubpage = 0x01;
        // The probe asks for zero bytes, so it needs no buffer. MODE SELECT is not tried, since it
        // would write settings; it is inferred from the MODE SENSE of the same length, because
        // SetSectorCount reads with one and writes back with the other.
        if (!HasOpCode(Scsi::Op::ModeSense6)
            && ModeSense6(ControlPage, ControlExtensionSubpage, false, nullptr, 0) == ErrorCode::Success) {
            InsertOpCode(Scsi::Op::ModeSense6);
            InsertOpCode(Scsi::Op::ModeSelect6);
        }
        if (!HasOpCode(Scsi::Op::ModeSense10)
            && ModeSense10(ControlPage, ControlExtensionSubpage, false, false, nullptr, 0) == ErrorCode::Success) {
            InsertOpCode(Scsi::Op::ModeSense10);
            InsertOpCode(Scsi::Op::ModeSelect10);
        }

        // No read form is probed over USB, so the read choice there rests on the fallback codes
        // alone.
        if (m_device.Transport == Common::DataStructs::ToInt(Common::DataStructs::Transport::Usb)) {
            qCWarning(lcDevice).noquote()
                << *this << "SCSI USB device -- Skipping write probe (assuming Write10 supported)";
        } else {
            // Each probe names block 0 with a count of zero and passes no buffer. Success adds the
            // code, while a failure just leaves it out and does not end the identification.
            if (!HasOpCode(Scsi::Op::Read6) && Read6(0, 0, nullptr, 0) == ErrorCode::Success)
                InsertOpCode(Scsi::Op::Read6);
            if (!HasOpCode(Scsi::Op::Read10) && Read10(0, 0, nullptr, 0) == ErrorCode::Success)
                InsertOpCode(Scsi::Op::Read10);
            if (!HasOpCode(Scsi::Op::Read12) && Read12(0, 0, nullptr, 0) == ErrorCode::Success)
                InsertOpCode(Scsi::Op::Read12);
            if (!HasOpCode(Scsi::Op::Read16) && Read16(0, 0, nullptr, 0) == ErrorCode::Success)
                InsertOpCode(Scsi::Op::Read16);
        }
        // Added for USB and other transports alike, without being tried on the drive. It also
        // ensures that the set exists and is not empty on the fallback path, which the
        // dereferences below depend on.
        InsertOpCode(Scsi::Op::Write10);
    }

    // The set can be dereferenced here: either the drive's report filled it or the fallback
    // inserted Write10. Identify gives up when the read or write choice is NoOpCode, while a
    // missing write-same form only makes WriteSame answer NotSupported.
    m_bestReadOpCode = Scsi::ChooseBestOpCode(*m_supportedOpCodes, Scsi::ReadCandidates);
    m_bestWriteOpCode = Scsi::ChooseBestOpCode(*m_supportedOpCodes, Scsi::WriteCandidates);
    m_bestWriteSameOpCode = Scsi::ChooseBestOpCode(*m_supportedOpCodes, Scsi::WriteSameCandidates);
    qCDebug(lcDevice).noquote() << *this << "Supported Op Codes: " << CodeList(*m_supportedOpCodes);
    qCDebug(lcDevice).noquote() << *this << "Best Read Op Code: " << m_bestReadOpCode;
    qCDebug(lcDevice).noquote() << *this << "Best Write Op Code: " << m_bestWriteOpCode;
    qCDebug(lcDevice).noquote() << *this << "Best Write Same Op Code: " << m_bestWriteSameOpCode;
}

// Asks the drive about one operation code together with a service action, because the full list
// does not tell which service actions work. A failed query also answers false, so false can mean
// that the drive does not know the query.
bool ScsiDevice::IsOperationSupported(std::uint8_t opCode, std::uint16_t serviceAction)
{
    std::array<std::uint8_t, Scsi::ReportOneOpCodeLength> data {};
    if (Send(Scsi::MakeReportOneOperationCode(opCode, serviceAction), Direction::In, data.data(), data.size())
        != ErrorCode::Success)
        return false;
    return Scsi::DecodeOneOperationCode(data);
}

// Takes one of two routes: a drive that lists SANITIZE is asked about the exact service action,
// any other drive gets one probe whose answer is the same for all three sanitize types. The result
// is not cached, so a call for a sanitize type sends a command.
bool ScsiDevice::SupportsSanitize(FirmwareEraseType type)
{
    constexpr std::uint16_t Overwrite = 0x01;
    constexpr std::uint16_t BlockErase = 0x02;
    constexpr std::uint16_t CryptographicErase = 0x03;
    if (HasOpCode(Scsi::Op::Sanitize)) {
        switch (type) {
        case FirmwareEraseType::SanitizeOverwrite:
            return IsOperationSupported(Scsi::Op::Sanitize, Overwrite);
        case FirmwareEraseType::SanitizeBlock:
            return IsOperationSupported(Scsi::Op::Sanitize, BlockErase);
        case FirmwareEraseType::SanitizeCrypto:
            return IsOperationSupported(Scsi::Op::Sanitize, CryptographicErase);
        default:
            return false;
        }
    }
    // A drive that does not list SANITIZE is asked with an exit-failure-mode probe: only
    // an unknown command (or a refusal) says it has none.
    switch (type) {
    // Types outside the sanitize family are turned away here, before the probe is sent to the
    // drive.
    case FirmwareEraseType::SanitizeOverwrite:
    case FirmwareEraseType::SanitizeBlock:
    case FirmwareEraseType::SanitizeCrypto:
        break;
    default:
        return false;
    }
    // Exit failure mode is not among the actions that the quirk flags in Sanitize refuse, so the
    // probe gets through to the drive. The pattern, count and invert arguments are ignored for
    // this action.
    const ErrorCode probe = Sanitize(Scsi::SanitizeServiceAction::ExitFailureMode, 0, 1, false);
    // Other failures still count as support. For example, a DeviceError shows that the drive
    // recognized the command and objected to something else, so the answer is true.
    return probe != ErrorCode::NotSupported && probe != ErrorCode::AccessDenied;
}

// --- Vital product data ----------------------------------------------------------------

bool ScsiDevice::HasVpdPage(std::uint8_t page) const
{
    // Until GetSupportedVpdPages has succeeded once this is false for every page, and the page
    // readers below then answer NotSupported without sending a command.
    return m_supportedVpdPages && m_supportedVpdPages->contains(page);
}

// Has to succeed before the other page readers can do anything, since they check the list it
// fills. A malformed list adds nothing to the set.
ErrorCode ScsiDevice::GetSupportedVpdPages()
{
    std::array<std::uint8_t, Vpd::SupportedPagesBufferLength> page {};
    ErrorCode result = Inquiry(Vpd::Page::SupportedPages, true, page.data(), page.size());
    if (result == ErrorCode::Success) {
        Vpd::SupportedPages decoded;
        result = Vpd::DecodeSupportedPages(page, decoded);
        // Truncation is logged but is not an error by itself: the 100-byte buffer has room for 96
        // codes after the 4-byte header, and those that fit are used.
        if (decoded.truncated)
            qCWarning(lcDevice).noquote() << *this << "Truncating SupportedPages VPD response. Max" << page.size()
                                          << "Returned" << decoded.listed;
        if (result != ErrorCode::Success) {
            // Limits the dump to the header plus the length the page claims. A length byte of 5
            // shows 9 bytes; FFh is first cut to 96 and shows the whole 100-byte buffer, so the
            // dump cannot run past its end.
            const std::size_t shown = std::min(
                page.size(), Vpd::HeaderLength + std::min<std::size_t>(page[3], page.size() - Vpd::HeaderLength));
            qCWarning(lcDevice).noquote()
                << *this << "Invalid SupportedPages VPD response" << HexDump(page.data(), shown);
        } else {
            // The codes are merged into the set, so pages found by an earlier identification
            // remain listed.
            if (!m_supportedVpdPages)
                m_supportedVpdPages.emplace();
            m_supportedVpdPages->insert(decoded.pages.begin(), decoded.pages.end());
        }
    }
    qCDebug(lcDevice).noquote() << *this << "Supported VPD Pages"
                                << (m_supportedVpdPages ? CodeList(*m_supportedVpdPages) : QString());
    return result;
}

// Identify passes m_device.Serial, which may already hold a value from another source. That value
// is replaced only by a usable text, and a failed command is reported as DeviceError whatever its
// own code was.
ErrorCode ScsiDevice::GetVpdSerialNumber(std::string& serial)
{
    if (!HasVpdPage(Vpd::Page::UnitSerialNumber))
        return ErrorCode::NotSupported;
    std::array<std::uint8_t, Vpd::TextPageBufferLength> page {};
    if (Inquiry(Vpd::Page::UnitSerialNumber, true, page.data(), page.size()) != ErrorCode::Success) {
        qCWarning(lcDevice).noquote() << *this << "Failed to read Serial Number from VPD page (0x80).";
        return ErrorCode::DeviceError;
    }
    std::string text;
    if (Vpd::DecodeUnitSerialNumber(page, text) != ErrorCode::Success) {
        // Only the four header bytes are dumped; they hold the page code and length that the
        // decoder checks.
        qCWarning(lcDevice).noquote() << *this << "Invalid SerialNumber VPD response"
                                      << HexDump(page.data(), Vpd::HeaderLength);
        return ErrorCode::InvalidBuffer;
    }
    // The decoder returns an empty text when fewer than 4 characters remain. The known serial then
    // stays and the call still reports Success.
    if (!text.empty())
        serial = text;
    return ErrorCode::Success;
}

// Works like GetVpdSerialNumber, but on a vendor-specific page, so a drive may omit it or fill it
// differently. An empty text leaves the known firmware string in place.
ErrorCode ScsiDevice::GetVpdFirmware(std::string& firmware)
{
    if (!HasVpdPage(Vpd::Page::Firmware))
        return ErrorCode::NotSupported;
    std::array<std::uint8_t, Vpd::TextPageBufferLength> page {};
    if (Inquiry(Vpd::Page::Firmware, true, page.data(), page.size()) != ErrorCode::Success) {
        qCWarning(lcDevice).noquote() << *this << "Failed to read Firmware from VPD page (0xC0).";
        return ErrorCode::DeviceError;
    }
    std::string text;
    if (Vpd::DecodeFirmware(page, text) != ErrorCode::Success) {
        qCWarning(lcDevice).noquote() << *this << "Invalid Firmware VPD response"
                                      << HexDump(page.data(), Vpd::HeaderLength);
        return ErrorCode::InvalidBuffer;
    }
    if (!text.empty())
        firmware = text;
    return ErrorCode::Success;
}

// Reads the page twice, because its length varies with the number of designators: first the 4-byte
// header for PAGE LENGTH, then header and body together. A PAGE LENGTH of 72 leads to a second
// read of 76 bytes.
ErrorCode ScsiDevice::GetVpdDeviceIdentification()
{
    if (!HasVpdPage(Vpd::Page::DeviceIdentification))
        return ErrorCode::NotSupported;
    std::array<std::uint8_t, Vpd::HeaderLength> header {};
    ErrorCode result = Inquiry(Vpd::Page::DeviceIdentification, true, header.data(), header.size());
    if (result != ErrorCode::Success)
        return result;
    // The dereference holds because PageLength returns nothing only for a buffer shorter than the
    // header, and this one is exactly that long.
    const std::uint16_t pageLength = *Vpd::PageLength(header);
    // The allocation length has 16 bits; a longer page is read as far as it reaches.
    const std::uint16_t allocation
        = static_cast<std::uint16_t>(std::min<std::uint32_t>(pageLength + Vpd::HeaderLength, 0xFFFF));
    std::vector<std::uint8_t> page(allocation, 0);
    result = Inquiry(Vpd::Page::DeviceIdentification, true, page.data(), allocation);
    if (result != ErrorCode::Success)
        return result;
    Vpd::Identifiers ids;
    if (Vpd::DecodeDeviceIdentification(page, pageLength, ids) != ErrorCode::Success) {
        qCWarning(lcDevice).noquote() << *this << "Invalid DeviceIdentification VPD response"
                                      << HexDump(page.data(), page.size());
        return ErrorCode::InvalidBuffer;
    }
    // Each identifier replaces the recorded one only if the page contained it, so a page with just
    // an NAA designator leaves EUI64 as it was. Both are stored as hex text.
    if (ids.eui64)
        m_device.EUI64 = Common::Utils::String::NumberToHex(*ids.eui64).toStdString();
    if (ids.naa)
        m_device.WWID = Common::Utils::String::NumberToHex(*ids.naa).toStdString();
    return ErrorCode::Success;
}

// Decodes straight into the member that feeds the displayed extended test time and the timeout in
// StartSelfTest. A malformed page leaves the member as it was.
ErrorCode ScsiDevice::GetVpdExtendedInquiryData()
{
    if (!HasVpdPage(Vpd::Page::ExtendedInquiry))
        return ErrorCode::NotSupported;
    std::array<std::uint8_t, Vpd::FixedPageBufferLength> page {};
    const ErrorCode result = Inquiry(Vpd::Page::ExtendedInquiry, true, page.data(), page.size());
    if (result != ErrorCode::Success)
        return result;
    if (Vpd::DecodeExtendedInquiry(page, m_extendedSelfTestMinutes) != ErrorCode::Success) {
        qCWarning(lcDevice).noquote() << *this << "Invalid Extended Inquiry Data VPD response"
                                      << HexDump(page.data(), page.size());
        return ErrorCode::InvalidBuffer;
    }
    return ErrorCode::Success;
}

// Decodes into a local first, so a malformed page cannot leave the five limits half updated. For
// the transfer and write-same limits, later code reads 0 as no limit given.
ErrorCode ScsiDevice::GetVpdBlockLimits()
{
    if (!HasVpdPage(Vpd::Page::BlockLimits))
        return ErrorCode::NotSupported;
    std::array<std::uint8_t, Vpd::FixedPageBufferLength> page {};
    const ErrorCode result = Inquiry(Vpd::Page::BlockLimits, true, page.data(), page.size());
    if (result != ErrorCode::Success)
        return result;
    Vpd::BlockLimits limits;
    if (Vpd::DecodeBlockLimits(page, limits) != ErrorCode::Success) {
        qCWarning(lcDevice).noquote() << *this << "Invalid BlockLimits VPD response"
                                      << HexDump(page.data(), page.size());
        return ErrorCode::InvalidBuffer;
    }
    m_maximumTransferLength = limits.maximumTransferLength;
    m_optimalTransferLength = limits.optimalTransferLength;
    m_maximumUnmapLbaCount = limits.maximumUnmapLbaCount;
    m_maximumUnmapBlockDescriptorCount = limits.maximumUnmapBlockDescriptorCount;
    m_maximumWriteSameLength = limits.maximumWriteSameLength;
    return ErrorCode::Success;
}

// The media type is overwritten only when the rotation rate tells one; otherwise the recorded type
// stays.
ErrorCode ScsiDevice::GetVpdBlockCharacteristics()
{
    if (!HasVpdPage(Vpd::Page::BlockCharacteristics))
        return ErrorCode::NotSupported;
    std::array<std::uint8_t, Vpd::FixedPageBufferLength> page {};
    const ErrorCode result = Inquiry(Vpd::Page::BlockCharacteristics, true, page.data(), page.size());
    if (result != ErrorCode::Success)
        return result;
    std::optional<std::int32_t> mediaType;
    if (Vpd::DecodeBlockCharacteristics(page, mediaType) != ErrorCode::Success) {
        qCWarning(lcDevice).noquote() << *this << "Invalid BlockDeviceCharacteristics VPD response"
                                      << HexDump(page.data(), page.size());
        return ErrorCode::InvalidBuffer;
    }
    if (mediaType)
        m_device.MediaType = *mediaType;
    return ErrorCode::Success;
}

// Settles the zone type for direct access and host managed zoned devices. For other peripheral
// types no value comes back and the record is left alone.
ErrorCode ScsiDevice::GetVpdZonedBlockCharacteristics()
{
    if (!HasVpdPage(Vpd::Page::ZonedBlockCharacteristics))
        return ErrorCode::NotSupported;
    std::array<std::uint8_t, Vpd::FixedPageBufferLength> page {};
    const ErrorCode result = Inquiry(Vpd::Page::ZonedBlockCharacteristics, true, page.data(), page.size());
    if (result != ErrorCode::Success)
        return result;
    Vpd::ZonedCharacteristics zoned;
    if (Vpd::DecodeZonedBlockCharacteristics(page, zoned) != ErrorCode::Success) {
        qCWarning(lcDevice).noquote() << *this << "Invalid ZonedBlockDeviceCharacteristics VPD response"
                                      << HexDump(page.data(), page.size());
        return ErrorCode::InvalidBuffer;
    }
    if (zoned.unknownExtension)
        qCDebug(lcDevice).noquote() << *this << "Unknown zone extension reported" << *zoned.unknownExtension;
    if (zoned.zoneType)
        m_device.ZoneType = *zoned.zoneType;
    return ErrorCode::Success;
}

// --- Identification --------------------------------------------------------------------

ErrorCode ScsiDevice::Identify()
{
    // The steps below depend on their order: the inquiry data selects the fallback codes, the
    // codes decide which commands may be sent, and the page values feed the limits, the unmap type
    // and the self-test times. Only a failed inquiry or a missing read or write form ends the
    // identification with an error.
    std::array<std::uint8_t, Scsi::StandardInquiryLength> inquiry {};
    ErrorCode result = ErrorCode::Unknown;
    // Retries whatever the error was, with a pause before the second and third attempts but none
    // after the last.
    for (int attempt = 0; attempt < kInquiryAttempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(kInquiryRetryDelay);
        // Clears what a failed attempt may have left, so that the accepted data stems from one
        // reply.
        inquiry.fill(0);
        result = Inquiry(0x00, false, inquiry.data(), inquiry.size());
        if (result == ErrorCode::Success)
            break;
    }
    if (result != ErrorCode::Success) {
        qCWarning(lcDevice).noquote() << *this << "Unable to perform SCSI Identify.";
        return ErrorCode::DeviceError;
    }
    // Must be stored before DetermineSupportedOpCodes, which takes the device type and version
    // from bytes 0 and 2 of this member.
    m_standardInquiry = inquiry;
    m_device.CommandSet = Common::DataStructs::ToInt(Common::DataStructs::CommandSet::Scsi);

    DetermineSupportedOpCodes();
    // Without a read and a write form there is no way to move blocks, so the remaining queries are
    // not made. The inquiry data and the command set have already been recorded by then.
    if (m_bestReadOpCode == Scsi::NoOpCode || m_bestWriteOpCode == Scsi::NoOpCode)
        return ErrorCode::NotSupported;

    // The results of the page readers are dropped on purpose: a page that the drive lacks answers
    // NotSupported and leaves its values alone, which does not make the identification fail.
    if (GetSupportedVpdPages() == ErrorCode::Success) {
        GetVpdBlockLimits();
        GetVpdBlockCharacteristics();
        GetVpdSerialNumber(m_device.Serial);
        GetVpdFirmware(m_device.Firmware);
        GetVpdExtendedInquiryData();
        GetVpdZonedBlockCharacteristics();
        GetVpdDeviceIdentification();
    }

    LookupExternalDeviceDetails();
    // The manufacturer is derived from the model only while it is still empty, so a name that is
    // already recorded wins.
    if (m_device.Manufacturer.empty())
        DetermineManufacturer(m_device.Model, m_device.Manufacturer);
    // Goes before the capacity read because the probe changes the drive's block count for a
    // moment. It accepts a reading only when m_device.Sectors is already nonzero, so the record
    // needs a count before this point.
    UpdateProtectionInfo();

    // A failure here does not end the identification; the sizes already in the record then stay.
    ReadCapacityFigures();

    m_device.SupportsSanitizeDeviceBlockErase = SupportsSanitize(FirmwareEraseType::SanitizeBlock);
    m_device.SupportsSanitizeDeviceCryptoScramble = SupportsSanitize(FirmwareEraseType::SanitizeCrypto);
    m_device.SupportsSanitizeDeviceOverwrite = SupportsSanitize(FirmwareEraseType::SanitizeOverwrite);
    // Depends on both the operation codes and the unmap limits, so it comes after the code and
    // page queries.
    m_device.TrimType = Common::DataStructs::ToInt(GetTrimType());
    DetermineTcgSupport();

    if (!m_supportedOpCodes) {
        m_device.SupportsScsiFormatUnit = false;
        m_device.SupportsWriteSame = false;
    } else {
        m_device.SupportsScsiFormatUnit = HasOpCode(Scsi::Op::FormatUnit);
        m_device.SupportsWriteSame = HasOpCode(Scsi::Op::WriteSame10) || HasOpCode(Scsi::Op::WriteSame16);
    }

    DetermineDepopulationSupport();

    // Other values, 0 and 4 among them, leave the flag as it was; it is not cleared here.
    switch (m_device.TcgVersion) {
    case 1: // Opal V1.0
    case 2: // Opal V2.0
    case 3: // Opal V2.02
    case 5: // Enterprise
        m_device.SelfEncryptingDrive = true;
        break;
    default:
        break;
    }

    // Comes after the page queries, since the extended test time is read from page 86h.
    AddSelfTestTimes();
    return ErrorCode::Success;
}

// Asks with the 10-byte command first and turns to the 16-byte one only when the first reports the
// overflow marker, meaning that the last address does not fit in 32 bits. The result is that of
// the last command sent.
ErrorCode ScsiDevice::ReadCapacityFigures()
{
    std::uint32_t lastLba32 = 0;
    std::uint32_t blockLength = 0;
    ErrorCode result = ReadCapacity10(lastLba32, blockLength);
    if (result == ErrorCode::Success) {
        if (lastLba32 != Scsi::Capacity10Overflow) {
            // The drive names its last block, so the count is one more: a last address of
            // 1953525167 gives 1953525168 sectors.
            Refresh(m_device.Sectors, std::uint64_t(lastLba32) + 1);
            Refresh(m_device.LogicalSectorSize, blockLength);
            // The 10-byte reply has a single block length, so it serves for both the logical and
            // the physical size.
            Refresh(m_device.PhysicalSectorSize, blockLength);
        } else {
            std::uint64_t lastLba = 0;
            std::uint32_t logical = 0;
            std::uint32_t physical = 0;
            result = ReadCapacity16(lastLba, logical, physical);
            if (result == ErrorCode::Success) {
                Refresh(m_device.Sectors, lastLba + 1);
                Refresh(m_device.LogicalSectorSize, logical);
                Refresh(m_device.PhysicalSectorSize, physical);
            }
        }
    }
    // Runs even after a failed read, using the size the record already had. The flag routes Read,
    // Write and GetMaxTransferSectors to the base class; this code sets it but does not clear it
    // again.
    if (m_device.LogicalSectorSize == 512)
        m_512ByteSectors = true;
    return result;
}

// Refreshes the capacity after identification, for instance once the visible block count has
// changed. Unlike ReadCapacityFigures it also updates Size: 1953525168 sectors of 512 bytes give
// 1000204886016 bytes.
ErrorCode ScsiDevice::ReadCapacity()
{
    // The hidden capacity first, as at identification: its probe puts the count back.
    UpdateProtectionInfo();
    const ErrorCode result = ReadCapacityFigures();
    if (result == ErrorCode::Success)
        Refresh(m_device.Size, m_device.Sectors * m_device.LogicalSectorSize);
    return result;
}

// Support requires three service actions: remove an element, read the element status and restore
// the elements. The function then finds out how large the status buffer has to be and counts the
// elements that are already depopulated.
void ScsiDevice::DetermineDepopulationSupport()
{
    using Scsi::ServiceAction::GetPhysicalElementStatus;
    // Without these two actions the function returns early and leaves the depopulation fields as
    // they were.
    if (!IsOperationSupported(Scsi::Op::ServiceActionIn16, Scsi::ServiceAction::RemoveElementAndTruncate)
        || !IsOperationSupported(Scsi::Op::ServiceActionIn16, GetPhysicalElementStatus))
        return;
    m_depopulationSupported
        = IsOperationSupported(Scsi::Op::ServiceActionIn16, Scsi::ServiceAction::RestoreElementsAndRebuild);
    std::vector<std::uint8_t> status(kElementStatusBlocks * kElementStatusBlockSize, 0);
    // The this-> is required: the using-declaration above puts a constant of the same name in
    // scope, which would hide the member function.
    if (this->GetPhysicalElementStatus(0, kElementStatusBlocks, status.data(),
                                       static_cast<std::uint32_t>(status.size()))
        != ErrorCode::Success)
        return;
    m_elementStatusBlocks = kElementStatusBlocks;
    // The reply starts with two big-endian counts, the descriptors that exist and the descriptors
    // returned in this buffer. If the second is smaller, the buffer cut the list short.
    const std::uint32_t total = Bytes::Be32(status, 0);
    const std::uint32_t returned = Bytes::Be32(status, 4);
    if (returned < total) {
        // A 512-byte block holds 16 descriptors of 32 bytes, hence the shift by 4. Of the 2 extra
        // blocks one covers the remainder of the division and one the reply header. For 100
        // descriptors that gives 6 + 2 = 8 blocks, 4096 bytes, while header and descriptors need
        // 3232.
        const std::uint64_t blocks = (std::uint64_t(total) >> 4) + 2;
        if (blocks <= kMaxElementStatusBlocks) {
            const auto k = static_cast<std::uint32_t>(blocks);
            // The larger size is adopted only after a read with it has succeeded. If that read
            // fails, later calls keep the 4-block buffer and see just the descriptors that fit in
            // it.
            std::vector<std::uint8_t> all(std::size_t(k) * kElementStatusBlockSize, 0);
            if (this->GetPhysicalElementStatus(0, k, all.data(), static_cast<std::uint32_t>(all.size()))
                == ErrorCode::Success)
                m_elementStatusBlocks = k;
        } else {
            qCWarning(lcDevice).noquote() << *this << "Element descriptor count not believed:" << total;
        }
    }
    // Has to follow the sizing above, because the count reads the status again with
    // m_elementStatusBlocks.
    m_device.DepopulatedElementCount = CountDepopulatedElements();
}

// Publishes the test durations twice, as key and value entries and as one notification text. Both
// are updated in place, so a second identification neither duplicates nor outdates them.
void ScsiDevice::AddSelfTestTimes()
{
    if (!SupportsSelfTest(SelfTestType::Short))
        return;
    const std::uint32_t shortMinutes = GetSelfTestDuration(SelfTestType::Short);
    const std::uint32_t extendedMinutes = GetSelfTestDuration(SelfTestType::Extended);
    // Identification runs again before the levels are predicted; the entries are kept once.
    SetKeyValue(m_device.SupportedSelfTestsAndTimes, "Short", std::to_string(shortMinutes));
    SetKeyValue(m_device.SupportedSelfTestsAndTimes, "Extended", std::to_string(extendedMinutes));
    const std::string text = QCoreApplication::translate("ScsiDevice", "Short: %1\nExtended: %2")
                                 .arg(QString::fromStdString(FormatSelfTestDuration(shortMinutes)),
                                      QString::fromStdString(FormatSelfTestDuration(extendedMinutes)))
                                 .toStdString();
    // An existing self-test notification only gets the new text and keeps its other fields; a new
    // one is created only if none has this Id.
    for (auto& notification : m_device.Notifications) {
        if (notification.Id == Common::DataStructs::DeviceNotificationCode::SelfTests) {
            notification.SecondaryText = text;
            return;
        }
    }
    auto notification = MakeDeviceNotification(Common::DataStructs::DeviceNotificationCode::SelfTests, {});
    notification.Type = Common::DataStructs::DeviceNotificationType::Information;
    notification.SecondaryText = text;
    m_device.Notifications.push_back(notification);
}

// Answers without asking the drive. A quirk that forbids SMART is honoured later, in
// GatherSmartData.
bool ScsiDevice::SupportsSmart()
{
    return true;
}

// StartSelfTest refuses any type that is not listed here before it builds a command.
bool ScsiDevice::SupportsSelfTest(SelfTestType type)
{
    return type == SelfTestType::Short || type == SelfTestType::Extended || type == SelfTestType::Abort;
}

// The answer is in minutes. Abort has no duration and, like the types that are not supported,
// gives 0.
std::uint32_t ScsiDevice::GetSelfTestDuration(SelfTestType type)
{
    switch (type) {
    case SelfTestType::Short:
        return kScsiShortSelfTestMinutes;
    case SelfTestType::Extended:
        return m_extendedSelfTestMinutes;
    default:
        return 0;
    }
}

std::string ScsiDevice::GetInfoText()
{
    std::ostringstream text;
    text << BasicDevice::GetInfoText() << std::boolalpha;
    text << "--------------------------\n";
    text << "---------- SCSI ----------\n";
    // The sets are optional, so a device that has not been identified prints 0 instead of
    // dereferencing an empty one.
    text << "Supported Operation Codes: " << (m_supportedOpCodes ? m_supportedOpCodes->size() : 0) << '\n';
    text << "Supported VPD Pages: " << (m_supportedVpdPages ? m_supportedVpdPages->size() : 0) << '\n';
    text << "Supports HPA: " << m_device.SupportsHpa << "  Enabled: " << m_device.HpaEnabled << '\n';
    text << "Sanitize Device Supported: " << HasOpCode(Scsi::Op::Sanitize) << '\n';
    text << "\tCryptoScramble: " << SupportsSanitize(FirmwareEraseType::SanitizeCrypto) << '\n';
    text << "\tOverwrite: " << SupportsSanitize(FirmwareEraseType::SanitizeOverwrite) << '\n';
    text << "\tBlockErase: " << SupportsSanitize(FirmwareEraseType::SanitizeBlock) << '\n';
    text << "Supports Write Same: " << m_device.SupportsWriteSame << '\n';
    return text.str();
}

// --- Firmware erasure ------------------------------------------------------------------

ErrorCode ScsiDevice::FirmwareErase(FirmwareEraseType type)
{
    using Scsi::SanitizeServiceAction;
    // Starts the chosen erase; GetFirmwareProgress is then polled with the same type. The pattern
    // 0, the count 1 and the missing inversion matter for the overwrite alone, as the other
    // sanitize actions ignore them.
    switch (type) {
    case FirmwareEraseType::SanitizeOverwrite:
        return Sanitize(SanitizeServiceAction::Overwrite, 0, 1, false);
    case FirmwareEraseType::SanitizeBlock:
        return Sanitize(SanitizeServiceAction::BlockErase, 0, 1, false);
    case FirmwareEraseType::SanitizeCrypto:
        return Sanitize(SanitizeServiceAction::CryptographicErase, 0, 1, false);
    case FirmwareEraseType::ScsiFormatUnit:
        // Asks for an immediate format without security initialization. With the immediate bit the
        // drive answers before the format is finished, which leaves room for polling the progress.
        return FormatUnit(false, true);
    default:
        return BasicDevice::FirmwareErase(type);
    }
}

// Names the same four types that FirmwareErase handles itself, and GetFirmwareProgress has a case
// for each. A new erase type has to be added in all three places.
bool ScsiDevice::SupportsFirmwareProgress(FirmwareEraseType type)
{
    return type == FirmwareEraseType::SanitizeOverwrite || type == FirmwareEraseType::SanitizeBlock
        || type == FirmwareEraseType::SanitizeCrypto || type == FirmwareEraseType::ScsiFormatUnit;
}

// The percentage is set to 0 first, so a type without progress or a failed sense request does not
// leave an old figure with the caller.
ErrorCode ScsiDevice::GetFirmwareProgress(FirmwareEraseType type, double& percent)
{
    percent = 0;
    switch (type) {
    case FirmwareEraseType::SanitizeOverwrite:
    case FirmwareEraseType::SanitizeBlock:
    case FirmwareEraseType::SanitizeCrypto:
        return SanitizeProgress(percent);
    case FirmwareEraseType::ScsiFormatUnit:
        return FormatUnitProgress(percent);
    default:
        return ErrorCode::NotSupported;
    }
}

ErrorCode ScsiDevice::Sanitize(Scsi::SanitizeServiceAction action, std::uint32_t pattern, std::uint8_t count,
                               bool invert)
{
    using Scsi::SanitizeServiceAction;
    // Each quirk flag blocks one erase action before a command is built. Other actions, such as
    // the exit-failure-mode probe of SupportsSanitize, pass through.
    const char* refusal = nullptr;
    if (action == SanitizeServiceAction::BlockErase && m_quirk.OverrideSanitizeDeviceBlockErase)
        refusal = "Quirk mode! Preventing Sanitize Device Block Erase";
    else if (action == SanitizeServiceAction::Overwrite && m_quirk.OverrideSanitizeDeviceOverwrite)
        refusal = "Quirk mode! Preventing Sanitize Device Overwrite";
    else if (action == SanitizeServiceAction::CryptographicErase && m_quirk.OverrideSanitizeDeviceCryptoScramble)
        refusal = "Quirk mode! Preventing Sanitize Device Crypto Erase";
    if (refusal) {
        qCInfo(lcDevice).noquote() << *this << refusal;
        return ErrorCode::NotSupported;
    }
    const Scsi::Cdb cdb = Scsi::MakeSanitize(action);
    // Only the overwrite has a parameter list. The other actions send the bare command, and
    // pattern, count and invert have no effect.
    if (action != SanitizeServiceAction::Overwrite)
        return Send(cdb, Direction::None, nullptr, 0);
    auto list = Scsi::MakeSanitizeOverwriteList(pattern, count, invert);
    // No list comes back for parameters that cannot be encoded; the call then ends before anything
    // reaches the drive.
    if (!list)
        return ErrorCode::InvalidParameter;
    return Send(cdb, Direction::Out, list->data(), static_cast<std::uint32_t>(list->size()));
}

// A quirk flag can forbid the command altogether. The timeout depends on the recorded capacity and
// on immediate, since a drive that answers only after formatting needs far longer than one that
// answers at once.
ErrorCode ScsiDevice::FormatUnit(bool securityInitialize, bool immediate)
{
    if (m_quirk.OverrideFormatUnit) {
        qCInfo(lcDevice).noquote() << *this << "Quirk mode! Preventing Format Unit";
        return ErrorCode::NotSupported;
    }
    Scsi::FormatUnitList list = Scsi::MakeFormatUnitList(securityInitialize, immediate);
    // The list has a fixed storage area of which only the first list.length bytes are sent.
    return Send(Scsi::MakeFormatUnit(), Direction::Out, list.bytes.data(), list.length,
                Scsi::FormatUnitTimeout(m_device.Size, immediate));
}

ErrorCode ScsiDevice::RequestSense(std::uint8_t* buffer, std::uint8_t allocationLength)
{
    return Send(Scsi::MakeRequestSense(allocationLength), Direction::In, buffer, allocationLength);
}

ErrorCode ScsiDevice::SanitizeProgress(double& percent)
{
    return ReadEraseProgress(percent, false);
}

ErrorCode ScsiDevice::FormatUnitProgress(double& percent)
{
    return ReadEraseProgress(percent, true);
}

// Shared by both progress calls, as the drive reports either through REQUEST SENSE; format selects
// the decoder and the log level. If the request fails, percent is not touched here.
ErrorCode ScsiDevice::ReadEraseProgress(double& percent, bool format)
{
    std::array<std::uint8_t, Scsi::ProgressSenseLength> sense {};
    const ErrorCode result = RequestSense(sense.data(), Scsi::ProgressSenseLength);
    if (result != ErrorCode::Success)
        return result;
    const Scsi::EraseProgress progress = format ? Scsi::DecodeFormatUnitProgress(sense.data(), sense.size())
                                                : Scsi::DecodeSanitizeProgress(sense.data(), sense.size());
    using Note = Scsi::EraseProgress::Note;
    // The notes only choose a log line. The verdict for the caller is progress.result, returned
    // below.
    switch (progress.note) {
    case Note::FormatFailed:
        qCWarning(lcDevice).noquote() << *this << "Format Unit command failed to run";
        break;
    case Note::SanitizeFailed:
        qCWarning(lcDevice).noquote() << *this << "Sanitize command failed to run";
        break;
    case Note::SeemsDone:
        qCInfo(lcDevice).noquote() << *this << "Seems we're done?";
        break;
    case Note::SeemsDoneDescriptor:
        qCInfo(lcDevice).noquote() << *this << "Seems we're done (descriptor)?";
        break;
    case Note::Unrecognized:
        if (format)
            qCWarning(lcDevice).noquote() << *this << "Unrecognized sense data" << HexDump(sense.data(), sense.size());
        else
            qCDebug(lcDevice).noquote() << *this << "Unrecognized sense data" << HexDump(sense.data(), sense.size());
        break;
    case Note::None:
        break;
    }
    percent = progress.percent;
    // This is what the sense data says about the erase, not whether the sense request worked, so
    // an error here can mean that the erase itself failed.
    return progress.result;
}

// --- Capacity --------------------------------------------------------------------------

ErrorCode ScsiDevice::GetSectorCount(std::uint64_t& count, bool& valid)
{
    // Reads the visible block count from the mode block descriptor, which comes in an 8-byte and a
    // 16-byte form. Success alone does not make the count usable: callers must check valid as
    // well, because several paths return Success with valid still false.
    count = 0;
    valid = false;
    std::array<std::uint8_t, Scsi::ModeSenseProbeLength> reply {};
    ErrorCode result = ModeSense10(Scsi::ReadWriteErrorRecoveryPage, 0, false, false, reply.data(),
                                   static_cast<std::uint16_t>(reply.size()));
    if (result != ErrorCode::Success)
        return result;
    Scsi::ModeSense10Descriptor descriptor = Scsi::DecodeModeSense10Descriptor(reply);
    // A reply below this length cannot hold the header and descriptor fields that are read next.
    if (descriptor.modeDataLength < Scsi::MinimumModeData10Length) {
        qCWarning(lcDevice).noquote() << *this << "Invalid ModeSense response buffer"
                                      << HexDump(reply.data(), reply.size());
        return ErrorCode::DeviceError;
    }
    if (descriptor.blockDescriptorLength == Scsi::ShortBlockDescriptorLength) {
        // The header announces long addresses but the descriptor has the short length, so neither
        // layout can be relied on. The count stays 0 and valid stays false.
        if (descriptor.longLba)
            return ErrorCode::Success;
        count = descriptor.shortBlocks;
        // A drive model that answers with this placeholder count instead of its own.
        constexpr std::uint32_t PlaceholderBlocks = 0x00FFFFFF;
        constexpr std::uint64_t PlaceholderSectors = 757743288;
        // Both numbers must match, so another drive that happens to report the same short count is
        // not caught. The count has been stored at this point, but valid is still false.
        if (descriptor.shortBlocks == PlaceholderBlocks && m_device.Sectors == PlaceholderSectors)
            return ErrorCode::Unknown;
        // A count is trusted only if the record already has a nonzero sector count from another
        // source.
        valid = count != 0 && m_device.Sectors != 0;
        // A short count at the limit of its field may stand for a larger drive, so it is not taken
        // as final. Below the limit it is the real count and the second question is skipped.
        if (descriptor.shortBlocks != Scsi::ShortDescriptorMaxBlocks)
            return ErrorCode::Success;
        // Clears the first reply, so that none of its bytes can pass for part of the second.
        reply.fill(0);
        if (ModeSense10(Scsi::ReadWriteErrorRecoveryPage, 0, false, true, reply.data(),
                        static_cast<std::uint16_t>(reply.size()))
            != ErrorCode::Success) {
            qCWarning(lcDevice).noquote() << *this << "Failed to send ModeSense with llbaa bit set.";
            return ErrorCode::DeviceError;
        }
        descriptor = Scsi::DecodeModeSense10Descriptor(reply);
        if (descriptor.modeDataLength < Scsi::MinimumModeData10Length) {
            qCWarning(lcDevice).noquote()
                << *this << "Invalid ModeSense response buffer" << HexDump(reply.data(), reply.size());
            return ErrorCode::DeviceError;
        }
    }
    // Reached with a long descriptor from the first reply or from the second. If the drive still
    // sends a short one when long ones are allowed, the count and valid from the first reply
    // stand.
    if (descriptor.blockDescriptorLength == Scsi::LongBlockDescriptorLength) {
        count = descriptor.longBlocks;
        valid = count != 0 && m_device.Sectors != 0;
    }
    return ErrorCode::Success;
}

// Changes the visible capacity by reading the mode data, replacing the block count in it and
// writing it back with MODE SELECT of the same form. The 10-byte form is preferred; without either
// form nothing is sent.
ErrorCode ScsiDevice::SetSectorCount(std::uint64_t count)
{
    std::vector<std::uint8_t> list;
    Scsi::Cdb cdb;
    if (HasOpCode(Scsi::Op::ModeSense10)) {
        std::array<std::uint8_t, Scsi::ModeSenseRestoreLength> reply {};
        const ErrorCode result = ModeSense10(Scsi::ReadWriteErrorRecoveryPage, 0, false, false, reply.data(),
                                             static_cast<std::uint16_t>(reply.size()));
        if (result != ErrorCode::Success)
            return result;
        // The length must match exactly, not just be large enough, because the list below is built
        // from fixed positions in the reply.
        if (Bytes::GetBe(reply, 0, 2) != Scsi::ModeData10Length) {
            qCWarning(lcDevice).noquote()
                << *this << "Invalid ModeSense response buffer" << HexDump(reply.data(), reply.size());
            return ErrorCode::DeviceError;
        }
        // The span has a fixed extent, so the reply must contain at least ModeSense10ReplyLength
        // bytes. Using a smaller buffer here would break that precondition.
        list = Scsi::MakeModeSelect10List(
            std::span<const std::uint8_t, Scsi::ModeSense10ReplyLength>(reply.data(), Scsi::ModeSense10ReplyLength),
            count);
        cdb = Scsi::MakeModeSelect10(static_cast<std::uint16_t>(list.size()));
    } else if (HasOpCode(Scsi::Op::ModeSense6)) {
        // The 6-byte form cannot express a count above the short descriptor's limit, so such a
        // count is refused before the drive is asked. LargestBlockCount is let through because
        // ProbeHiddenCapacity uses it to request the maximum.
        if (count > Scsi::ShortDescriptorMaxBlocks && count != Scsi::LargestBlockCount)
            return ErrorCode::InvalidParameter;
        std::array<std::uint8_t, Scsi::ModeSenseRestoreLength> reply {};
        const ErrorCode result = ModeSense6(Scsi::ReadWriteErrorRecoveryPage, 0, false, reply.data(),
                                            static_cast<std::uint8_t>(reply.size()));
        if (result != ErrorCode::Success)
            return result;
        if (reply[0] != Scsi::ModeData6Length) {
            qCWarning(lcDevice).noquote()
                << *this << "Invalid ModeSense response buffer" << HexDump(reply.data(), reply.size());
            return ErrorCode::DeviceError;
        }
        list = Scsi::MakeModeSelect6List(
            std::span<const std::uint8_t, Scsi::ModeSense6ReplyLength>(reply.data(), Scsi::ModeSense6ReplyLength),
            count);
        cdb = Scsi::MakeModeSelect6(static_cast<std::uint8_t>(list.size()));
    } else {
        qCWarning(lcDevice).noquote() << *this << "Does not support ModeSense6 or ModeSense10 op codes.";
        return ErrorCode::NotSupported;
    }
    // The length in the command block was taken from the same list, so the announced and the
    // transferred sizes agree.
    return Send(cdb, Direction::Out, list.data(), static_cast<std::uint32_t>(list.size()));
}

// Decides whether the hidden capacity can be probed at all. The probe needs MODE SENSE to read the
// count and the matching MODE SELECT to change it, and a quirk flag can rule it out.
ErrorCode ScsiDevice::UpdateProtectionInfo()
{
    ErrorCode result = ErrorCode::Success;
    if (m_quirk.OverrideHpa) {
        qCInfo(lcDevice).noquote() << *this << "Quirk mode! Ignoring reported HPA size";
        result = ErrorCode::NotSupported;
    } else if (!HasOpCode(Scsi::Op::ModeSense6) && !HasOpCode(Scsi::Op::ModeSense10)) {
        qCWarning(lcDevice).noquote() << *this
                                      << "Does not support ModeSense6 or ModeSense10 op codes, unable to probe HPA.";
        result = ErrorCode::NotSupported;
    } else {
        // Set before the probe runs: support means that the drive has a mode command, whether or
        // not the probe then succeeds.
        Refresh(m_device.SupportsHpa, true);
        result = ProbeHiddenCapacity();
    }
    // Set on failure too. From here on ProbeHiddenCapacity leaves HpaOnCreate alone, so that field
    // can come only from the first attempt.
    m_protectionInfoCaptured = true;
    return result;
}

// Finds hidden sectors by comparing two counts: it reads the current one, sets the largest, reads
// what the drive then reports and sets the current one again. Between the two SetSectorCount calls
// the drive shows a different size, so no other capacity query or block access belongs there.
ErrorCode ScsiDevice::ProbeHiddenCapacity()
{
    std::uint64_t current = 0;
    bool valid = false;
    ErrorCode result = GetSectorCount(current, valid);
    if (result != ErrorCode::Success || !valid) {
        qCWarning(lcDevice).noquote() << *this << "Unable to get valid sector count (HPA).";
        // The query can succeed without giving a usable count; that case is turned into
        // DeviceError so the caller does not take it for success.
        return result != ErrorCode::Success ? result : ErrorCode::DeviceError;
    }
    // The record is raised to what the drive shows now, but not lowered. SectorsHPA below then
    // cannot end up smaller than the visible count.
    if (m_device.Sectors < current)
        m_device.Sectors = current;
    // Asks for the largest count instead of a concrete one, as the true maximum is still unknown;
    // the drive settles on its own limit.
    result = SetSectorCount(Scsi::LargestBlockCount);
    if (result != ErrorCode::Success) {
        qCWarning(lcDevice).noquote() << *this << "Unable to set new sector count (HPA).";
        return result;
    }
    std::uint64_t maximum = 0;
    result = GetSectorCount(maximum, valid);
    if (result != ErrorCode::Success || !valid) {
        qCWarning(lcDevice).noquote() << *this << "Unable to get updated sector count (HPA).";
        return result != ErrorCode::Success ? result : ErrorCode::DeviceError;
    }
    result = SetSectorCount(current);
    if (result != ErrorCode::Success) {
        qCWarning(lcDevice).noquote() << *this << "Unable to reset back to old sector count (HPA).";
        return result;
    }
    // A current count of 900 and a maximum of 1000 mean that 100 sectors are hidden; equal counts
    // mean that there are none.
    const bool hidden = current < maximum;
    // HpaEnabled is only ever raised here and so remembers that a hidden area was seen, while
    // HpaCurrently follows the latest probe in both directions.
    if (hidden)
        Refresh(m_device.HpaEnabled, true);
    Refresh(m_device.SectorsHPA, std::max(maximum, m_device.Sectors));
    Refresh(m_device.HpaCurrently, hidden);
    // Only the first probe describes the drive as it was found; later ones may follow a capacity
    // change.
    if (!m_protectionInfoCaptured)
        m_device.HpaOnCreate = hidden;
    return ErrorCode::Success;
}

// --- Unmap -----------------------------------------------------------------------------

bool ScsiDevice::SupportsTrim()
{
    // Some drives do not list UNMAP but give both of its limits in the block limits page. Both
    // must be nonzero, since a limit of 0 for either leaves nothing to unmap.
    return HasOpCode(Scsi::Op::Unmap) || (m_maximumUnmapBlockDescriptorCount != 0 && m_maximumUnmapLbaCount != 0);
}

// Tells only whether unmapping is available; nothing is promised about what a later read of
// unmapped blocks returns.
Common::DataStructs::TrimType ScsiDevice::GetTrimType()
{
    using Common::DataStructs::TrimType;
    return SupportsTrim() ? TrimType::Indeterminate : TrimType::None;
}

// Unmaps the whole recorded capacity, one range per command. With 1000 sectors and a step of 300
// the ranges are 300, 300, 300 and 100 blocks long.
ErrorCode ScsiDevice::Trim()
{
    if (m_quirk.OverrideTrim) {
        qCInfo(lcDevice).noquote() << *this << "Quirk mode! Preventing Trim";
        return ErrorCode::NotSupported;
    }
    const std::uint64_t total = m_device.Sectors;
    // An unknown capacity would make the loop end at once and look like success, so it is reported
    // instead.
    if (total == 0)
        return ErrorCode::Unknown;
    // The loop needs a step that is not 0, or it would not advance, and that fits in 32 bits, or
    // the cast below would cut it.
    const std::uint64_t step = Scsi::UnmapStepBlocks(m_maximumUnmapLbaCount);
    const Scsi::Cdb cdb = Scsi::MakeUnmap();
    ErrorCode first = ErrorCode::Success;
    for (std::uint64_t lba = 0; lba < total;) {
        // The last range is shortened to what remains, so no command reaches past the recorded
        // end.
        const auto blocks = static_cast<std::uint32_t>(std::min(step, total - lba));
        auto list = Scsi::MakeUnmapList(lba, blocks);
        const ErrorCode result = Send(cdb, Direction::Out, list.data(), static_cast<std::uint32_t>(list.size()));
        if (result != ErrorCode::Success) {
            qCWarning(lcDevice).noquote() << *this << "Failed to trim ranges." << ToInt(result);
            // The later ranges are still unmapped; the first failure is the answer.
            if (first == ErrorCode::Success)
                first = result;
        }
        lba += blocks;
    }
    return first;
}

// --- Security protocol -----------------------------------------------------------------

ErrorCode ScsiDevice::SecuritySend(std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                                   std::uint32_t length)
{
    // Logs the protocol, the buffer's address and its length but not its content, which can carry
    // passwords or keys.
    qCInfo(lcDevice).noquote() << *this << "SecuritySend()" << protocol << specific << static_cast<const void*>(buffer)
                               << length;
    // The command is sent only if its code is known from the drive's report or the fallback list;
    // otherwise the drive is not contacted.
    if (!HasOpCode(Scsi::Op::SecurityProtocolOut))
        return ErrorCode::NotSupported;
    return Send(Scsi::MakeSecurityProtocolOut(protocol, specific, length), Direction::Out, buffer, length);
}

// The receiving half of the exchange, with the same checks as SecuritySend but for the inbound
// operation code. The two codes are tested separately, so a drive can support one direction
// without the other.
ErrorCode ScsiDevice::SecurityReceive(std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                                      std::uint32_t length)
{
    qCInfo(lcDevice).noquote() << *this << "SecurityReceive()" << protocol << specific
                               << static_cast<const void*>(buffer) << length;
    if (!HasOpCode(Scsi::Op::SecurityProtocolIn))
        return ErrorCode::NotSupported;
    return Send(Scsi::MakeSecurityProtocolIn(protocol, specific, length), Direction::In, buffer, length);
}

// --- Depopulation ----------------------------------------------------------------------

bool ScsiDevice::SupportsDepopulation()
{
    // Returns what DetermineDepopulationSupport found during identification; the drive is not
    // asked again.
    return m_depopulationSupported;
}

// One day, 24 times 3600 seconds: rebuilding a drive around a removed element can take many hours.
std::uint32_t ScsiDevice::GetDepopulationTimeout()
{
    constexpr std::uint32_t OneDaySeconds = 86400;
    return OneDaySeconds;
}

// The unnamed second parameter, a block count, is not used, since this command carries its
// allocation length in bytes. Callers must therefore pass a length that matches their buffer.
ErrorCode ScsiDevice::GetPhysicalElementStatus(std::uint32_t startingElement, std::uint32_t, std::uint8_t* buffer,
                                               std::uint32_t length)
{
    return Send(Scsi::MakeGetPhysicalElementStatus(startingElement, length), Direction::In, buffer, length);
}

// Element 0 stands for the default one, which CountDepopulatedElements picks from the status list.
// That count must have run before 0 is passed.
ErrorCode ScsiDevice::RemoveElementAndTruncate(std::uint32_t element)
{
    return Send(Scsi::MakeRemoveElementAndTruncate(element == 0 ? m_defaultElement : element), Direction::None, nullptr,
                0);
}

// The command has no data phase. CheckDepopulationComplete is the matching poll: it answers
// Pending while an element is still being restored.
ErrorCode ScsiDevice::RestoreElementsAndRebuild()
{
    return Send(Scsi::MakeRestoreElementsAndRebuild(), Direction::None, nullptr, 0);
}

// Reads the list from the first element on, in a buffer sized by identification. On failure
// elements is left untouched, so callers must look at the result first.
ErrorCode ScsiDevice::ReadElementStatus(std::vector<Scsi::ElementDescriptor>& elements)
{
    // Before identification has sized the buffer, the size identification starts with.
    const std::uint32_t blocks = m_elementStatusBlocks != 0 ? m_elementStatusBlocks : kElementStatusBlocks;
    std::vector<std::uint8_t> status(std::size_t(blocks) * Scsi::ElementStatusBlockSize, 0);
    const ErrorCode result
        = GetPhysicalElementStatus(0, blocks, status.data(), static_cast<std::uint32_t>(status.size()));
    if (result == ErrorCode::Success)
        elements = Scsi::DecodeElementStatus(status);
    return result;
}

// A failed read gives 0, which cannot be told apart from a drive without depopulated elements. As
// a side effect it updates the default element, which stays as it was when the list offers none.
std::uint32_t ScsiDevice::CountDepopulatedElements()
{
    std::vector<Scsi::ElementDescriptor> elements;
    if (ReadElementStatus(elements) != ErrorCode::Success)
        return 0;
    const Scsi::DepopulationCount count = Scsi::CountDepopulatedElements(elements);
    if (count.defaultElement)
        m_defaultElement = *count.defaultElement;
    return count.depopulated;
}

// Reports how the removal of one element is going: Pending while it runs, DeviceError if it ended
// in an error, and Success for any other health value. An element that is not in the list gives
// InvalidParameter.
ErrorCode ScsiDevice::GetElementDepopulationState(std::uint32_t element)
{
    std::vector<Scsi::ElementDescriptor> elements;
    const ErrorCode result = ReadElementStatus(elements);
    if (result != ErrorCode::Success)
        return result;
    // Resolved before the count below runs, because that count may choose another default element.
    const std::uint32_t wanted = element == 0 ? m_defaultElement : element;
    const auto found = std::find_if(elements.begin(), elements.end(), [wanted](const auto& e) {
        return e.id == wanted;
    });
    if (found == elements.end())
        return ErrorCode::InvalidParameter;
    if (found->health == Scsi::HealthDepopulating)
        return ErrorCode::Pending;
    const std::uint8_t health = found->health;
    // Reads the status from the drive a second time, so the recorded count is refreshed only once
    // the element has left the depopulating state.
    m_device.DepopulatedElementCount = CountDepopulatedElements();
    return health == Scsi::HealthDepopulationError ? ErrorCode::DeviceError : ErrorCode::Success;
}

// A single element still being restored keeps the whole operation pending. Only when none is left
// does the recorded count get refreshed.
ErrorCode ScsiDevice::CheckDepopulationComplete()
{
    std::vector<Scsi::ElementDescriptor> elements;
    const ErrorCode result = ReadElementStatus(elements);
    if (result != ErrorCode::Success)
        return result;
    if (std::any_of(elements.begin(), elements.end(), [](const auto& e) {
            return e.health == Scsi::HealthRestoring;
        }))
        return ErrorCode::Pending;
    m_device.DepopulatedElementCount = CountDepopulatedElements();
    return ErrorCode::Success;
}

// --- Block I/O -------------------------------------------------------------------------

ErrorCode ScsiDevice::TransferBlocks(AlignedBuffer& buffer, bool write)
{
    // Moves one buffer with one command, in the form chosen at identification. Every check comes
    // before the send, so a rejected request does not touch the medium. For example, 8 blocks of
    // 4096 bytes must come with a buffer of exactly 32768 bytes.
    const std::uint64_t lba = buffer.FirstSector();
    const std::uint32_t count = buffer.SectorCount();
    // Bounds the count for all forms, so it also fits the 16-bit field of the 10-byte commands.
    if (count > kMaxRequestSectors)
        return ErrorCode::InvalidParameter;
    // The drive moves count blocks; a buffer of another size would be overrun or left short.
    if (count == 0 || std::uint64_t(count) * GetLogicalSectorSize() != buffer.Size())
        return ErrorCode::InvalidParameter;
    const std::uint8_t opCode = write ? m_bestWriteOpCode : m_bestReadOpCode;
    switch (opCode) {
    case Scsi::Op::Read6:
    case Scsi::Op::Write6:
        // Both fields are checked, as an address or a count that is too large would be cut to the
        // field width and reach the wrong blocks.
        if (lba > kSixByteMaxLba || count > kSixByteMaxBlocks)
            return ErrorCode::InvalidRange;
        break;
    case Scsi::Op::Read10:
    case Scsi::Op::Write10:
    case Scsi::Op::Read12:
    case Scsi::Op::Write12:
        // The 10- and 12-byte forms share a 32-bit start address. The count needs no further test
        // after the limit above.
        if (lba > kThirtyTwoBitMaxLba)
            return ErrorCode::InvalidRange;
        break;
    case Scsi::Op::Read16:
    case Scsi::Op::Write16:
        break;
    // Also the way out when no operation code has been chosen, as on a device that was not
    // identified.
    default:
        return ErrorCode::NotSupported;
    }
    return Send(Scsi::MakeReadWrite(opCode, lba, count), write ? Direction::Out : Direction::In, buffer.Data(),
                buffer.Size());
}

// Drives with 512-byte sectors use the base class path. For other sizes the SCSI command is issued
// directly, and the access is noted here because the base class Read is not involved.
ErrorCode ScsiDevice::Read(AlignedBuffer& buffer)
{
    if (m_512ByteSectors)
        return BasicDevice::Read(buffer);
    NoteAccess(buffer);
    return TransferBlocks(buffer, false);
}

// Takes the same two paths as Read. Both directions follow the one flag, so a drive does not read
// through one path and write through the other.
ErrorCode ScsiDevice::Write(AlignedBuffer& buffer)
{
    if (m_512ByteSectors)
        return BasicDevice::Write(buffer);
    NoteAccess(buffer);
    return TransferBlocks(buffer, true);
}

// Has the drive repeat one block over a whole range, so little data crosses the bus. Support and
// the command form come from identification, so it answers NotSupported without that.
ErrorCode ScsiDevice::WriteSame(const WriteSameRequest& request)
{
    if (!m_device.SupportsWriteSame)
        return ErrorCode::NotSupported;
    NoteAccess(request.FirstSector, request.Count);
    Scsi::Cdb cdb;
    switch (m_bestWriteSameOpCode) {
    case Scsi::Op::WriteSame10:
        // The casts below narrow the address to 32 bits and the count to 16; this test makes sure
        // that no digits are lost. A count of 65536 would otherwise turn into 0.
        if (request.FirstSector > kThirtyTwoBitMaxLba || request.Count > kMaxRequestSectors)
            return ErrorCode::InvalidRange;
        cdb = Scsi::MakeWriteSame10(static_cast<std::uint32_t>(request.FirstSector),
                                    static_cast<std::uint16_t>(request.Count), false);
        break;
    case Scsi::Op::WriteSame16:
        // The 16-byte form takes the full 64-bit address, so only the 32-bit count needs a limit.
        if (request.Count > std::numeric_limits<std::uint32_t>::max())
            return ErrorCode::InvalidRange;
        cdb = Scsi::MakeWriteSame16(request.FirstSector, static_cast<std::uint32_t>(request.Count), false);
        break;
    default:
        return ErrorCode::NotSupported;
    }
    // A count of 0 would have the drive write to the end of the medium.
    if (request.Count == 0 || !request.Pattern)
        return ErrorCode::InvalidParameter;
    // The data sent is one logical block whatever the count: 200 blocks of 4096 bytes still
    // transfer only 4096 bytes.
    const std::uint32_t blockSize = GetLogicalSectorSize();
    AlignedBuffer block;
    if (!block.Resize(blockSize))
        return ErrorCode::OutOfMemory;
    // A pattern that cannot fill the block ends the request here, so a partly filled block is not
    // written across the range.
    if (!request.Pattern->Fill(block.Data(), blockSize))
        return ErrorCode::InvalidBuffer;
    return Send(cdb, Direction::Out, block.Data(), blockSize);
}

// Takes the smallest of the base class limit, the drive's maximum and optimal lengths and the
// fixed ceiling. With 2048 from the base class, no maximum and an optimal length of 1024 the
// answer is 1024.
std::uint32_t ScsiDevice::GetMaxTransferSectors()
{
    std::uint32_t sectors = BasicDevice::GetMaxTransferSectors();
    // Such drives transfer through the base class, so its limit applies unchanged.
    if (m_512ByteSectors)
        return sectors;
    // A value of 0 means that the drive gave no limit. Without the test the minimum would become 0
    // and no transfer could be planned.
    if (m_maximumTransferLength != 0 && m_maximumTransferLength < sectors)
        sectors = m_maximumTransferLength;
    if (m_optimalTransferLength != 0 && m_optimalTransferLength < sectors)
        sectors = m_optimalTransferLength;
    sectors = std::min(sectors, kMaxTransferSectors);
    // A drive with only the 6-byte forms moves at most 255 blocks per command.
    if (IsSixByteForm(m_bestReadOpCode) || m_bestWriteOpCode == Scsi::Op::Write6)
        sectors = std::min(sectors, kSixByteMaxBlocks);
    return sectors;
}

// The drive's own limit or the default, cut to what the chosen form can carry. A reported 100000
// becomes 65535 with the 10-byte form, and a missing limit gives 200.
std::uint32_t ScsiDevice::GetMaxWriteSameSectors()
{
    std::uint64_t sectors = m_maximumWriteSameLength != 0 ? m_maximumWriteSameLength : kDefaultWriteSameSectors;
    // WRITE SAME (10) carries a 16-bit count, (16) a 32-bit one.
    const std::uint64_t formLimit = m_bestWriteSameOpCode == Scsi::Op::WriteSame10
        ? kMaxRequestSectors
        : std::numeric_limits<std::uint32_t>::max();
    // The form limit is at most the 32-bit maximum, so the cast does not lose anything even though
    // the drive's value has 64 bits.
    return static_cast<std::uint32_t>(std::min(sectors, formLimit));
}

// --- Log pages, SMART data and self-tests ------------------------------------------------

ErrorCode ScsiDevice::SendLogSense(std::uint8_t pageCode, std::uint8_t subpageCode, std::uint8_t* buffer,
                                   std::uint16_t& allocationLength, std::uint8_t parameterPointer)
{
    // allocationLength works both ways: the buffer size goes in, and the page length without its
    // header comes out. With a 256-byte buffer and a page length of 300 the page needs 304 bytes,
    // so the answer is BufferTooSmall and the caller finds 300 there to size its next read.
    if (buffer == nullptr || allocationLength == 0)
        return ErrorCode::InvalidParameter;
    const std::uint16_t allocation = allocationLength;
    const ErrorCode result = Send(Scsi::Log::MakeLogSense(pageCode, subpageCode, parameterPointer, allocation),
                                  Direction::In, buffer, allocation);
    // The page code takes the low six bits of byte 0, and the upper two are flags that must be
    // masked out. This path returns before allocationLength is updated.
    if (result == ErrorCode::Success && (buffer[0] & 0x3F) != pageCode) {
        qCWarning(lcDevice).noquote() << *this << "LogSense failed, device returned incorrect log page.";
        return ErrorCode::InvalidBuffer;
    }
    // A failed command sets the length to 0, so bytes left in the buffer are not read as a page
    // length.
    allocationLength
        = result == ErrorCode::Success ? Scsi::Log::PageLength(std::span<const std::uint8_t>(buffer, allocation)) : 0;
    // The command itself succeeded, but the page is incomplete. ParseLogPage takes this code as
    // the signal to read again.
    if (std::uint32_t(allocationLength) + Scsi::Log::HeaderLength > allocation)
        return ErrorCode::BufferTooSmall;
    return result;
}

// Reads with a fixed first size and, if the page is longer, once more with the size the page asked
// for. Callers get one object with both the parameters and the result, so a failure does not need
// a separate path.
Scsi::Log::ParsedLogPage ScsiDevice::ParseLogPage(std::uint8_t pageCode, std::uint8_t subpageCode)
{
    namespace Log = Scsi::Log;
    std::vector<std::uint8_t> buffer(Log::FirstReadLength, 0);
    std::uint16_t length = Log::FirstReadLength;
    ErrorCode result = SendLogSense(pageCode, subpageCode, buffer.data(), length, 0);
    if (result == ErrorCode::BufferTooSmall) {
        // LOG SENSE cannot ask for more than its 16-bit allocation length.
        const auto whole
            = static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t(length) + Log::HeaderLength, 0xFFFF));
        // There is one repeat only. If the page has grown meanwhile, or exceeds the 16-bit limit,
        // the second BufferTooSmall is returned as the result.
        buffer.assign(whole, 0);
        length = whole;
        result = SendLogSense(pageCode, subpageCode, buffer.data(), length, 0);
    }
    // The returned page has its result set and no parameters added, so callers that loop over the
    // parameters simply do nothing.
    if (result != ErrorCode::Success) {
        Log::ParsedLogPage failed;
        failed.result = result;
        return failed;
    }
    // The decoder reports oddities through the notes instead of failing: oversized parameters are
    // cut, and an overrun ends the page early with the earlier parameters kept.
    Log::DecodeNotes notes;
    Log::ParsedLogPage page = Log::DecodeLogPage(buffer, &notes);
    for (std::uint8_t full : notes.truncatedLengths)
        qCDebug(lcDevice).noquote() << *this << "LogParameter length greater than max body length, truncating. Code"
                                    << pageCode << "Sub Code" << subpageCode << "Length" << full;
    if (notes.overrun)
        qCWarning(lcDevice).noquote() << *this << "LogParameter runs past the end of log page" << pageCode << "Sub Code"
                                      << subpageCode << "- the rest of the page is ignored.";
    return page;
}

// An empty name means that the pair of page and parameter code is unknown; GatherSmartData skips
// such parameters.
std::string ScsiDevice::GetLogParameterName(std::uint8_t pageCode, std::uint16_t parameterCode) const
{
    return Scsi::FindLogParameterName(Scsi::GetLogPageAttributeNames(), pageCode, parameterCode);
}

std::uint64_t ScsiDevice::GetLogParameterValue(const Scsi::Log::LogParameter& parameter)
{
    return Scsi::Log::ParameterValue(parameter);
}

// An attribute needs both a name and a value, so the other overload and GatherSmartData can pass
// on what they have without testing it. The id is derived from the name.
void ScsiDevice::AddSmartAttribute(const std::string& name, const std::string& value,
                                   std::vector<Common::DataStructs::SmartAttribute>& attributes)
{
    if (name.empty() || value.empty())
        return;
    attributes.emplace_back(std::to_string(Scsi::GetSmartAttributeId(name)), name, value);
}

void ScsiDevice::AddSmartAttribute(const std::string& name, std::uint64_t value,
                                   std::vector<Common::DataStructs::SmartAttribute>& attributes)
{
    // NoValue marks a parameter without a usable number; as a plain number it would show up as a
    // huge counter.
    if (value == Scsi::Log::NoValue)
        return;
    AddSmartAttribute(name, std::to_string(value), attributes);
}

// Collects attributes from several log pages, one vendor page and the self-test log. A page that
// the drive lacks just adds nothing; the returned result is that of the self-test log alone.
ErrorCode ScsiDevice::GatherSmartData(Common::DataStructs::Smart& smart)
{
    namespace Log = Scsi::Log;
    namespace Name = Scsi::AttributeName;
    if (m_quirk.OverrideSmart) {
        qCInfo(lcDevice).noquote() << *this << "Quirk mode! Preventing GatherSmartData";
        return ErrorCode::NotSupported;
    }
    auto& attributes = smart.SmartAttributes;
    // Cleared only after the quirk check, so a refused call leaves the earlier attributes in
    // place.
    attributes.clear();

    // Each page's named parameters, read the page's own way.
    auto addNamed = [&](std::uint8_t pageCode, std::uint8_t subpageCode, auto read) {
        // The loop binds to a member of the returned page, which keeps that temporary alive until
        // the loop ends. Going through an accessor function that returns a reference would lose
        // this before C++23.
        for (const Log::LogParameter& parameter : ParseLogPage(pageCode, subpageCode).parameters) {
            const std::string name = GetLogParameterName(pageCode, parameter.code);
            if (!name.empty())
                read(name, parameter);
        }
    };

    // The first parameter of this page carries the health state and often the temperatures. If the
    // page is empty, neither health nor temperature is set.
    const Log::ParsedLogPage exceptions = ParseLogPage(Log::Page::InformationalExceptions, 0);
    if (!exceptions.parameters.empty()) {
        const Log::LogParameter& first = exceptions.parameters.front();
        smart.OverallHealth = Log::HealthText(first);
        if (const auto temperature = Log::ExceptionTemperature(first)) {
            AddSmartAttribute(Name::CurrentDriveTemperature, std::to_string(*temperature) + " C", attributes);
            if (const auto trip = Log::ExceptionTripTemperature(first))
                AddSmartAttribute(Name::DriveTripTemperature, std::to_string(*trip) + " C", attributes);
        } else {
            // Only when the exceptions page has no temperature is the temperature page read, so
            // the value is not listed twice. The reading is the second value byte: 00h 26h means
            // 38.
            addNamed(Log::Page::Temperature, 0, [&](const std::string& name, const Log::LogParameter& parameter) {
                AddSmartAttribute(name, std::uint64_t(parameter.value[1]), attributes);
            });
        }
    }

    // The three error counter pages share one layout, so one reader serves them all; the page code
    // passed to the name lookup keeps their attributes apart.
    for (std::uint8_t counters : { Log::Page::WriteErrors, Log::Page::ReadErrors, Log::Page::VerifyErrors }) {
        addNamed(counters, 0, [&](const std::string& name, const Log::LogParameter& parameter) {
            AddSmartAttribute(name, GetLogParameterValue(parameter), attributes);
        });
    }
    // This page mixes kinds: the manufacture date is text, while the other named parameters are
    // read as 4-byte numbers.
    addNamed(Log::Page::StartStopCycles, 0, [&](const std::string& name, const Log::LogParameter& parameter) {
        if (name == Name::ManufacturedDate)
            AddSmartAttribute(name, Log::ManufactureDateText(parameter), attributes);
        else
            AddSmartAttribute(name, Log::ValueBytes(parameter, 0, 4), attributes);
    });
    addNamed(Log::Page::FormatStatus, 0, [&](const std::string& name, const Log::LogParameter& parameter) {
        AddSmartAttribute(name, Log::CounterValue(parameter), attributes);
    });
    // The figure sits in the fourth value byte, so the whole value is not read as a number here.
    addNamed(Log::Page::SolidStateMedia, 0, [&](const std::string& name, const Log::LogParameter& parameter) {
        AddSmartAttribute(name, std::uint64_t(parameter.value[3]), attributes);
    });
    addNamed(Log::Page::BackgroundScan, 0, [&](const std::string& name, const Log::LogParameter& parameter) {
        AddSmartAttribute(name, Log::ValueBytes(parameter, 0, 4), attributes);
    });

    // Vendor page C1h carries the spin-down power-cycle count; asked whether listed or not.
    constexpr std::uint8_t PowerCyclePage = 0xC1;
    constexpr std::uint16_t PowerCyclePageLength = 252;
    // The length byte does not count the 4 header bytes: 12h is 18, so the page then ends at byte
    // 21, the second byte of the counter below. For example, 01h 2Ch in bytes 20 and 21 gives 300.
    constexpr std::uint8_t PowerCycleMinimumLength = 0x12;
    std::array<std::uint8_t, PowerCyclePageLength> vendor {};
    if (Inquiry(PowerCyclePage, true, vendor.data(), PowerCyclePageLength) == ErrorCode::Success
        && vendor[3] >= PowerCycleMinimumLength)
        AddSmartAttribute(Name::LastSpindownPowerCycleCount, std::uint64_t(vendor[20]) << 8 | vendor[21], attributes);

    const ErrorCode result = GetSelfTestLog(smart);
    // Compares the records stored before and after the wipe, not the one being filled here, unless
    // the caller passed one of those.
    Log::UpdateSmartErrorsNotification(m_device.Notifications,
                                       Log::SmartErrorsText(m_device.PreWipeSmartData, m_device.PostWipeSmartData));
    return result;
}

// The old entries are removed first, so after a failed read the list does not show results from an
// earlier one.
ErrorCode ScsiDevice::GetSelfTestLog(Common::DataStructs::Smart& smart)
{
    smart.SelfTestLogs.clear();
    const Scsi::Log::ParsedLogPage page = ParseLogPage(Scsi::Log::Page::SelfTestResults, 0);
    smart.SelfTestLogs = Scsi::Log::DecodeSelfTestResults(page.parameters);
    return page.result;
}

// count is written only if the page contains a pending defect count. The result can be Success
// without one, so the caller should give count a starting value.
ErrorCode ScsiDevice::GetErrorLogCount(std::uint64_t& count)
{
    const Scsi::Log::ParsedLogPage page
        = ParseLogPage(Scsi::Log::Page::BackgroundScan, Scsi::Log::PendingDefectsSubpage);
    if (const auto pending = Scsi::Log::PendingDefectCount(page.parameters))
        count = *pending;
    return page.result;
}

// Also used to abort a running test, which is one of the supported types. A type or mode without a
// code for the command is refused before anything is sent.
ErrorCode ScsiDevice::StartSelfTest(SelfTestType type, bool captive)
{
    if (!SupportsSelfTest(type))
        return ErrorCode::NotSupported;
    const auto code = Scsi::Log::SelfTestCode(type, captive);
    if (!code)
        return ErrorCode::NotSupported;
    // A captive test holds the command until the test is over, so the timeout depends on captive
    // and on the drive's extended test time as well as on the type.
    return Send(Scsi::Log::MakeSendDiagnostic(*code), Direction::None, nullptr, 0,
                Scsi::Log::SelfTestTimeout(type, captive, m_extendedSelfTestMinutes));
}
