#include "Device/Commands/Opal/Session.h"

#include "Device/Bytes.h"
#include "Device/Commands/Opal/OpalLogging.h"

#include <cstring>

namespace Opal {

namespace {

using Common::DataStructs::ErrorCode;

constexpr std::size_t OutstandingDataOffset = 8;
constexpr std::size_t MinTransferOffset = 12;

// Parameter numbers of StartSession and Authenticate (Core 5.2.3.1, 5.3.4.1.14).
constexpr Token HostChallenge = Tiny(0);
constexpr Token HostSigningAuthority = Tiny(3);
constexpr Token True = Tiny(1);

} // namespace

Session::Session(std::shared_ptr<ISecurityCarrier> device, std::uint16_t comId, bool enterprise)
    : m_device(std::move(device))
    , m_comId(comId)
    , m_enterprise(enterprise)
{
}

Session::~Session()
{
    if (!m_endedByDevice && m_device) {
        auto command = std::make_unique<Command>();
        command->AddControl(Token::EndOfSession);
        command->Complete(false);
        Response response;
        SendCommand(*command, response, SecurityProtocol);
    }
    m_device.reset();
}

std::vector<std::uint8_t> Session::EncodeUid(const Uid& uid)
{
    std::vector<std::uint8_t> atom(1 + uid.Bytes.size());
    atom[0] = 0xA8;
    std::copy(uid.Bytes.begin(), uid.Bytes.end(), atom.begin() + 1);
    return atom;
}

StatusCode Session::Start(const Uid& sp, const std::string& password, const std::vector<std::uint8_t>& authority)
{
    bool offerTimeout = m_enterprise;
    for (;;) {
        auto command = std::make_unique<Command>();
        command->BeginCall(Uids::SessionManager, Uids::StartSessionMethod);
        command->AddControl(Token::StartList);
        command->AddUint(HostSessionId);
        command->AddUid(sp);
        command->AddControl(True);
        if (!password.empty() && !m_enterprise) {
            command->AddControl(Token::StartName);
            command->AddControl(HostChallenge);
            command->AddToken(password);
            command->AddControl(Token::EndName);
            command->AddControl(Token::StartName);
            command->AddControl(HostSigningAuthority);
            command->AddBytes(authority);
            command->AddControl(Token::EndName);
        }
        if (offerTimeout) {
            command->AddControl(Token::StartName);
            command->AddToken("SessionTimeout");
            command->AddUint(EnterpriseSessionTimeoutMs);
            command->AddControl(Token::EndName);
        }
        command->AddControl(Token::EndList);
        command->Complete(true);

        Response response;
        const StatusCode status = SendCommand(*command, response, SecurityProtocol);
        if (status == StatusCode::Success) {
            // SyncSession: F8, SMUID, method, F0, host session, TPer session, ...
            m_hostSessionNumber = response.GetUint32(4);
            m_tperSessionNumber = response.GetUint32(5);
            if (!password.empty() && m_enterprise) {
                return Authenticate(authority, password);
            }
            return StatusCode::Success;
        }
        qCWarning(lcOpal) << "Failed to start the session." << ToInt(status);
        if (!offerTimeout) {
            return status;
        }
        qCInfo(lcOpal) << "Retrying command without a timeout";
        offerTimeout = false;
    }
}

StatusCode Session::StartAuthenticated(const Uid& sp, const std::string& password, const Uid& authority)
{
    return Start(sp, password, EncodeUid(authority));
}

StatusCode Session::StartUnauthenticated(const Uid& sp)
{
    return Start(sp, std::string(), {});
}

StatusCode Session::Authenticate(const std::vector<std::uint8_t>& authority, const std::string& password)
{
    auto command = std::make_unique<Command>();
    command->BeginCall(Uids::ThisSp, m_enterprise ? Uids::AuthenticateMethodEnterprise : Uids::AuthenticateMethod);
    command->AddControl(Token::StartList);
    command->AddBytes(authority);
    if (!password.empty() && password.front() != '\0') {
        command->AddControl(Token::StartName);
        if (m_enterprise) {
            command->AddToken("Challenge");
        } else {
            command->AddControl(HostChallenge);
        }
        command->AddToken(password);
        command->AddControl(Token::EndName);
    }
    command->AddControl(Token::EndList);
    command->Complete(true);

    Response response;
    const StatusCode status = SendCommand(*command, response, SecurityProtocol);
    if (status != StatusCode::Success) {
        qCWarning(lcOpal) << "Failed to authenticate session." << ToInt(status);
        return status;
    }
    if (response.GetUint8(1) == 0) {
        qCWarning(lcOpal) << "Failed to authenticate session. Not authorized.";
        return StatusCode::NotAuthorized;
    }
    return StatusCode::Success;
}

StatusCode Session::SendCommand(Command& command, Response& response, std::uint8_t protocol)
{
    response.Clear();
    if (!m_device || command.Overflowed()) {
        qCWarning(lcOpal) << "Failed sending security command."
                          << "the command could not be built";
        return StatusCode::TransportFailed;
    }
    command.SetHostSessionNumber(m_hostSessionNumber);
    command.SetTperSessionNumber(m_tperSessionNumber);
    command.SetComId(m_comId);

    const ErrorCode sent
        = m_device->SecuritySend(protocol, m_comId, command.GetCommandBuffer(), command.GetTransferLength());
    if (sent != ErrorCode::Success) {
        qCWarning(lcOpal) << "Failed sending security command." << Common::DataStructs::ToInt(sent);
        return StatusCode::TransportFailed;
    }

    // A drive that is still working answers with outstanding data and no minimum
    // transfer; it gets a bounded number of further polls.
    std::uint8_t* answer = command.GetResponseBuffer();
    ErrorCode received = ErrorCode::Success;
    bool pending = true;
    for (int poll = 0; poll < MaxPolls && pending; ++poll) {
        m_device->Pause(PollInterval);
        std::memset(answer, 0, Command::ResponseBufferSize);
        received = m_device->SecurityReceive(protocol, m_comId, answer, Command::ResponseBufferSize);
        const std::span<const std::uint8_t> reply(answer, Command::ResponseBufferSize);
        pending = received == ErrorCode::Success && Bytes::Be32(reply, OutstandingDataOffset) != 0
            && Bytes::Be32(reply, MinTransferOffset) == 0;
    }
    if (received != ErrorCode::Success) {
        qCWarning(lcOpal) << "Failed receiving security command." << Common::DataStructs::ToInt(received);
        return StatusCode::TransportFailed;
    }
    if (pending) {
        qCWarning(lcOpal) << "Failed receiving security command."
                          << "no answer after" << MaxPolls << "polls";
        return StatusCode::TransportFailed;
    }

    response.Parse(answer, Command::ResponseBufferSize);
    if (response.ComPacketLength() == 0 || response.PacketLength() == 0 || response.SubPacketLength() == 0) {
        qCWarning(lcOpal) << "Received an invalid security response";
        return StatusCode::InvalidResponse;
    }
    const std::size_t count = response.GetTokenCount();
    if (count == 0) {
        return StatusCode::NoMethodStatus;
    }
    if (response.GetToken(0) == std::vector<std::uint8_t> { static_cast<std::uint8_t>(Token::EndOfSession) }) {
        return StatusCode::Success;
    }
    if (count >= 5 && response.GetTokenType(count - 1) == Token::EndList
        && response.GetTokenType(count - 5) == Token::StartList) {
        return static_cast<StatusCode>(response.GetUint8(count - 4));
    }
    return StatusCode::NoMethodStatus;
}

} // namespace Opal
