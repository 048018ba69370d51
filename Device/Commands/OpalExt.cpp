#include "Device/Commands/OpalExt.h"

#include "Device/Bytes.h"
#include "Device/Commands/Opal/Command.h"
#include "Device/Commands/Opal/OpalLogging.h"

#include "common/Utils/String.h"

#include <algorithm>
#include <cstring>

using Common::DataStructs::ErrorCode;
using Opal::StatusCode;
using Opal::Token;

namespace {

constexpr std::uint8_t DiscoveryProtocol = 1;
constexpr std::uint16_t DiscoveryComId = 1;
// The level 0 discovery header (Core 3.3.6.3): length of parameter data, then 44 more bytes.
constexpr std::uint32_t DiscoveryHeaderSize = 48;
constexpr std::uint32_t ShortestValidTotal = 44;
constexpr std::uint32_t DescriptorHeaderSize = 4;

// Locking feature data byte 0 (Core 3.3.6.5.2 and the Opal SSC).
constexpr std::uint8_t LockingSupportedBit = 0x01;
constexpr std::uint8_t LockingEnabledBit = 0x02;
constexpr std::uint8_t LockedBit = 0x04;
constexpr std::uint8_t MediaEncryptionBit = 0x08;
constexpr std::uint8_t MbrEnabledBit = 0x10;
constexpr std::uint8_t MbrDoneBit = 0x20;
constexpr std::uint8_t ShadowMbrBit = 0x40;

// Block SID Authentication feature data byte 0.
constexpr std::uint8_t SidValueStateBit = 0x01;
constexpr std::uint8_t SidBlockedStateBit = 0x02;

// Supported Data Removal Mechanism feature: the mechanism bits, the time-format bits
// and, per mechanism, a 16-bit time in units of 2 seconds or 2 minutes.
constexpr std::size_t DrmSupportedOffset = 6;
constexpr std::size_t DrmTimeFormatOffset = 7;

// SP table column LifeCycleState and its Manufactured-Inactive value (Core 5.3.2.6).
constexpr std::uint16_t LifeCycleColumn = 6;
constexpr std::uint64_t ManufacturedInactive = 8;
// C_PIN column PIN (Core 5.3.2.12).
constexpr std::uint16_t PinColumn = 3;
constexpr std::uint16_t ActiveMechanismColumn = 1;

struct FeatureRule {
    Opal::Feature code;
    std::uint32_t keep; // 0: not kept
    const char* message;
};

constexpr FeatureRule FeatureRules[] = {
    { Opal::Feature::Tper, 16, "TPer feature supported" },
    { Opal::Feature::Locking, 16, "Locking feature supported" },
    { Opal::Feature::GeometryReporting, 32, "Geometry feature supported" },
    { Opal::Feature::SecureMessaging, 0, "Secure Messaging feature supported" },
    { Opal::Feature::Enterprise, 20, "SSC Enterprise feature supported" },
    { Opal::Feature::OpalV1, 20, "SSC v1 feature supported" },
    { Opal::Feature::SingleUserMode, 16, "Single-User Mode feature supported" },
    { Opal::Feature::DataStore, 16, "Data Store Table feature supported" },
    { Opal::Feature::OpalV2, 20, "SSC v2 feature supported" },
    { Opal::Feature::Opalite, 20, "SSC Opalite feature supported" },
    { Opal::Feature::PyriteV1, 20, "SSC Pyrite feature supported" },
    { Opal::Feature::PyriteV2, 20, "SSC Pyrite v2 feature supported" },
    { Opal::Feature::Ruby, 20, "SSC Ruby feature supported" },
    { Opal::Feature::BlockSidAuthentication, 16, "Block SID Authentication feature supported" },
    { Opal::Feature::DataRemovalMechanism, 36, "Data Removal feature supported" },
};

std::span<const std::uint8_t> DiscoveryBytes(const AlignedBuffer& buffer)
{
    return { buffer.Data(), buffer.Size() };
}

struct EraseTimeField {
    std::size_t offset;
    std::uint8_t formatBit;
};

// Indexed by FirmwareEraseType - 5 (TcgCrypto, TcgOverwrite, TcgBlock, TcgUnmap,
// TcgResetWritePointers).
constexpr EraseTimeField EraseTimeFields[] = {
    { 12, 0x04 }, { 8, 0x01 }, { 10, 0x02 }, { 14, 0x08 }, { 16, 0x10 },
};

// Enterprise answers name their columns: the value follows the first name. TPers nest
// the row one list deeper or not, so the value is found after the name rather than at
// a fixed place; `fallback` when the answer names nothing.
std::size_t NamedValueIndex(const Opal::Response& response, std::size_t fallback)
{
    for (std::size_t i = 0; i + 2 < response.GetTokenCount(); ++i) {
        if (response.GetTokenType(i) == Token::StartName) {
            return i + 2;
        }
    }
    return fallback;
}

} // namespace

