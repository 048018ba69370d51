/*
 * Sets CorvaneManagementConsole against a portal that misbehaves: bad certificates, redirects
 * elsewhere, oversized, dripping or truncated replies. Many tests script a reply for a path on the
 * fixture's portal, make a client call, then check both the call's result and what a portal heard,
 * since a refusal is worth little if credentials or a report have already left the client. Tables
 * pair a path with a callable, so that one hostile reply can be tried on the time, upload and
 * session calls. Loops that script replies clear them between rows, or a reply could leak into the
 * next one.
 */
#include "Integrations/CorvaneManagementConsole.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/JsonReader.h"
#include "Integrations/SessionMessages.h"
#include "support/LogCapture.h"
#include "support/PeakMemory.h"
#include "support/StandInPortal.h"
#include "support/ConsoleClientTest.h"
#include "support/TrustedPortalTest.h"

#include <QSslError>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

using Common::DataStructs::ConsoleResult;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// These must equal the paths the client requests, because the portal picks a scripted reply by
// path. SessionPath ends in S-1, the id that the session rows pass to GetSessionRequest.
const QString TimePath = QStringLiteral("/api/time");
const QString UploadPath = QStringLiteral("/rest-service/report/upload");
const QString SessionPath = QStringLiteral("/communication/sessions/S-1");

// A portal as a hostile peer would run it: the test's trusted portal, and others beside
// it on 127.0.0.1 and 127.0.0.2 that it points at.
class CorvaneManagementConsoleHostilePortalTest : public ConsoleClientTest {
protected:
    // Another portal, trusted as well (the same authority), on address.
    std::unique_ptr<StandInPortal> Elsewhere(const QString& address)
    {
        // The shared authority matters: with an untrusted certificate a followed redirect would
        // fail in the handshake, and the redirect tests would pass for the wrong reason.
        auto other = std::make_unique<StandInPortal>(certificates->Path({}));
        // EXPECT, because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(other->Start(0, address)) << address.toStdString();
        return other;
    }

    // Static, so that the tables can hold it as a plain callable. The error text is dropped; the
    // rows judge only success or failure.
    static bool Upload(CorvaneManagementConsole& client)
    {
        std::string error;
        return client.UploadReport({ { "report", { "report.xml", "<report/>" } } }, { { "id", "1" } }, error);
    }
};

} // namespace

TEST(CorvaneManagementConsoleOptionTest, CertificateCheckIsOnUnlessTheOptionSaysFalse)
{
    const struct {
        const char* name;
        int value; // -1: not given
        bool validates;
    } rows[] = {
        { "not given", -1, true },
        { "given true", 1, true },
        { "given false", 0, false },
    };
    for (const auto& row : rows) {
        Options options;
        // A value of -1 skips SetBool, which leaves the option unset and so tests the default; 1
        // and 0 are stored as true and false.
        if (row.value >= 0)
            options.SetBool(Common::OptionNames::CorvaneValidateRemoteCertificate, row.value == 1);
        EXPECT_EQ(CorvaneManagementConsole::ValidatesRemoteCertificate(options), row.validates) << row.name;
    }
}

// An upload with the options' certificate check (none given) goes to no portal whose
// certificate fails, and the log says why in Qt's words.
TEST_F(CorvaneManagementConsoleHostilePortalTest, UploadIsRefusedByAPortalWithABadCertificate)
{
    const struct {
        const char* name;
        StandInPortal::Tls tls;
        QSslError::SslError error;
    } rows[] = {
        { "self-signed", StandInPortal::Tls::SelfSigned, QSslError::SelfSignedCertificate },
        { "wrong host", StandInPortal::Tls::OtherHost, QSslError::HostNameMismatch },
    };
    for (const auto& row : rows) {
        portal->SetTls(row.tls);
        LogCapture log;
        CorvaneManagementConsole client = Client();
        // An empty Options gives the default, which is to validate, so the refusals below depend
        // on that default.
        client.SetValidateRemoteCertificate(CorvaneManagementConsole::ValidatesRemoteCertificate(Options()));
        EXPECT_FALSE(Upload(client)) << row.name;
        // Nothing may be recorded, because a failed handshake comes before the request with its
        // credentials and body.
        EXPECT_TRUE(portal->Uploads().isEmpty()) << row.name;
        EXPECT_TRUE(portal->Requests().isEmpty()) << row.name;
        // The expected words are taken from Qt itself, so the check doesn't depend on the exact
        // wording.
        EXPECT_TRUE(log.Contains(QSslError(row.error).errorString())) << row.name << "\n"
                                                                      << log.Messages().join('\n').toStdString();
    }
}

