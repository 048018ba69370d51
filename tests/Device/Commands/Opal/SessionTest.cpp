#include "Device/Commands/Opal/Session.h"

#include "ScriptedCarrier.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace OpalTest;
using Opal::StatusCode;

constexpr std::uint16_t ComId = 0x1004;

struct Fixture {
    explicit Fixture(std::vector<Bytes> answers, bool enterprise = false)
        : carrier(std::make_shared<ScriptedCarrier>(std::move(answers)))
        , session(std::make_unique<Opal::Session>(carrier, ComId, enterprise))
    {
    }

    StatusCode SendEmptyCall()
    {
        auto command = std::make_unique<Opal::Command>();
        command->BeginCall(Opal::Uids::ThisSp, Opal::Uids::RevertSpMethod);
        command->AddControl(Opal::Token::StartList);
        command->AddControl(Opal::Token::EndList);
        command->Complete(true);
        return session->SendCommand(*command, response, Opal::Session::SecurityProtocol);
    }

    std::shared_ptr<ScriptedCarrier> carrier;
    std::unique_ptr<Opal::Session> session;
    Opal::Response response;
};

TEST(SessionTest, DetectsTheMethodStatus)
{
    Bytes zeroSubPacket = StatusOnly(0);
    Put32(zeroSubPacket, 52, 0);
    Bytes zeroPacket = StatusOnly(0);
    Put32(zeroPacket, 40, 0);
    Bytes zeroComPacket = StatusOnly(0);
    Put32(zeroComPacket, 16, 0);
    const struct {
        const char* name;
        Bytes answer;
        StatusCode status;
    } cases[] = {
        { "success", StatusOnly(0), StatusCode::Success },
        { "not authorized", StatusOnly(0x01), StatusCode::NotAuthorized },
        { "fail", StatusOnly(0x3F), StatusCode::Fail },
        { "no status list", ComPacket({ 0xF0, 0x01, 0xF1 }), StatusCode::NoMethodStatus },
        { "fewer than five tokens ending in F1", ComPacket({ 0xF0, 0x00, 0xF1 }), StatusCode::NoMethodStatus },
        { "no tokens", ComPacket({ 0xFF }), StatusCode::NoMethodStatus },
        { "zero SubPacket length", zeroSubPacket, StatusCode::InvalidResponse },
        { "zero Packet length", zeroPacket, StatusCode::InvalidResponse },
        { "zero ComPacket length", zeroComPacket, StatusCode::InvalidResponse },
        { "end of session first", ComPacket(Cat({ { 0xFA }, StatusList(0x3F) })), StatusCode::Success },
        { "empty atom in the status list", ComPacket({ 0xF0, 0xF1, 0xF9, 0xF0, 0x12, 0xFF, 0x00, 0x00, 0xF1 }),
          StatusCode::AuthorityLockedOut },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Fixture f({ test.answer });
        f.session->SetEndedByDevice();
        EXPECT_EQ(f.SendEmptyCall(), test.status);
    }
}

TEST(SessionTest, SendsOnProtocolOneWithTheComIdAndSessionNumbers)
{
    Fixture f({ SyncSession(0xABCD0001), StatusOnly(0) });
    ASSERT_EQ(f.session->StartUnauthenticated(Opal::Uids::AdminSp), StatusCode::Success);
    EXPECT_EQ(f.session->GetHostSessionNumber(), 105u);
    EXPECT_EQ(f.session->GetTperSessionNumber(), 0xABCD0001u);
    ASSERT_EQ(f.SendEmptyCall(), StatusCode::Success);

    ASSERT_EQ(f.carrier->sent.size(), 2u);
    const Sent& start = f.carrier->sent[0];
    const Sent& call = f.carrier->sent[1];
    EXPECT_EQ(start.protocol, 1);
    EXPECT_EQ(start.protocolSpecific, ComId);
    EXPECT_EQ(start.bytes.size(), 512u);
    EXPECT_EQ(start.bytes[4], 0x10);
    EXPECT_EQ(start.bytes[5], 0x04);
    EXPECT_EQ(Get32(start.bytes, 20), 0u);
    EXPECT_EQ(Get32(start.bytes, 24), 0u);
    EXPECT_EQ(Get32(call.bytes, 20), 0xABCD0001u);
    EXPECT_EQ(Get32(call.bytes, 24), 105u);
    for (const auto& receive : f.carrier->receives) {
        EXPECT_EQ(receive.protocol, 1);
        EXPECT_EQ(receive.protocolSpecific, ComId);
        EXPECT_EQ(receive.length, 2048u);
    }
}

TEST(SessionTest, TransportFailuresGive117)
{
    {
        Fixture f({ StatusOnly(0) });
        f.session->SetEndedByDevice();
        f.carrier->sendResults.push_back(ErrorCode::DeviceError);
        EXPECT_EQ(f.SendEmptyCall(), StatusCode::TransportFailed);
        EXPECT_TRUE(f.carrier->receives.empty());
    }
    {
        Fixture f({});
        f.session->SetEndedByDevice();
        f.carrier->script.push_back({ ErrorCode::Timeout, {} });
        EXPECT_EQ(f.SendEmptyCall(), StatusCode::TransportFailed);
    }
}