OpalExt::OpalExt(std::shared_ptr<Opal::ISecurityCarrier> device)
    : m_device(std::move(device))
{
    if (!m_discovery.Resize(InitialDiscoveryLength)) {
        qCCritical(lcOpal) << "Could not allocate the discovery buffer";
        return;
    }
    Discovery();
}

QString OpalExt::Tag() const
{
    return Opal::DeviceTag(m_device ? m_device->GetName() : std::string());
}

ErrorCode OpalExt::Discovery()
{
    if (!m_device || m_discovery.Data() == nullptr) {
        return ErrorCode::InvalidParameter;
    }
    std::uint32_t total = 0;
    for (int read = 1;; ++read) {
        std::memset(m_discovery.Data(), 0, m_discovery.Size());
        const ErrorCode result
            = m_device->SecurityReceive(DiscoveryProtocol, DiscoveryComId, m_discovery.Data(), m_discovery.Size());
        if (result != ErrorCode::Success) {
            qCWarning(lcOpal).noquote() << Tag() << "Failed attempting Opal Level0Discovery."
                                        << Common::DataStructs::ToInt(result);
            return result;
        }
        std::uint64_t announced = static_cast<std::uint64_t>(Bytes::Be32(DiscoveryBytes(m_discovery), 0)) + 4;
        if (announced <= ShortestValidTotal) {
            qCDebug(lcOpal).noquote() << Tag() << "Incorrect Discovery header length returned." << announced;
            announced += DiscoveryHeaderSize;
        }
        if (announced > MaxDiscoveryLength) {
            qCDebug(lcOpal).noquote() << Tag()
                                      << "Returned Discovery length larger than supported buffer size... Truncating."
                                      << announced << "Max" << MaxDiscoveryLength;
            announced = MaxDiscoveryLength;
        }
        total = static_cast<std::uint32_t>(announced);
        if (total <= m_discovery.Size()) {
            break;
        }
        if (read == MaxDiscoveryReads) {
            qCWarning(lcOpal).noquote() << Tag() << "Discovery length still grows after" << read << "reads; using the"
                                        << m_discovery.Size() << "bytes received";
            break;
        }
        const std::uint32_t size
            = m_device->GetCommandSet() == Common::DataStructs::CommandSet::Nvme ? total : (total + 511) / 512 * 512;
        if (!m_discovery.Resize(size)) {
            qCCritical(lcOpal).noquote() << Tag() << "Could not allocate" << size << "bytes for discovery";
            return ErrorCode::OutOfMemory;
        }
    }

    m_discoveryLimit = std::min(total, m_discovery.Size());
    std::uint32_t position = DiscoveryHeaderSize;
    while (position < m_discoveryLimit) {
        if (m_discoveryLimit - position < DescriptorHeaderSize) {
            qCDebug(lcOpal).noquote() << Tag() << "Feature descriptor header at" << position
                                      << "reaches past the discovery data";
            break;
        }
        const std::uint8_t* descriptor = m_discovery.Data() + position;
        HandleFeature(Bytes::Be16(DiscoveryBytes(m_discovery), position), position);
        position += DescriptorHeaderSize + descriptor[3];
    }

    if (static_cast<std::int32_t>(SscType) <= static_cast<std::int32_t>(TcgSscType::Enterprise)
        && !ShadowMbrSupported) {
        ShadowMbrSupported = IsEnterprise() ? MbrEnabled : true;
    }
    qCDebug(lcOpal).noquote() << Tag() << "Locked" << Locked << "Enabled" << LockingEnabled << "Supported"
                              << LockingSupported << "MBR" << !MbrDone << "ComId" << BaseComId;
    return ErrorCode::Success;
}