// A redirect is followed only to the portal's own scheme, host and port; anywhere else
// the call fails naming the target, and the target hears nothing (no credentials, no
// re-posted report).
TEST_F(CorvaneManagementConsoleHostilePortalTest, RedirectsLeaveThePortalOnlyToFail)
{
    // second differs from the portal in its host, sameHost only in its port, so a client that
    // compared hosts alone would fail the last row.
    auto second = Elsewhere(QStringLiteral("127.0.0.2"));
    auto sameHost = Elsewhere(QStringLiteral("127.0.0.1"));
    // A 307 asks for the same method and body again, so following it would post the whole report
    // to the other host. The 302 rows cover a call that carries no report.
    const struct {
        const char* name;
        QString path;
        int status;
        StandInPortal* target;
        std::function<bool(CorvaneManagementConsole&)> call;
    } rows[] = {
        { "302 to another host", TimePath, 302, second.get(),
          [](CorvaneManagementConsole& c) {
              return c.TestConnection() == Common::DataStructs::ConsoleSuccess;
          } },
        { "307 on upload to another host", UploadPath, 307, second.get(), Upload },
        { "302 to another port", TimePath, 302, sameHost.get(),
          [](CorvaneManagementConsole& c) {
              return c.TestConnection() == Common::DataStructs::ConsoleSuccess;
          } },
    };
    for (const auto& row : rows) {
        StandInPortal::Reply redirect = Answer(row.status);
        // The target is the same path on a working portal, so a client that followed the redirect
        // would succeed there and break the expectation of failure.
        const QString target = row.target->HttpsUrl() + row.path;
        redirect.location = target.toUtf8();
        portal->Queue(row.path, redirect);
        LogCapture log;
        CorvaneManagementConsole client = Client();
        EXPECT_FALSE(row.call(client)) << row.name;
        EXPECT_TRUE(row.target->Requests().isEmpty()) << row.name;
        EXPECT_TRUE(row.target->Uploads().isEmpty()) << row.name;
        EXPECT_TRUE(log.Contains(target)) << row.name << "\n" << log.Messages().join('\n').toStdString();
        // TimePath occurs in two rows; a redirect left over from one would answer the other's
        // call.
        portal->ClearScripts();
    }
}

TEST_F(CorvaneManagementConsoleHostilePortalTest, RedirectWithinThePortalIsFollowed)
{
    StandInPortal::Reply redirect = Answer(302);
    redirect.location = (portal->HttpsUrl() + TimePath).toUtf8();
    // Queued for one request only: the repeat gets the portal's ordinary answer. Had the redirect
    // been fixed, the client would be sent round in a loop. Hence two requests in the end.
    portal->Queue(TimePath, redirect);
    CorvaneManagementConsole client = Client();
    EXPECT_EQ(client.TestConnection(), Common::DataStructs::ConsoleSuccess);
    ASSERT_EQ(portal->RequestsTo(TimePath).size(), 2);
}

// User information in the address would be sent (over plain http too, after a
// challenge) and logged; the address is refused instead.
TEST_F(CorvaneManagementConsoleHostilePortalTest, AddressWithUserInformationIsRefused)
{
    const QString secret = QStringLiteral("hunter2-in-url");
    for (const QString& base : { portal->HttpsUrl(), portal->HttpUrl() }) {
        QString url = base;
        // In an https address the separator starts at index 5, so the user information goes in at
        // 8, right before the host.
        url.insert(url.indexOf(QLatin1String("://")) + 3, QStringLiteral("someone:") + secret + QLatin1Char('@'));
        LogCapture log;
        CorvaneManagementConsole client;
        client.SetUrl(url);
        // The whole address is dropped, not just its user part, so the calls after it have nowhere
        // to go.
        EXPECT_TRUE(client.GetUrl().isEmpty()) << url.toStdString();
        EXPECT_NE(client.TestConnection(), Common::DataStructs::ConsoleSuccess);
        EXPECT_TRUE(portal->Requests().isEmpty()) << url.toStdString();
        // The log has to name the option where the user name belongs, without quoting the address.
        EXPECT_TRUE(log.Contains(QString::fromLatin1(Common::OptionNames::CorvaneUsername)));
        EXPECT_FALSE(log.Messages().join('\n').contains(secret));
    }
}

// Each kind of call keeps a body up to its limit and refuses one byte more, whether the
// portal announces the length or not.
TEST_F(CorvaneManagementConsoleHostilePortalTest, RepliesPastTheirCallsLimitAreRefused)
{
    // Two limits come from the constants of the readers concerned and follow them when they
    // change. The 4 MiB for the upload answer is written out here and has to be kept equal to the
    // client's limit by hand.
    const struct {
        const char* name;
        QString path;
        qint64 limit;
        std::function<bool(CorvaneManagementConsole&)> call;
    } rows[] = {
        { "JSON", TimePath, qint64(Common::Utils::JsonReader::MaxDocumentBytes),
          [](CorvaneManagementConsole& c) {
              return c.TestConnection() == Common::DataStructs::ConsoleSuccess;
          } },
        { "session XML", SessionPath, SessionMessages::kMaxDocumentBytes,
          [](CorvaneManagementConsole& c) {
              QString request;
              return c.GetSessionRequest(QStringLiteral("S-1"), request);
          } },
        { "upload answer", UploadPath, 4 * MiB, Upload },
    };
    for (const auto& row : rows) {
        CorvaneManagementConsole client = Client();
        // Blanks will do as a body, since all three calls accept them at the limit. That leaves
        // the one extra byte as the only cause of the failures that follow.
        portal->SetFixed(row.path, Answer(200, QByteArray(row.limit, ' ')));
        EXPECT_TRUE(row.call(client)) << row.name << " at the limit";
        portal->SetFixed(row.path, Answer(200, QByteArray(row.limit + 1, ' ')));
        EXPECT_FALSE(row.call(client)) << row.name << " past the limit";
        // With no length announced the client can't refuse from the headers and has to count the
        // bytes as they arrive.
        StandInPortal::Reply unannounced = Answer(200);
        unannounced.generatedBytes = row.limit + 1;
        portal->SetFixed(row.path, unannounced);
        EXPECT_FALSE(row.call(client)) << row.name << " past the limit, no length announced";
        portal->ClearScripts();
    }
}