Bytes Outstanding(std::uint32_t outstanding, std::uint32_t minTransfer)
{
    Bytes answer(56, 0);
    Put32(answer, 8, outstanding);
    Put32(answer, 12, minTransfer);
    return answer;
}

TEST(SessionTest, PollsWhileTheDriveHasOutstandingData)
{
    Fixture f({ Outstanding(1, 0), Outstanding(1, 0), StatusOnly(0) });
    f.session->SetEndedByDevice();
    EXPECT_EQ(f.SendEmptyCall(), StatusCode::Success);
    EXPECT_EQ(f.carrier->receives.size(), 3u);
    EXPECT_EQ(f.carrier->pauses, 3);
    EXPECT_EQ(f.carrier->paused, 3 * Opal::Session::PollInterval);
}

TEST(SessionTest, OutstandingDataWithAMinimumTransferEndsThePoll)
{
    Bytes answer = StatusOnly(0);
    Put32(answer, 8, 100);
    Put32(answer, 12, 512);
    Fixture f({ answer });
    f.session->SetEndedByDevice();
    EXPECT_EQ(f.SendEmptyCall(), StatusCode::Success);
    EXPECT_EQ(f.carrier->receives.size(), 1u);
}

TEST(SessionTest, PollingIsBounded)
{
    Fixture f({ Outstanding(1, 0) });
    f.carrier->repeatLast = true;
    f.session->SetEndedByDevice();
    EXPECT_EQ(f.SendEmptyCall(), StatusCode::TransportFailed);
    EXPECT_EQ(f.carrier->receives.size(), static_cast<std::size_t>(Opal::Session::MaxPolls));
}

TEST(SessionTest, StartOnOpalSendsPasswordAndAuthority)
{
    Fixture f({ SyncSession() });
    ASSERT_EQ(f.session->StartAuthenticated(Opal::Uids::AdminSp, "secret", Opal::Uids::SidAuthority),
              StatusCode::Success);
    const Bytes expected = Cat({ { 0xF8 },
                                 UidAtom(Opal::Uids::SessionManager),
                                 UidAtom(Opal::Uids::StartSessionMethod),
                                 { 0xF0, 0x81, 0x69 },
                                 UidAtom(Opal::Uids::AdminSp),
                                 { 0x01 },
                                 { 0xF2, 0x00 },
                                 BytesAtom("secret"),
                                 { 0xF3 },
                                 { 0xF2, 0x03 },
                                 UidAtom(Opal::Uids::SidAuthority),
                                 { 0xF3 },
                                 { 0xF1 },
                                 StatusList(0) });
    EXPECT_EQ(f.carrier->sent.at(0).Payload(), expected);
    EXPECT_EQ(f.carrier->sent.size(), 1u);
}

TEST(SessionTest, StartOnEnterpriseOffersTimeoutAndAuthenticates)
{
    Fixture f({ SyncSession(), AuthenticateAnswer(true) }, true);
    ASSERT_EQ(
        f.session->StartAuthenticated(Opal::Uids::EnterpriseLockingSp, "secret", Opal::Uids::EraseMasterAuthority),
        StatusCode::Success);
    ASSERT_EQ(f.carrier->sent.size(), 2u);
    const Bytes start = Cat({ { 0xF8 },
                              UidAtom(Opal::Uids::SessionManager),
                              UidAtom(Opal::Uids::StartSessionMethod),
                              { 0xF0, 0x81, 0x69 },
                              UidAtom(Opal::Uids::EnterpriseLockingSp),
                              { 0x01 },
                              { 0xF2 },
                              BytesAtom("SessionTimeout"),
                              { 0x82, 0xEA, 0x60 },
                              { 0xF3 },
                              { 0xF1 },
                              StatusList(0) });
    EXPECT_EQ(f.carrier->sent[0].Payload(), start);
    const Bytes authenticate = Cat({ { 0xF8 },
                                     UidAtom(Opal::Uids::ThisSp),
                                     UidAtom(Opal::Uids::AuthenticateMethodEnterprise),
                                     { 0xF0 },
                                     UidAtom(Opal::Uids::EraseMasterAuthority),
                                     { 0xF2 },
                                     BytesAtom("Challenge"),
                                     BytesAtom("secret"),
                                     { 0xF3 },
                                     { 0xF1 },
                                     StatusList(0) });
    EXPECT_EQ(f.carrier->sent[1].Payload(), authenticate);
    EXPECT_EQ(Get32(f.carrier->sent[1].bytes, 20), 0x10001u);
}

TEST(SessionTest, UnauthenticatedStartSendsNoNamedParameters)
{
    {
        Fixture f({ SyncSession() });
        ASSERT_EQ(f.session->StartUnauthenticated(Opal::Uids::AdminSp), StatusCode::Success);
        EXPECT_FALSE(f.carrier->sent[0].Contains({ 0xF2 }));
    }
    {
        Fixture f({ SyncSession() }, true);
        ASSERT_EQ(f.session->StartUnauthenticated(Opal::Uids::AdminSp), StatusCode::Success);
        EXPECT_TRUE(f.carrier->sent[0].Contains(BytesAtom("SessionTimeout")));
        EXPECT_EQ(f.carrier->Calls().size(), 1u);
    }
}