void OpalExt::CopyFeatureData(std::uint16_t code, std::uint32_t descriptor, std::uint32_t keep)
{
    std::vector<std::uint8_t> copy(keep, 0);
    if (descriptor < m_discoveryLimit && m_discovery.Data() != nullptr) {
        const std::uint8_t* start = m_discovery.Data() + descriptor;
        const std::uint32_t available = m_discoveryLimit - descriptor;
        const std::uint32_t own = available >= DescriptorHeaderSize ? DescriptorHeaderSize + start[3] : available;
        const std::uint32_t count = std::min({ own, keep, available });
        std::memcpy(copy.data(), start, count);
    }
    const auto [it, inserted] = m_features.insert_or_assign(code, std::move(copy));
    if (!inserted) {
        qCDebug(lcOpal).noquote() << Tag() << "Duplicate feature code detected."
                                  << Common::Utils::String::NumberToHex(code);
    }
}

const std::vector<std::uint8_t>* OpalExt::GetFeatureData(Opal::Feature code) const
{
    const auto it = m_features.find(static_cast<std::uint16_t>(code));
    return it != m_features.end() ? &it->second : nullptr;
}

void OpalExt::HandleFeature(std::uint16_t code, std::uint32_t descriptor)
{
    const auto rule = std::find_if(std::begin(FeatureRules), std::end(FeatureRules), [code](const FeatureRule& r) {
        return static_cast<std::uint16_t>(r.code) == code;
    });
    if (rule == std::end(FeatureRules)) {
        qCInfo(lcOpal).noquote() << Tag() << "Unsupported feature." << Common::Utils::String::NumberToHex(code);
        return;
    }
    qCInfo(lcOpal).noquote() << Tag() << rule->message;
    if (rule->keep == 0) {
        return;
    }
    CopyFeatureData(code, descriptor, rule->keep);
    // Read from the zero-filled copy, so a short descriptor cannot reach past the data.
    const std::vector<std::uint8_t>& data = m_features[code];
    const std::uint8_t flags = data[4];

    const auto takeSsc = [&](TcgSscType type) {
        SscType = type;
        TcgSupported = true;
        BaseComId = Bytes::Be16(data, 4);
    };
    switch (rule->code) {
    case Opal::Feature::Tper:
        TcgSupported = true;
        break;
    case Opal::Feature::Locking:
        LockingSupported = (flags & LockingSupportedBit) != 0;
        LockingEnabled = (flags & LockingEnabledBit) != 0;
        Locked = (flags & LockedBit) != 0;
        MediaEncryption = (flags & MediaEncryptionBit) != 0;
        MbrEnabled = (flags & MbrEnabledBit) != 0;
        MbrDone = MbrEnabled && (flags & MbrDoneBit) != 0;
        ShadowMbrSupported = (flags & ShadowMbrBit) != 0;
        break;
    case Opal::Feature::Enterprise:
        takeSsc(TcgSscType::Enterprise);
        break;
    case Opal::Feature::OpalV1:
        takeSsc(TcgSscType::OpalV1);
        break;
    case Opal::Feature::OpalV2: {
        const std::uint8_t version = data[2];
        const bool later = (version >> 4) != 1 && (version & 0x0F) == 2;
        takeSsc(later ? TcgSscType::OpalV202 : TcgSscType::OpalV2);
        break;
    }
    case Opal::Feature::Opalite:
        takeSsc(TcgSscType::Opalite);
        break;
    case Opal::Feature::PyriteV1:
        takeSsc(TcgSscType::PyriteV1);
        break;
    case Opal::Feature::PyriteV2:
        takeSsc(TcgSscType::PyriteV2);
        break;
    case Opal::Feature::Ruby:
        takeSsc(TcgSscType::Ruby);
        break;
    case Opal::Feature::DataStore:
        DataStoreSupported = true;
        break;
    case Opal::Feature::BlockSidAuthentication:
        BlockSidSupported = true;
        SidValueState = (flags & SidValueStateBit) != 0;
        SidBlockedState = (flags & SidBlockedStateBit) != 0;
        break;
    default:
        break;
    }
}