TEST_F(CorvaneManagementConsoleHostilePortalTest, HugeBodyIsRefusedWithoutBeingHeld)
{
    StandInPortal::Reply huge = Answer(200);
    huge.generatedBytes = 768 * MiB;
    portal->SetFixed(TimePath, huge);
    CorvaneManagementConsole client = Client();
    // Created after the portal and the client, so that their own memory belongs to the starting
    // value. Holding the body would add some 768 MiB, far over the 160 allowed below.
    const PeakMemory peak;
    EXPECT_NE(client.TestConnection(), Common::DataStructs::ConsoleSuccess);
    // Printed so that a failure can be judged: if the peak couldn't be reset, the figure includes
    // whatever earlier tests in the process used.
    std::cout << "peak " << peak.PeakMiB() << " MiB from " << peak.StartMiB() << " MiB"
              << (peak.Reset() ? "" : " (peak of the whole process)") << std::endl;
    // Measured from the start, which depends on how the program was linked: far below the body.
    EXPECT_LT(peak.PeakMiB() - peak.StartMiB(), 160);
}

// One byte a second never trips the transfer time-out; the call's deadline ends it.
TEST_F(CorvaneManagementConsoleHostilePortalTest, DrippingPortalMeetsTheCallsDeadline)
{
    // The body has 31 bytes, so at one a second it would take about half a minute, ten times the
    // deadline set below.
    StandInPortal::Reply drip = Answer(200, R"({"time":"2026-12-19T12:00:00Z"})");
    drip.dripMs = 1000;
    portal->SetFixed(TimePath, drip);
    CorvaneManagementConsole client = Client();
    // 1500 ms is longer than the gap of 1000 ms between bytes, so each byte arrives in time. A
    // value under 1000 would end the call before the deadline and leave the deadline untested.
    client.SetTransferTimeouts(std::chrono::milliseconds(1500), std::chrono::milliseconds(1500));
    client.SetCallDeadline(std::chrono::milliseconds(3000));
    LogCapture log;
    EXPECT_EQ(client.TestConnection(), Common::DataStructs::ConsoleConnectionTimedOut);
    EXPECT_TRUE(log.Contains(QStringLiteral("not complete after 3000 ms")));
}

// A body shorter than its announced length is no answer, whatever the status says.
TEST_F(CorvaneManagementConsoleHostilePortalTest, BodyCutOffBeforeItsLengthIsAnError)
{
    const struct {
        const char* name;
        QString path;
        std::function<bool(CorvaneManagementConsole&)> call;
    } rows[] = {
        { "connection test", TimePath,
          [](CorvaneManagementConsole& c) {
              return c.TestConnection() == Common::DataStructs::ConsoleSuccess;
          } },
        { "upload", UploadPath, Upload },
        { "session request", SessionPath,
          [](CorvaneManagementConsole& c) {
              QString request;
              return c.GetSessionRequest(QStringLiteral("S-1"), request);
          } },
    };
    for (const auto& row : rows) {
        // 200 bytes are announced and 100 sent. A complete blank body would be accepted, so only
        // the missing half can make the call fail.
        StandInPortal::Reply cut = Answer(200, QByteArray(200, ' '));
        cut.cutOffAfter = 100;
        portal->SetFixed(row.path, cut);
        CorvaneManagementConsole client = Client();
        EXPECT_FALSE(row.call(client)) << row.name;
        portal->ClearScripts();
    }
}

TEST_F(CorvaneManagementConsoleHostilePortalTest, SessionIdOutsideThePortalsFormIsNeverRequested)
{
    CorvaneManagementConsole client = Client();
    QString answer;
    // Put after /communication/sessions/, this id would climb two levels and end at
    // /rest-service/report/upload, a different call altogether.
    EXPECT_FALSE(client.GetSessionRequest(QStringLiteral("../../rest-service/report/upload"), answer));
    // This id starts with a valid one, so checking only its beginning would let it through.
    EXPECT_FALSE(client.SendSessionMessage(QStringLiteral("<x/>"), QStringLiteral("S-1/../../x"), answer));
    // EndSession returns nothing; that it sent no request shows only in the portal's list below.
    client.EndSession(QStringLiteral("S 1"));
    EXPECT_TRUE(portal->Requests().isEmpty());
}
