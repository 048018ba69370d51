#pragma once

#include "Device/Commands/Opal/Command.h"
#include "Device/Commands/Opal/Response.h"
#include "Device/Commands/Opal/SecurityCarrier.h"
#include "Device/Commands/Opal/StatusCode.h"
#include "Device/Commands/Opal/Uid.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Opal {

// One session with a security provider of the drive (TCG Storage Architecture Core
// 5.2). Destroying it ends the session unless the drive has ended it itself.
class Session {
public:
    // Security protocol 1 carries every ComPacket of this system (Core 3.3.10).
    static constexpr std::uint8_t SecurityProtocol = 1;
    // The drive gets this long before each poll for its answer...
    static constexpr std::chrono::milliseconds PollInterval { 25 };
    // ...and at most this many polls (30 s) while it reports outstanding data.
    static constexpr int MaxPolls = 1200;
    static constexpr std::uint32_t HostSessionId = 105;
    static constexpr std::uint64_t EnterpriseSessionTimeoutMs = 60000;

    Session(std::shared_ptr<ISecurityCarrier> device, std::uint16_t comId, bool enterprise);
    ~Session();

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The authority is given as its encoded atom (A8 and 8 bytes).
    StatusCode Start(const Uid& sp, const std::string& password, const std::vector<std::uint8_t>& authority);
    StatusCode StartAuthenticated(const Uid& sp, const std::string& password, const Uid& authority);
    // A session as the Anybody authority.
    StatusCode StartUnauthenticated(const Uid& sp);
    StatusCode Authenticate(const std::vector<std::uint8_t>& authority, const std::string& password);
    // Sends a completed command and reads its answer into response. 117 when sending,
    // receiving or waiting for the answer failed, 115 for an answer with a zero length
    // field, 114 for one without a method status list (an answer without tokens
    // included), else the method status.
    StatusCode SendCommand(Command& command, Response& response, std::uint8_t protocol);
    void SetEndedByDevice() { m_endedByDevice = true; }

    bool IsEnterprise() const { return m_enterprise; }
    std::uint16_t GetComId() const { return m_comId; }
    std::uint32_t GetHostSessionNumber() const { return m_hostSessionNumber; }
    std::uint32_t GetTperSessionNumber() const { return m_tperSessionNumber; }
    const std::shared_ptr<ISecurityCarrier>& GetDevice() const { return m_device; }

    static std::vector<std::uint8_t> EncodeUid(const Uid& uid);

private:
    std::shared_ptr<ISecurityCarrier> m_device;
    std::uint16_t m_comId = 0;
    std::uint32_t m_tperSessionNumber = 0;
    std::uint32_t m_hostSessionNumber = 0;
    bool m_endedByDevice = false;
    bool m_enterprise = false;
};

} // namespace Opal