std::shared_ptr<Opal::Session> OpalExt::CreateSession() const
{
    return std::make_shared<Opal::Session>(m_device, BaseComId, IsEnterprise());
}

StatusCode OpalExt::SendSimpleCall(Opal::Session& session, const Opal::Uid& object, const Opal::Uid& method,
                                   Opal::Response& response)
{
    auto command = std::make_unique<Opal::Command>();
    command->BeginCall(object, method);
    command->AddControl(Token::StartList);
    command->AddControl(Token::EndList);
    command->Complete(true);
    return session.SendCommand(*command, response, Opal::Session::SecurityProtocol);
}

StatusCode OpalExt::GetManufacturerSID(std::string& msid)
{
    const auto session = CreateSession();
    StatusCode status = session->StartUnauthenticated(Opal::Uids::AdminSp);
    if (status != StatusCode::Success) {
        qCWarning(lcOpal).noquote() << Tag() << "Failed to start a new unauthenticated session." << Opal::ToInt(status);
        return status;
    }
    Opal::Response response;
    status = IsEnterprise() ? GetTable(*session, Opal::Uids::CPinMsid, std::string("PIN"), std::string("PIN"), response)
                            : GetTable(*session, Opal::Uids::CPinMsid, PinColumn, PinColumn, response);
    if (status != StatusCode::Success) {
        qCWarning(lcOpal).noquote() << Tag() << "Failed to get MSID." << Opal::ToInt(status);
        return status;
    }
    msid = response.GetString(IsEnterprise() ? NamedValueIndex(response, 5) : 4);
    return StatusCode::Success;
}

StatusCode OpalExt::ActivateLockingProvider(const std::string& sid)
{
    if (IsEnterprise()) {
        qCInfo(lcOpal).noquote() << Tag() << "This feature is not supported by Enterprise SSC";
        return StatusCode::Success;
    }
    const auto session = CreateSession();
    StatusCode status = session->StartAuthenticated(Opal::Uids::AdminSp, sid, Opal::Uids::SidAuthority);
    if (status != StatusCode::Success) {
        qCWarning(lcOpal).noquote() << Tag() << "Failed to start a new authenticated session." << Opal::ToInt(status);
        return status;
    }
    Opal::Response response;
    status = GetTable(*session, Opal::Uids::LockingSp, LifeCycleColumn, LifeCycleColumn, response);
    if (status != StatusCode::Success) {
        qCWarning(lcOpal).noquote() << Tag() << "Failed to determine Locking SP lifecyle." << Opal::ToInt(status);
        return status;
    }
    if (response.GetUint64(3) == LifeCycleColumn && response.GetUint64(4) == ManufacturedInactive) {
        status = SendSimpleCall(*session, Opal::Uids::LockingSp, Opal::Uids::ActivateMethod, response);
        if (status != StatusCode::Success) {
            qCWarning(lcOpal).noquote() << Tag() << "Failed to activate locking provider." << Opal::ToInt(status);
        }
        return status;
    }
    qCWarning(lcOpal).noquote() << Tag() << "Locking SP lifecycle is not Manufactured-Inactive";
    return StatusCode::LifeCycleNotManufacturedInactive;
}

StatusCode OpalExt::ActiveDataRemovalMechanism(Opal::DataRemovalMechanism mechanism, const std::string& sid)
{
    const auto session = CreateSession();
    StatusCode status = session->StartAuthenticated(Opal::Uids::AdminSp, sid, Opal::Uids::SidAuthority);
    if (status != StatusCode::Success) {
        qCWarning(lcOpal).noquote() << Tag() << "Failed to start a new authenticated session." << Opal::ToInt(status);
        return status;
    }
    Opal::Response response;
    status = GetTable(*session, Opal::Uids::DataRemovalMechanismRow, ActiveMechanismColumn, ActiveMechanismColumn,
                      response);
    if (status != StatusCode::Success) {
        qCWarning(lcOpal).noquote() << Tag() << "Failed to get current active data removal mechanism."
                                    << Opal::ToInt(status);
        return status;
    }
    const auto wanted = static_cast<std::uint8_t>(mechanism);
    if (response.GetUint64(4) == wanted) {
        return StatusCode::Success;
    }
    status = SetTableByte(*session, Opal::Uids::DataRemovalMechanismRow, Opal::Tiny(ActiveMechanismColumn), wanted);
    if (status != StatusCode::Success) {
        qCWarning(lcOpal).noquote() << Tag() << "Failed to set active data removal mechanism." << Opal::ToInt(status);
        return status;
    }
    return StatusCode::Success;
}