TEST(SessionTest, EnterpriseRetriesOnceWithoutTimeout)
{
    const struct {
        bool enterprise;
        std::vector<Bytes> answers;
        StatusCode status;
        std::size_t starts;
    } cases[] = {
        { true, { StatusOnly(0x0C), SyncSession() }, StatusCode::Success, 2 },
        { true, { StatusOnly(0x0C), StatusOnly(0x07) }, StatusCode::NoSessionsAvailable, 2 },
        { false, { StatusOnly(0x0C), SyncSession() }, StatusCode::InvalidParameter, 1 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.enterprise);
        Fixture f(test.answers, test.enterprise);
        EXPECT_EQ(f.session->StartUnauthenticated(Opal::Uids::AdminSp), test.status);
        const auto calls = f.carrier->Calls();
        ASSERT_EQ(calls.size(), test.starts);
        if (test.starts == 2) {
            EXPECT_TRUE(calls[0].Contains(BytesAtom("SessionTimeout")));
            EXPECT_FALSE(calls[1].Contains(BytesAtom("SessionTimeout")));
        }
        if (test.status != StatusCode::Success) {
            EXPECT_EQ(f.session->GetTperSessionNumber(), 0u);
            EXPECT_EQ(f.session->GetHostSessionNumber(), 0u);
        }
    }
}

TEST(SessionTest, AuthenticateReadsTheBooleanResult)
{
    const struct {
        Bytes answer;
        StatusCode status;
    } cases[] = {
        { AuthenticateAnswer(true), StatusCode::Success },
        { AuthenticateAnswer(false), StatusCode::NotAuthorized },
        { StatusOnly(0x12), StatusCode::AuthorityLockedOut },
    };
    for (const auto& test : cases) {
        Fixture f({ test.answer });
        f.session->SetEndedByDevice();
        EXPECT_EQ(f.session->Authenticate(Opal::Session::EncodeUid(Opal::Uids::PsidAuthority), "PSID123"), test.status);
        const Bytes expected = Cat({ { 0xF8 },
                                     UidAtom(Opal::Uids::ThisSp),
                                     UidAtom(Opal::Uids::AuthenticateMethod),
                                     { 0xF0 },
                                     UidAtom(Opal::Uids::PsidAuthority),
                                     { 0xF2, 0x00 },
                                     BytesAtom("PSID123"),
                                     { 0xF3 },
                                     { 0xF1 },
                                     StatusList(0) });
        EXPECT_EQ(f.carrier->sent.at(0).Payload(), expected);
    }
}

TEST(SessionTest, AuthenticateWithoutPasswordSendsOnlyTheAuthority)
{
    for (const std::string& password : { std::string(), std::string("\0abc", 4) }) {
        Fixture f({ AuthenticateAnswer(true) });
        f.session->SetEndedByDevice();
        EXPECT_EQ(f.session->Authenticate(Opal::Session::EncodeUid(Opal::Uids::SidAuthority), password),
                  StatusCode::Success);
        EXPECT_FALSE(f.carrier->sent.at(0).Contains({ 0xF2 }));
    }
}

TEST(SessionTest, DestructionEndsTheSession)
{
    auto carrier = std::make_shared<ScriptedCarrier>(std::vector<Bytes> { SyncSession(0x77) });
    {
        Opal::Session session(carrier, ComId, false);
        ASSERT_EQ(session.StartUnauthenticated(Opal::Uids::AdminSp), StatusCode::Success);
    }
    ASSERT_EQ(carrier->sent.size(), 2u);
    const Sent& end = carrier->sent[1];
    EXPECT_EQ(end.Payload(), Bytes { 0xFA });
    EXPECT_EQ(Get32(end.bytes, 52), 1u);
    EXPECT_EQ(Get32(end.bytes, 40), 16u);
    EXPECT_EQ(Get32(end.bytes, 20), 0x77u);
    EXPECT_EQ(carrier.use_count(), 1);
}

TEST(SessionTest, SessionEndedByTheDriveSendsNothing)
{
    auto carrier = std::make_shared<ScriptedCarrier>();
    {
        Opal::Session session(carrier, ComId, false);
        session.SetEndedByDevice();
    }
    EXPECT_TRUE(carrier->sent.empty());
}

TEST(SessionTest, FailedStartStillEndsTheSession)
{
    auto carrier = std::make_shared<ScriptedCarrier>(std::vector<Bytes> { StatusOnly(0x01) });
    {
        Opal::Session session(carrier, ComId, false);
        EXPECT_EQ(session.StartUnauthenticated(Opal::Uids::AdminSp), StatusCode::NotAuthorized);
    }
    EXPECT_EQ(carrier->EndsOfSession(), 1);
}

} // namespace
