#pragma once

#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Commands/Opal/Feature.h"
#include "Device/Commands/Opal/Response.h"
#include "Device/Commands/Opal/SecurityCarrier.h"
#include "Device/Commands/Opal/Session.h"
#include "Device/Commands/Opal/StatusCode.h"
#include "Device/Commands/Opal/Token.h"
#include "Device/Commands/Opal/Uid.h"
#include "Device/Commands/TcgSscType.h"
#include "Device/Standards/FirmwareEraseType.h"

#include "datastructs/ErrorCode.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The TCG feature set of one drive: level 0 discovery runs on creation, and the
// operations that erasure needs run each in a session of their own. Credentials
// (MSID, SID, PSID) are passed through and never logged.
class OpalExt {
public:
    using ErrorCode = Common::DataStructs::ErrorCode;

    static constexpr std::uint32_t InitialDiscoveryLength = 2048;
    static constexpr std::uint32_t MaxDiscoveryLength = 1048576;
    // A drive whose announced length keeps growing is read at most this often; the
    // walk then stays inside what the last read returned.
    static constexpr int MaxDiscoveryReads = 4;
    static constexpr int MaxBandEraseAttempts = 10;

    explicit OpalExt(std::shared_ptr<Opal::ISecurityCarrier> device);

    OpalExt(const OpalExt&) = delete;
    OpalExt& operator=(const OpalExt&) = delete;

    ErrorCode Discovery();
    // Keeps `keep` bytes of the descriptor at `descriptor` (zero-filled past what the
    // descriptor and the received data hold), replacing an earlier copy of the code.
    void CopyFeatureData(std::uint16_t code, std::uint32_t descriptor, std::uint32_t keep);
    // The kept copy of a feature descriptor, or nullptr.
    const std::vector<std::uint8_t>* GetFeatureData(Opal::Feature code) const;

    std::shared_ptr<Opal::Session> CreateSession() const;

    Opal::StatusCode GetManufacturerSID(std::string& msid);
    Opal::StatusCode ActivateLockingProvider(const std::string& sid);
    Opal::StatusCode ActiveDataRemovalMechanism(Opal::DataRemovalMechanism mechanism, const std::string& sid);
    // MSID is written only when every step succeeded.
    ErrorCode InitialSetup(std::string& msid, Opal::DataRemovalMechanism mechanism);
    ErrorCode RevertTPer(const std::string& credential, bool usePsid);
    ErrorCode ValidatePsid(const std::string& psid);
    Opal::StatusCode GetMaxRanges(std::uint16_t& count);
    Opal::StatusCode EnterpriseEraseLockingRange(const std::string& credential, std::uint16_t band);
    ErrorCode EnterpriseEraseAllLockingRanges(const std::string& credential);

    Opal::StatusCode GetTable(Opal::Session& session, const Opal::Uid& object, std::uint16_t firstColumn,
                              std::uint16_t lastColumn, Opal::Response& response);
    Opal::StatusCode GetTable(Opal::Session& session, const Opal::Uid& object, const std::string& firstColumn,
                              const std::string& lastColumn, Opal::Response& response);
    // The value bytes are already encoded tokens.
    Opal::StatusCode SetTable(Opal::Session& session, const Opal::Uid& object, Opal::Token column,
                              const std::vector<std::uint8_t>& value);
    Opal::StatusCode SetTableByte(Opal::Session& session, const Opal::Uid& object, Opal::Token column,
                                  std::uint8_t value);

    std::set<FirmwareEraseType> GetSupportedEraseTypes() const;
    // 4 for a type that is no TCG method, 6 without a Data Removal Mechanism feature.
    ErrorCode GetEraseTimeEstimate(FirmwareEraseType type, std::uint64_t& seconds) const;

    static ErrorCode ToErrorCode(Opal::StatusCode status);
    static Opal::DataRemovalMechanism ToDataRemovalMechanism(FirmwareEraseType type);

    TcgSscType SscType = TcgSscType::None;
    bool TcgSupported = false;
    bool Locked = false;
    bool LockingSupported = false;
    bool LockingEnabled = false;
    bool ShadowMbrSupported = false;
    bool MbrEnabled = false;
    bool MbrDone = false;
    bool MediaEncryption = false;
    bool SidValueState = false;
    bool BlockSidSupported = false;
    bool SidBlockedState = false;
    bool DataStoreSupported = false;
    std::uint16_t BaseComId = 0;

private:
    bool IsEnterprise() const { return SscType == TcgSscType::Enterprise; }
    QString Tag() const;
    void HandleFeature(std::uint16_t code, std::uint32_t descriptor);
    Opal::StatusCode SendSimpleCall(Opal::Session& session, const Opal::Uid& object, const Opal::Uid& method,
                                    Opal::Response& response);

    std::shared_ptr<Opal::ISecurityCarrier> m_device;
    AlignedBuffer m_discovery;
    // Bytes of m_discovery that the walk may read: the announced total, within the buffer.
    std::uint32_t m_discoveryLimit = 0;
    std::map<std::uint16_t, std::vector<std::uint8_t>> m_features;
};