ErrorCode OpalExt::InitialSetup(std::string& msid, Opal::DataRemovalMechanism mechanism)
{
    std::string credential;
    StatusCode status = GetManufacturerSID(credential);
    if (status == StatusCode::Success && !IsEnterprise()) {
        status = ActivateLockingProvider(credential);
        if (status == StatusCode::Success && (SscType == TcgSscType::OpalV202 || SscType == TcgSscType::PyriteV2)) {
            status = ActiveDataRemovalMechanism(mechanism, credential);
        }
    }
    if (status == StatusCode::Success) {
        msid = credential;
    }
    return ToErrorCode(status);
}

ErrorCode OpalExt::RevertTPer(const std::string& credential, bool usePsid)
{
    const auto session = CreateSession();
    StatusCode status = session->StartAuthenticated(Opal::Uids::AdminSp, credential,
                                                    usePsid ? Opal::Uids::PsidAuthority : Opal::Uids::SidAuthority);
    if (status != StatusCode::Success) {
        qCWarning(lcOpal).noquote() << Tag() << "Failed to start a new authenticated session." << Opal::ToInt(status);
        return ToErrorCode(status);
    }
    Opal::Response response;
    status = SendSimpleCall(*session, Opal::Uids::ThisSp, Opal::Uids::RevertSpMethod, response);
    if (status == StatusCode::Success) {
        session->SetEndedByDevice();
        return ErrorCode::Success;
    }
    qCWarning(lcOpal).noquote() << Tag() << "Failed to revert TPer." << Opal::ToInt(status);
    // A TPer whose Admin SP does not offer RevertSP refuses it in one of these ways.
    if (status == StatusCode::NotAuthorized || status == StatusCode::InvalidMethod
        || status == StatusCode::InvalidParameter) {
        qCInfo(lcOpal).noquote() << Tag() << "Retrying command with admin SP";
        status = SendSimpleCall(*session, Opal::Uids::AdminSp, Opal::Uids::RevertMethod, response);
        if (status == StatusCode::Success) {
            session->SetEndedByDevice();
            return ErrorCode::Success;
        }
        qCWarning(lcOpal).noquote() << Tag() << "Failed to revert TPer." << Opal::ToInt(status);
    }
    return ToErrorCode(status);
}

ErrorCode OpalExt::ValidatePsid(const std::string& psid)
{
    const auto session = CreateSession();
    const StatusCode status = session->StartAuthenticated(Opal::Uids::AdminSp, psid, Opal::Uids::PsidAuthority);
    if (status != StatusCode::Success) {
        qCWarning(lcOpal).noquote() << Tag() << "Failed to start a new authenticated session." << Opal::ToInt(status);
        qCInfo(lcOpal).noquote() << Tag() << "PSID provided must be invalid";
    }
    return ToErrorCode(status);
}

StatusCode OpalExt::GetMaxRanges(std::uint16_t& count)
{
    const auto session = CreateSession();
    StatusCode status = session->StartUnauthenticated(Opal::Uids::EnterpriseLockingSp);
    if (status != StatusCode::Success) {
        qCWarning(lcOpal).noquote() << Tag() << "Failed to start a new unauthenticated session." << Opal::ToInt(status);
        return status;
    }
    const std::string column = "MaxRanges";
    Opal::Response response;
    status = GetTable(*session, Opal::Uids::LockingInfoTable, column, column, response);
    if (status != StatusCode::Success) {
        qCWarning(lcOpal).noquote() << Tag() << "Failed to get maximum locking ranges from enterprise table."
                                    << Opal::ToInt(status);
        status = GetTable(*session, Opal::Uids::LockingInfoRow, column, column, response);
        if (status != StatusCode::Success) {
            qCWarning(lcOpal).noquote() << Tag() << "Failed to get maximum locking ranges from locking table."
                                        << Opal::ToInt(status);
            return status;
        }
    }
    count = response.GetUint16(NamedValueIndex(response, 5));
    return StatusCode::Success;
}

StatusCode OpalExt::EnterpriseEraseLockingRange(const std::string& credential, std::uint16_t band)
{
    if (!IsEnterprise()) {
        return StatusCode::InvalidMethod;
    }
    const auto session = CreateSession();
    StatusCode status
        = session->StartAuthenticated(Opal::Uids::EnterpriseLockingSp, credential, Opal::Uids::EraseMasterAuthority);
    if (status != StatusCode::Success) {
        qCWarning(lcOpal).noquote() << Tag() << "Failed to start a new authenticated session." << Opal::ToInt(status);
        return status;
    }
    const Opal::Uid row = Opal::Uids::EnterpriseBandRow(band);
    const QString rowText = Common::Utils::String::NumberToHex(row.ToNumber());
    for (int attempt = 0; attempt < MaxBandEraseAttempts; ++attempt) {
        Opal::Response response;
        status = SendSimpleCall(*session, row, Opal::Uids::EraseMethod, response);
        // A drive that is not done yet answers with valid headers and no token.
        const bool empty = status == StatusCode::NoMethodStatus && response.GetTokenCount() == 0;
        if (!empty && status != StatusCode::Success) {
            qCWarning(lcOpal).noquote() << Tag() << "Failed to erase locking range" << band << "UID" << rowText
                                        << "Result" << Opal::ToInt(status);
            return status;
        }
        m_device->Pause(std::chrono::milliseconds(50));
        if (!empty) {
            return response.GetTokenCount() < 3 ? StatusCode::Fail : StatusCode::Success;
        }
        qCDebug(lcOpal).noquote() << Tag() << "Response is empty, reattempting to erase locking range" << band << "UID"
                                  << rowText;
        m_device->Pause(std::chrono::milliseconds(100));
    }
    return StatusCode::TransportFailed;
}

ErrorCode OpalExt::EnterpriseEraseAllLockingRanges(const std::string& credential)
{
    if (!IsEnterprise()) {
        return ErrorCode::NotSupported;
    }
    std::uint16_t count = 0;
    StatusCode status = GetMaxRanges(count);
    if (status != StatusCode::Success) {
        qCWarning(lcOpal).noquote() << Tag() << "Failed to get maximum locking ranges." << Opal::ToInt(status);
        return ToErrorCode(status);
    }
    // MaxRanges counts the bands besides the global Band0, which holds every LBA outside
    // them: Band0 through Band<MaxRanges> are erased. A TPer that counted Band0 in
    // MaxRanges refuses the one band too many as an invalid parameter.
    for (std::uint32_t n = 0; n <= count; ++n) {
        const auto band = static_cast<std::uint16_t>(n);
        status = EnterpriseEraseLockingRange(credential, band);
        if (status == StatusCode::InvalidParameter && n == count && n > 0) {
            qCDebug(lcOpal).noquote() << Tag() << "Band" << band << "does not exist";
            status = StatusCode::Success;
            break;
        }
        if (status != StatusCode::Success) {
            qCWarning(lcOpal).noquote() << Tag() << "Failed to erase locking range" << band << "Result"
                                        << Opal::ToInt(status);
            break;
        }
    }
    return ToErrorCode(status);
}

StatusCode OpalExt::GetTable(Opal::Session& session, const Opal::Uid& object, std::uint16_t firstColumn,
                             std::uint16_t lastColumn, Opal::Response& response)
{
    auto command = std::make_unique<Opal::Command>();
    command->BeginCall(object, session.IsEnterprise() ? Opal::Uids::GetMethodEnterprise : Opal::Uids::GetMethod);
    command->AddControl(Token::StartList);
    command->AddControl(Token::StartList);
    // Enterprise names the cell bounds; Opal numbers them (startColumn 3, endColumn 4).
    const auto addBound = [&](const char* enterpriseName, std::uint8_t opalName, std::uint16_t column) {
        command->AddControl(Token::StartName);
        if (session.IsEnterprise()) {
            command->AddToken(enterpriseName);
        } else {
            command->AddControl(Opal::Tiny(opalName));
        }
        command->AddUint(column);
        command->AddControl(Token::EndName);
    };
    addBound("startColumn", 3, firstColumn);
    addBound("endColumn", 4, lastColumn);
    command->AddControl(Token::EndList);
    command->AddControl(Token::EndList);
    command->Complete(true);
    const StatusCode status = session.SendCommand(*command, response, Opal::Session::SecurityProtocol);
    if (status != StatusCode::Success) {
        qCWarning(lcOpal) << "Failed to get table values. Start" << firstColumn << "End" << lastColumn << "Result"
                          << Opal::ToInt(status);
    }
    return status;
}

StatusCode OpalExt::GetTable(Opal::Session& session, const Opal::Uid& object, const std::string& firstColumn,
                             const std::string& lastColumn, Opal::Response& response)
{
    auto command = std::make_unique<Opal::Command>();
    command->BeginCall(object, Opal::Uids::GetMethodEnterprise);
    command->AddControl(Token::StartList);
    command->AddControl(Token::StartList);
    command->AddControl(Token::StartName);
    command->AddToken("startColumn");
    command->AddToken(firstColumn);
    command->AddControl(Token::EndName);
    command->AddControl(Token::StartName);
    command->AddToken("endColumn");
    command->AddToken(lastColumn);
    command->AddControl(Token::EndName);
    command->AddControl(Token::EndList);
    command->AddControl(Token::EndList);
    command->Complete(true);
    const StatusCode status = session.SendCommand(*command, response, Opal::Session::SecurityProtocol);
    if (status != StatusCode::Success) {
        qCWarning(lcOpal).noquote() << Tag() << "Failed to get table values. Start"
                                    << QString::fromStdString(firstColumn) << "End"
                                    << QString::fromStdString(lastColumn) << "Result" << Opal::ToInt(status);
    }
    return status;
}

StatusCode OpalExt::SetTable(Opal::Session& session, const Opal::Uid& object, Token column,
                             const std::vector<std::uint8_t>& value)
{
    auto command = std::make_unique<Opal::Command>();
    command->BeginCall(object, session.IsEnterprise() ? Opal::Uids::SetMethodEnterprise : Opal::Uids::SetMethod);
    if (session.IsEnterprise()) {
        // Set[Where = [], Values = [[column = value]]] of the Enterprise SSC.
        command->AddControl(Token::StartList);
        command->AddControl(Token::StartList);
        command->AddControl(Token::EndList);
        command->AddControl(Token::StartList);
        command->AddControl(Token::StartList);
        command->AddControl(Token::StartName);
        command->AddControl(column);
        command->AddBytes(value);
        command->AddControl(Token::EndName);
        command->AddControl(Token::EndList);
        command->AddControl(Token::EndList);
        command->AddControl(Token::EndList);
    } else {
        // Set[Values = [column = value]].
        command->AddControl(Token::StartList);
        command->AddControl(Token::StartName);
        command->AddControl(Opal::Tiny(1));
        command->AddControl(Token::StartList);
        command->AddControl(Token::StartName);
        command->AddControl(column);
        command->AddBytes(value);
        command->AddControl(Token::EndName);
        command->AddControl(Token::EndList);
        command->AddControl(Token::EndName);
        command->AddControl(Token::EndList);
    }
    command->Complete(true);
    Opal::Response response;
    const StatusCode status = session.SendCommand(*command, response, Opal::Session::SecurityProtocol);
    if (status != StatusCode::Success) {
        qCWarning(lcOpal) << "Failed to set table value. Table" << object.ToNumber() << "Name"
                          << static_cast<int>(column) << "Value" << Common::Utils::String::BytesToHex(value) << "Result"
                          << Opal::ToInt(status);
    }
    return status;
}

StatusCode OpalExt::SetTableByte(Opal::Session& session, const Opal::Uid& object, Token column, std::uint8_t value)
{
    return SetTable(session, object, column, { value });
}

std::set<FirmwareEraseType> OpalExt::GetSupportedEraseTypes() const
{
    std::uint8_t mechanisms = 0;
    if (const auto* drm = GetFeatureData(Opal::Feature::DataRemovalMechanism)) {
        mechanisms = (*drm)[DrmSupportedOffset];
    }
    const auto has = [mechanisms](Opal::DataRemovalMechanism m) {
        return (mechanisms & (1u << static_cast<unsigned>(m))) != 0;
    };
    std::set<FirmwareEraseType> types;
    switch (SscType) {
    case TcgSscType::OpalV1:
    case TcgSscType::OpalV2:
    case TcgSscType::OpalV202:
    case TcgSscType::Opalite:
    case TcgSscType::Enterprise:
    case TcgSscType::Ruby:
        types.insert(FirmwareEraseType::TcgCrypto);
        break;
    case TcgSscType::PyriteV2:
        if (has(Opal::DataRemovalMechanism::CryptographicErase) && MediaEncryption) {
            types.insert(FirmwareEraseType::TcgCrypto);
        }
        break;
    default:
        break;
    }
    if (SscType == TcgSscType::OpalV202 || SscType == TcgSscType::PyriteV2) {
        if (has(Opal::DataRemovalMechanism::BlockErase)) {
            types.insert(FirmwareEraseType::TcgBlock);
        }
        if (has(Opal::DataRemovalMechanism::OverwriteDataErase)) {
            types.insert(FirmwareEraseType::TcgOverwrite);
        }
    }
    if (SscType == TcgSscType::PyriteV2) {
        if (has(Opal::DataRemovalMechanism::Unmap)) {
            types.insert(FirmwareEraseType::TcgUnmap);
        }
        if (has(Opal::DataRemovalMechanism::ResetWritePointers)) {
            types.insert(FirmwareEraseType::TcgResetWritePointers);
        }
    }
    return types;
}

ErrorCode OpalExt::GetEraseTimeEstimate(FirmwareEraseType type, std::uint64_t& seconds) const
{
    const auto index = static_cast<std::int32_t>(type) - static_cast<std::int32_t>(FirmwareEraseType::TcgCrypto);
    if (index < 0 || index >= static_cast<std::int32_t>(std::size(EraseTimeFields))) {
        return ErrorCode::InvalidParameter;
    }
    const auto* drm = GetFeatureData(Opal::Feature::DataRemovalMechanism);
    if (drm == nullptr) {
        return ErrorCode::NotSupported;
    }
    const EraseTimeField& field = EraseTimeFields[index];
    const std::uint64_t value = Bytes::Be16(*drm, field.offset);
    const bool minutes = ((*drm)[DrmTimeFormatOffset] & field.formatBit) != 0;
    seconds = minutes ? 2 * 60 * value : 2 * value;
    return ErrorCode::Success;
}

ErrorCode OpalExt::ToErrorCode(StatusCode status)
{
    switch (status) {
    case StatusCode::Success:
        return ErrorCode::Success;
    case StatusCode::NotAuthorized:
        return ErrorCode::AccessDenied;
    case StatusCode::NoSessionsAvailable:
    case StatusCode::UniquenessConflict:
    case StatusCode::Fail:
    case StatusCode::LifeCycleNotManufacturedInactive:
    case StatusCode::NoMethodStatus:
        return ErrorCode::Unknown;
    case StatusCode::InsufficientSpace:
    case StatusCode::InsufficientRows:
        return ErrorCode::OutOfMemory;
    case StatusCode::InvalidMethod:
        return ErrorCode::NotSupported;
    case StatusCode::InvalidParameter:
        return ErrorCode::InvalidParameter;
    case StatusCode::TransactionFailure:
    case StatusCode::InvalidResponse:
        return ErrorCode::CommandAborted;
    case StatusCode::ResponseOverflow:
        return ErrorCode::BufferTooSmall;
    case StatusCode::AuthorityLockedOut:
    case StatusCode::AuthenticationFailed:
        return ErrorCode::AuthorizationFailed;
    case StatusCode::InvalidRange:
        return ErrorCode::InvalidRange;
    default:
        return ErrorCode::DeviceError;
    }
}

Opal::DataRemovalMechanism OpalExt::ToDataRemovalMechanism(FirmwareEraseType type)
{
    switch (type) {
    case FirmwareEraseType::TcgOverwrite:
        return Opal::DataRemovalMechanism::OverwriteDataErase;
    case FirmwareEraseType::TcgBlock:
        return Opal::DataRemovalMechanism::BlockErase;
    case FirmwareEraseType::TcgUnmap:
        return Opal::DataRemovalMechanism::Unmap;
    case FirmwareEraseType::TcgResetWritePointers:
        return Opal::DataRemovalMechanism::ResetWritePointers;
    default:
        return Opal::DataRemovalMechanism::CryptographicErase;
    }
}
