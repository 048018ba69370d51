#include "Integrations/CorvaneManagementConsole.h"

#include "common/Utils/Logging/FileAppender.h"
#include "common/Utils/Logging/Logging.h"
#include "support/LogCapture.h"
#include "support/StandInPortal.h"
#include "support/TestCertificates.h"
#include "support/TestMachine.h"
#include "support/ConsoleClientTest.h"
#include "support/TrustedPortalTest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using Common::DataStructs::ConsoleResult;

namespace {

// python3 reads what the client sent, as the portal's own parsers would.
QString Python(const QString& script, const QByteArray& input, const QStringList& arguments = {})
{
    // The entries of arguments reach the script as sys.argv[1] onwards, since python3 -c passes on
    // all that follows the script.
    QProcess python;
    python.start(QStringLiteral("python3"), QStringList { QStringLiteral("-c"), script } + arguments);
    python.write(input);
    // Ends the script's standard input; without this, sys.stdin.read() would block until the
    // 30-second wait ran out.
    python.closeWriteChannel();
    python.waitForFinished(30000);
    // Standard error is appended so that a Python traceback spoils the caller's comparison and
    // shows up in its message. Trimming removes the newline that print adds.
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed()
        + QString::fromUtf8(python.readAllStandardError()).trimmed();
}

class CorvaneManagementConsoleTest : public ConsoleClientTest {};

TEST(CorvaneManagementConsoleUrlTest, SchemeIsHttpsUnlessPlainHttpIsWrittenExactly)
{
    const struct {
        const char* text;
        const char* url;
    } rows[] = {
        { "portal.example", "https://portal.example" },        { "127.0.0.1:8443", "https://127.0.0.1:8443" },
        { "http://portal.example", "http://portal.example" },  { "https://portal.example/", "https://portal.example/" },
        { "HTTP://portal.example", "https://portal.example" }, { "", "" },
    };
    for (const auto& row : rows) {
        CorvaneManagementConsole client;
        client.SetUrl(QString::fromLatin1(row.text));
        EXPECT_EQ(client.GetUrl().toStdString(), row.url) << row.text;
        // The statistics address follows the same rule, so each row goes through both setters.
        client.SetUsageStatisticsUrl(QString::fromLatin1(row.text));
        EXPECT_EQ(client.GetUsageStatisticsUrl().toString().toStdString(), row.url) << row.text;
    }
}

TEST(CorvaneManagementConsoleUrlTest, RequestCarriesCredentialsAndBypassesTheCacheOnlyWithBoth)
{
    const QUrl url(QStringLiteral("https://portal.example/api/time"));
    const QNetworkRequest full = CorvaneManagementConsole::CreateRequest(url, QStringLiteral("application/json"),
                                                                         QStringLiteral("user"), QStringLiteral("pw"));
    EXPECT_EQ(full.rawHeader("Authorization"), QByteArray("Basic ") + QByteArray("user:pw").toBase64());
    EXPECT_EQ(full.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(), int(QNetworkRequest::AlwaysNetwork));
    EXPECT_EQ(full.header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/json"));
    // One half of the pair counts as no credentials: neither the header nor the cache attribute is
    // set. The content type is passed empty here as well, and then its header has to be missing,
    // not blank.
    for (const auto& [user, password] : { std::pair { "user", "" }, std::pair { "", "pw" } }) {
        const QNetworkRequest bare = CorvaneManagementConsole::CreateRequest(url, {}, QString::fromLatin1(user),
                                                                             QString::fromLatin1(password));
        EXPECT_FALSE(bare.hasRawHeader("Authorization"));
        EXPECT_FALSE(bare.attribute(QNetworkRequest::CacheLoadControlAttribute).isValid());
        EXPECT_FALSE(bare.header(QNetworkRequest::ContentTypeHeader).isValid());
    }
}

TEST(CorvaneManagementConsoleUrlTest, ResultTexts)
{
    EXPECT_EQ(CorvaneManagementConsole::ResultToString(Common::DataStructs::ConsoleSuccess), "Success");
    // A value without a text of its own gives an empty string, so a caller can't rely on getting
    // words for every number.
    EXPECT_EQ(CorvaneManagementConsole::ResultToString(ConsoleResult(2)), "");
    EXPECT_EQ(CorvaneManagementConsole::ResultToString(Common::DataStructs::ConsoleSslError), "SSL Error");
    EXPECT_EQ(CorvaneManagementConsole::ResultToString(Common::DataStructs::ConsoleServerResponseError),
              "Server Response Error");
}

TEST_F(CorvaneManagementConsoleTest, EveryHttpStatusClassifiesAsItsResult)
{
    // Several statuses share a result, such as 404 and 502 with 20, or 408 and 504 with 21.
    // Statuses without a mapping of their own give 30 and are logged as unhandled; 501 also gives
    // 30 but is a known case, so the result alone doesn't tell the two apart.
    const struct {
        int status;
        int result;
        bool unhandled;
    } rows[] = {
        { 200, 0, false },  { 400, 25, false }, { 401, 28, false }, { 402, 30, true },  { 403, 29, false },
        { 404, 20, false }, { 405, 25, false }, { 406, 25, false }, { 407, 30, true },  { 408, 21, false },
        { 410, 30, true },  { 411, 25, false }, { 416, 25, false }, { 417, 30, true },  { 500, 33, false },
        { 501, 30, false }, { 502, 20, false }, { 503, 30, true },  { 504, 21, false }, { 409, 30, true },
    };
    CorvaneManagementConsole client = Client();
    for (const auto& row : rows) {
        LogCapture log;
        // The path belongs to the false passed to StartSession below; with true the client would
        // ask /communication/monitor/ and miss this reply.
        portal->Queue(QStringLiteral("/communication/"), Answer(row.status, "error details here"));
        QString answer;
        EXPECT_EQ(int(client.StartSession(QStringLiteral("hello"), answer, false)), row.result) << row.status;
        EXPECT_EQ(log.Contains(QStringLiteral("Unhandled HTTP response code")), row.unhandled) << row.status;
        // Only a failure is classified, and its log line has to name the call, the result and the
        // text the portal sent, which is often the sole hint at the cause.
        if (row.status != 200) {
            EXPECT_TRUE(
                log.Contains(QStringLiteral("DetermineBestErrorCode for StartSession to be %1").arg(row.result)))
                << row.status;
            EXPECT_TRUE(log.Contains(QStringLiteral("error details here"))) << row.status;
        }
    }
    // Over https no upgrade is possible: each status was asked once.
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/communication/")).size(), qsizetype(std::size(rows)));
}

TEST_F(CorvaneManagementConsoleTest, NetworkAndCertificateFailures)
{
    // A port nothing listens on: bind one, then let it go.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // Turning the check off forgives a wrong host, an expired or a self-signed certificate, but
    // not a handshake that breaks: without encryption there is no connection to go on with, so
    // that row stays at 32.
    const struct {
        const char* name;
        StandInPortal::Tls tls;
        bool validate;
        int result;
    } rows[] = {
        { "good certificate", StandInPortal::Tls::Good, true, 0 },
        { "broken handshake", StandInPortal::Tls::BrokenHandshake, true, 32 },
        { "broken handshake, check off", StandInPortal::Tls::BrokenHandshake, false, 32 },
        { "other host", StandInPortal::Tls::OtherHost, true, 32 },
        { "expired", StandInPortal::Tls::Expired, true, 32 },
        { "self-signed", StandInPortal::Tls::SelfSigned, true, 32 },
        { "other host, check off", StandInPortal::Tls::OtherHost, false, 0 },
        { "expired, check off", StandInPortal::Tls::Expired, false, 0 },
        { "self-signed, check off", StandInPortal::Tls::SelfSigned, false, 0 },
    };
    for (const auto& row : rows) {
        LogCapture log;
        portal->SetTls(row.tls);
        CorvaneManagementConsole client = Client();
        client.SetValidateRemoteCertificate(row.validate);
        QString answer;
        EXPECT_EQ(int(client.StartSession(QStringLiteral("hello"), answer, false)), row.result) << row.name;
        // A connection that was let through without the check must leave a trace in the log.
        if (!row.validate && row.result == 0) {
            EXPECT_TRUE(log.Contains(QStringLiteral("Certificate validation is off"))) << row.name;
        }
    }
    // The last row leaves a self-signed certificate behind; the dropped call below has to fail by
    // the drop, not by TLS.
    portal->SetTls(StandInPortal::Tls::Good);

    CorvaneManagementConsole refused = Client(QStringLiteral("https://127.0.0.1:%1").arg(closedPort));
    QString answer;
    // Nothing listens there, which gives 20, the same result as a 404 or 502.
    EXPECT_EQ(int(refused.StartSession(QStringLiteral("hello"), answer, false)), 20);

    // Dropped without an answer (the network layer tries again, so every time).
    StandInPortal::Reply dropped;
    dropped.drop = true;
    portal->SetFixed(QStringLiteral("/communication/"), dropped);
    CorvaneManagementConsole client = Client();
    // A connection that was made and then lost gives 30, and not 20 as for a port that refuses.
    EXPECT_EQ(int(client.StartSession(QStringLiteral("hello"), answer, false)), 30);
    portal->ClearScripts();
}

TEST_F(CorvaneManagementConsoleTest, StalledCallIsAbortedByTheTransferTimeoutAsATimeOut)
{
    StandInPortal::Reply slow = Answer(200, "late");
    // Ten times the 300 ms time-out set below, so the client has given up long before the reply is
    // due.
    slow.delayMs = 3000;
    portal->Queue(QStringLiteral("/communication/"), slow);
    portal->Queue(QStringLiteral("/api/v1/autopilot/validations/key"), slow);
    CorvaneManagementConsole client = Client();
    client.SetTransferTimeouts(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
    QString answer;
    // 21 is also the result of 408 and 504: a time-out looks the same to the caller whichever side
    // noticed it.
    EXPECT_EQ(int(client.StartSession(QStringLiteral("hello"), answer, false)), 21);
    EXPECT_TRUE(answer.isEmpty());
    std::string raw;
    // This call returns no result code; its failure shows as status 0, with no enrollment state.
    EXPECT_EQ(client.GetMdmEnrollmentStatus("key", raw).status, 0);
}

TEST_F(CorvaneManagementConsoleTest, PlainHttpIsUpgradedOnceAndOnlyTheSecureRepeatCarriesCredentials)
{
    LogCapture log;
    CorvaneManagementConsole client = Client(portal->HttpUrl());
    QString answer;
    portal->SetSessionStartAnswer("<root/>");
    // The client asks over http without credentials first, then repeats the call over https with
    // them. The caller sees only the final result and the answer of the repeat.
    EXPECT_EQ(int(client.StartSession(QStringLiteral("hello"), answer, false)), 0);
    EXPECT_EQ(answer, QStringLiteral("<root/>"));
    // The upgrade changes the stored address, so later calls of this instance start with https.
    EXPECT_EQ(client.GetUrl(), portal->HttpsUrl());
    const QList<StandInPortal::Request> requests = portal->Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_FALSE(requests[0].tls);
    EXPECT_FALSE(requests[0].headers.contains("authorization"));
    EXPECT_TRUE(requests[1].tls);
    EXPECT_EQ(requests[1].Header("Authorization"),
              "Basic " + (QByteArray(User) + ':' + QByteArray(Password)).toBase64());
    // One warning for the whole call, although it took two requests.
    EXPECT_EQ(log.Count(QStringLiteral("is not https")), 1);

    // The instance stays on https: a refusal there is final.
    portal->ClearRequests();
    portal->Queue(QStringLiteral("/communication/"), Answer(401));
    EXPECT_EQ(int(client.StartSession(QStringLiteral("hello"), answer, false)), 28);
    EXPECT_EQ(portal->Requests().size(), 1);

    // A fresh plain client refused twice: one repeat, then 28.
    portal->ClearRequests();
    // The plain request uses up the first 401 and the https repeat the second. With only one
    // queued, the repeat would get the ordinary answer and succeed.
    portal->Queue(QStringLiteral("/communication/"), Answer(401));
    portal->Queue(QStringLiteral("/communication/"), Answer(401));
    CorvaneManagementConsole twice = Client(portal->HttpUrl());
    EXPECT_EQ(int(twice.StartSession(QStringLiteral("hello"), answer, false)), 28);
    // A third request would mean that the repeat had been allowed to start another upgrade.
    EXPECT_EQ(portal->Requests().size(), 2);
}

TEST_F(CorvaneManagementConsoleTest, FetchWorkflowChoosesByOwnerThenSharedThenLast)
{
    const struct {
        const char* name;
        const char* owners[3];
        bool shared[3];
        int chosen;
    } rows[] = {
        { "owned second beats shared third", { "someone", User, "other" }, { false, false, true }, 2 },
        { "no owner: last shared", { "a", "b", "c" }, { true, false, true }, 3 },
        { "no owner, none shared: last", { "a", "b", "c" }, { false, false, false }, 3 },
        { "first owned of two", { User, User, "c" }, { false, false, true }, 1 },
    };
    for (const auto& row : rows) {
        // A new portal for each row, because workflows added for one row would still be candidates
        // in the next.
        StandInPortal fresh(certificates->Path({}));
        ASSERT_TRUE(fresh.Start());
        // A decoy that is both owned and shared: it would win if the client didn't compare the
        // names.
        fresh.AddWorkflow(9, QStringLiteral("Other"), R"({"name":"Other"})", QString::fromLatin1(User), true);
        // Ids run from 1 to 3 in the order of the table, so chosen is the position of the expected
        // entry counted from one.
        for (int i = 0; i < 3; ++i)
            fresh.AddWorkflow(i + 1, QStringLiteral("Wipe all"),
                              QStringLiteral(R"({"objects":[],"name":"Wipe all","version":"%1"})").arg(i + 1).toUtf8(),
                              QString::fromLatin1(row.owners[i]), row.shared[i]);
        CorvaneManagementConsole client = Client(fresh.HttpsUrl());
        std::string workflow;
        // An id that none of the workflows has, so a call that forgot to set it would be noticed.
        int id = -5;
        ASSERT_TRUE(client.FetchWorkflow(QStringLiteral("Wipe all"), workflow, id)) << row.name;
        EXPECT_EQ(id, row.chosen) << row.name;
        // The portal was given objects before name, yet name comes first here: the client returns
        // the workflow written anew as compact JSON with sorted keys, not the portal's bytes.
        EXPECT_EQ(workflow,
                  QStringLiteral(R"({"name":"Wipe all","objects":[],"version":"%1"})").arg(row.chosen).toStdString())
            << row.name;
        const StandInPortal::Request request = fresh.Requests().value(0);
        EXPECT_EQ(request.path, QStringLiteral("/api/workflow"));
        // The blank in the name has to travel as %20, and the profile goes along with the name.
        EXPECT_EQ(request.query, QStringLiteral("profile=VHQ&name=Wipe%20all"));
        EXPECT_EQ(request.Header("Content-Type"), "application/json");
    }
}

TEST_F(CorvaneManagementConsoleTest, FetchWorkflowVariants)
{
    portal->AddWorkflow(41, QStringLiteral("Default"), R"({"name":"Default","startItem":"Booted"})");
    portal->SetDefaultWorkflow(41);
    CorvaneManagementConsole client = Client();
    std::string workflow;
    int id = 0;
    // An empty name asks for the portal's default workflow on a path of its own, with no name in
    // the query.
    ASSERT_TRUE(client.FetchWorkflow({}, workflow, id));
    EXPECT_EQ(id, 41);
    EXPECT_EQ(workflow, R"({"name":"Default","startItem":"Booted"})");
    EXPECT_EQ(portal->Requests().back().path, QStringLiteral("/api/workflow/default"));
    EXPECT_EQ(portal->Requests().back().query, QStringLiteral("profile=VHQ"));

    // A "workflow" object wins over the array, and its id is the top level's.
    portal->Queue(QStringLiteral("/api/workflow"),
                  Answer(200,
                         R"({"id":7,"workflow":{"name":"Given"},"workflows":[{"name":"Given","id":8,)"
                         R"("workflow":{"name":"Listed"}}]})"));
    // The reply offers two candidates under the same name. Id 7 with the text Given is the
    // top-level object; 8 with Listed would mean that the array had been used.
    ASSERT_TRUE(client.FetchWorkflow(QStringLiteral("Given"), workflow, id));
    EXPECT_EQ(id, 7);
    EXPECT_EQ(workflow, R"({"name":"Given"})");

    // No entry of that name: false with the warning, no classification, out values kept.
    LogCapture log;
    EXPECT_FALSE(client.FetchWorkflow(QStringLiteral("Missing & odd"), workflow, id));
    EXPECT_TRUE(log.Contains(QStringLiteral("No workflows named Missing & odd could be fetched")));
    EXPECT_FALSE(log.Contains(QStringLiteral("DetermineBestErrorCode")));
    // Still 7 from the call before: a failed fetch must not overwrite what the caller holds.
    EXPECT_EQ(id, 7);
    // Left as it is, the ampersand would end the name and begin another query parameter.
    EXPECT_EQ(portal->Requests().back().query, QStringLiteral("profile=VHQ&name=Missing%20%26%20odd"));

    // A 200 that is no usable answer, and a refusal, are failures.
    for (const QByteArray& body : { QByteArray("not json"), QByteArray("[1,2]"), QByteArray(R"({"workflow":3})") }) {
        // Text that isn't JSON, JSON that isn't an object, and a workflow entry that isn't one:
        // status 200 alone doesn't make any of them a success.
        portal->Queue(QStringLiteral("/api/workflow"), Answer(200, body));
        EXPECT_FALSE(client.FetchWorkflow(QStringLiteral("Given"), workflow, id)) << body.constData();
    }
    EXPECT_EQ(id, 7);

    ASSERT_TRUE(client.FetchWorkflowById(41, workflow));
    EXPECT_EQ(workflow, R"({"name":"Default","startItem":"Booted"})");
    EXPECT_EQ(portal->Requests().back().path, QStringLiteral("/api/workflow/41"));
    // No workflow has the id 42, and the call must say so instead of falling back to the default.
    EXPECT_FALSE(client.FetchWorkflowById(42, workflow));
}

TEST_F(CorvaneManagementConsoleTest, EnrollmentStatusTable)
{
    // The status word counts in either case, and a 404 is still read: error.code NOT_ENROLLED
    // gives 2, as a 200 with not_enrolled does. NOT_AVAILABLE gives 4 with a message but 0
    // without. A 500 gives 5 like VALIDATING in spite of the ENROLLED in its body, while 503 and
    // 403 give 0. The raw column tells whether the body is also handed to the caller as it came.
    const struct {
        int status;
        const char* body;
        int result;
        bool raw;
    } rows[] = {
        { 200, R"({"status":"ENROLLED","serial_number":"SN1","autopilot_hash":"H","status_request_time":"T"})", 1,
          false },
        { 200, R"({"status":"not_enrolled"})", 2, false },
        { 404, R"({"status":"not_found"})", 3, false },
        { 404, R"({"error":{"code":"NOT_ENROLLED"}})", 2, false },
        { 200, R"({"status":"NOT_AVAILABLE","message":"no licence"})", 4, true },
        { 200, R"({"status":"NOT_AVAILABLE"})", 0, true },
        { 200, R"({"status":"VALIDATING","retry_after_seconds":30})", 5, true },
        { 200, R"({"status":"SOMETHING"})", 0, false },
        { 200, R"(["VALIDATING"])", 0, false },
        { 500, R"({"status":"ENROLLED","serial_number":"SN1"})", 5, false },
        { 503, R"({"status":"ENROLLED"})", 0, false },
        { 403, R"({"status":"ENROLLED"})", 0, false },
    };
    CorvaneManagementConsole client = Client();
    for (const auto& row : rows) {
        portal->ScriptEnrollment(QStringLiteral("uuid-1"), { Answer(row.status, row.body) });
        // Declared inside the loop, so that text from an earlier row can't pass for this row's.
        std::string raw;
        const DeviceEnrollmentData data = client.GetMdmEnrollmentStatus("uuid-1", raw);
        EXPECT_EQ(data.status, row.result) << row.body;
        EXPECT_EQ(raw, row.raw ? std::string(row.body) : std::string()) << row.body;
        // Only result 1 fills the device fields. The 500 row carries a serial number too, and it
        // must not get through.
        const bool filled = row.result == 1;
        EXPECT_EQ(data.serialNumber, filled ? QStringLiteral("SN1") : QString()) << row.body;
        EXPECT_EQ(data.autopilotHash, filled ? QStringLiteral("H") : QString()) << row.body;
        EXPECT_EQ(data.statusRequestTime, filled ? QStringLiteral("T") : QString()) << row.body;
    }
    EXPECT_EQ(portal->Requests().back().path, QStringLiteral("/api/v1/autopilot/validations/uuid-1"));
    // 3 stands for the portal's not_found but has the name NOT_PROCESSED, and 5 has no name at
    // all, so the names can't be used to reproduce the portal's words.
    EXPECT_EQ(MdmEnrollmentStatusName(3), QStringLiteral("NOT_PROCESSED"));
    EXPECT_EQ(MdmEnrollmentStatusName(5), QString());

    DeviceEnrollmentData data;
    // The quotation mark breaks the posted JSON unless it is escaped.
    data.autopilotHash = QStringLiteral("hash\"1");
    data.serialNumber = QStringLiteral("SN-2");
    EXPECT_TRUE(client.PostMdmEnrollmentStatus("uuid-1", data));
    ASSERT_EQ(portal->EnrollmentPosts().size(), 1);
    EXPECT_EQ(portal->EnrollmentPosts()[0],
              R"({"autopilot_hash":"hash\"1","device_key":"uuid-1","serial_number":"SN-2"})");
    portal->Queue(QStringLiteral("/api/v1/autopilot/validations"), Answer(500));
    EXPECT_FALSE(client.PostMdmEnrollmentStatus("uuid-1", data));
}

TEST_F(CorvaneManagementConsoleTest, SessionCallsSendOneFormFieldAndReadTheAnswers)
{
    // Picked to upset form encoding: a bare & would split the field, a bare + would be read as a
    // blank, and the ü needs UTF-8 before it is percent-encoded.
    const QString message = QStringLiteral("<root a=\"1&2\">x = y + z ü ~-._</root>");
    portal->SetSessionStartAnswer("<root>session</root>");
    CorvaneManagementConsole client = Client();
    QString answer;
    // True selects the monitor path, false the plain one; the repeat further down differs only in
    // this.
    ASSERT_EQ(int(client.StartSession(message, answer, true)), 0);
    EXPECT_EQ(answer, QStringLiteral("<root>session</root>"));
    const StandInPortal::Request start = portal->Requests().back();
    EXPECT_EQ(start.path, QStringLiteral("/communication/monitor/"));
    EXPECT_EQ(start.Header("Content-Type"), "application/x-www-form-urlencoded");
    // Both %20 and + are usual for a blank in a form, so this pins the client to %20.
    EXPECT_TRUE(start.body.contains("%20") && !start.body.contains(' ') && !start.body.contains('+'));
    // Python decodes the form independently of Qt, and keep_blank_values makes an empty stray
    // field visible as well.
    const QString parsed = Python(QStringLiteral("import sys, urllib.parse, json\n"
                                                 "q = urllib.parse.parse_qs(sys.stdin.read(), keep_blank_values=True)\n"
                                                 "print(json.dumps(q))"),
                                  start.body);
    const QJsonObject fields = QJsonDocument::fromJson(parsed.toUtf8()).object();
    // A single key shows that no character of the message was taken for a field separator.
    EXPECT_EQ(fields.keys(), QStringList { QStringLiteral("input") }) << parsed.toStdString();
    EXPECT_EQ(fields.value(QStringLiteral("input")).toArray(), QJsonArray { message });

    ASSERT_EQ(int(client.StartSession(message, answer, false)), 0);
    EXPECT_EQ(portal->Requests().back().path, QStringLiteral("/communication/"));

    portal->QueueSessionRequest("<root>request</root>");
    QString request = QStringLiteral("old");
    ASSERT_TRUE(client.GetSessionRequest(QStringLiteral("s-1"), request));
    EXPECT_EQ(request, QStringLiteral("<root>request</root>"));
    // The queued request was handed out by the first call. Having nothing to fetch is still a
    // success, and it must clear request; otherwise the caller would carry out the old one again.
    ASSERT_TRUE(client.GetSessionRequest(QStringLiteral("s-1"), request));
    EXPECT_TRUE(request.isEmpty());
    EXPECT_EQ(portal->Requests().back().method, "GET");
    EXPECT_EQ(portal->Requests().back().path, QStringLiteral("/communication/sessions/s-1"));

    // The answer to a message carries the portal's next request, so the client needn't ask for it
    // separately.
    portal->QueueSessionRequest("<root>next</root>");
    ASSERT_TRUE(client.SendSessionMessage(QStringLiteral("status"), QStringLiteral("s-1"), answer));
    EXPECT_EQ(answer, QStringLiteral("<root>next</root>"));
    EXPECT_EQ(portal->SessionMessages().back(), QStringLiteral("status"));

    client.EndSession(QStringLiteral("s-1"));
    EXPECT_EQ(portal->EndedSessions(), QStringList { QStringLiteral("s-1") });

    // Unlike an empty answer, an error status is a failure, for fetching and for sending alike.
    portal->Queue(QStringLiteral("/communication/sessions/s-1"), Answer(404));
    EXPECT_FALSE(client.GetSessionRequest(QStringLiteral("s-1"), request));
    portal->Queue(QStringLiteral("/communication/sessions/s-1"), Answer(500));
    EXPECT_FALSE(client.SendSessionMessage(QStringLiteral("status"), QStringLiteral("s-1"), answer));
}

TEST_F(CorvaneManagementConsoleTest, UploadIsOneMultipartFormFieldsFirst)
{
    // The boundary is named only in the Content-Type header, so that header comes in as an
    // argument and is put in front of the body to make a complete MIME message. The script then
    // prints name, file name and content of each part; a plain field has no file name and appears
    // as null.
    const QString reader = QStringLiteral(
        "import sys, json, email, email.policy\n"
        "data = sys.stdin.buffer.read()\n"
        "m = email.message_from_bytes(b'Content-Type: ' + sys.argv[1].encode() + b'\\r\\n\\r\\n' + data,"
        " policy=email.policy.HTTP)\n"
        "print(json.dumps([[p.get_param('name', header='content-disposition'), p.get_filename(),"
        " p.get_payload(decode=True).decode()] for p in m.iter_parts()]))");
    CorvaneManagementConsole client = Client();
    std::string error;
    // The line break and the leading dashes look like the start of a part, and the content has to
    // survive them unchanged.
    const std::string xml = "<?xml version=\"1.0\"?>\r\n<report>--boundary-like\r\n</report>";
    // Both lists are given in reverse: the parts are expected sorted by name, alpha before
    // sessionId and another before xmlReport, with the fields ahead of the files.
    ASSERT_TRUE(client.UploadReport(
        { { "xmlReport", { "temp_report_2026-12-19-10:00:00:0.xml", xml } }, { "another", { "b.txt", "B" } } },
        { { "sessionId", "s-9" }, { "alpha", "a" } }, error));
    StandInPortal::Request upload = portal->Requests().back();
    EXPECT_EQ(upload.path, QStringLiteral("/rest-service/report/upload"));
    EXPECT_TRUE(upload.Header("Content-Type").startsWith("multipart/form-data; boundary="));
    QString parsed = Python(reader, upload.body, { QString::fromLatin1(upload.Header("Content-Type")) });
    // Both sides are parsed from JSON text, so blanks and line breaks in the two writings don't
    // matter.
    EXPECT_EQ(
        QJsonDocument::fromJson(parsed.toUtf8()).array(),
        QJsonDocument::fromJson(QJsonDocument(QJsonArray {
                                                  QJsonArray { "alpha", QJsonValue::Null, "a" },
                                                  QJsonArray { "sessionId", QJsonValue::Null, "s-9" },
                                                  QJsonArray { "another", "b.txt", "B" },
                                                  QJsonArray { "xmlReport", "temp_report_2026-12-19-10:00:00:0.xml",
                                                               QString::fromStdString(xml) },
                                              })
                                    .toJson())
            .array())
        << parsed.toStdString();
    ASSERT_EQ(portal->Uploads().size(), 1);
    // xmlReport sorts last among the parts, so it is the one at the back.
    EXPECT_EQ(portal->Uploads()[0].back().body.toStdString(), xml);

    // Without fields only the file goes.
    ASSERT_TRUE(client.UploadReport({ { "xmlReport", { "r.xml", "<report/>" } } }, {}, error));
    upload = portal->Requests().back();
    parsed = Python(reader, upload.body, { QString::fromLatin1(upload.Header("Content-Type")) });
    // Compared as text this time, with the blanks that json.dumps puts after its commas.
    EXPECT_EQ(parsed, QStringLiteral(R"([["xmlReport", "r.xml", "<report/>"]])"));

    portal->Queue(QStringLiteral("/rest-service/report/upload"), Answer(500));
    EXPECT_FALSE(client.UploadReport({ { "xmlReport", { "r.xml", "<report/>" } } }, {}, error));
    // The end of the message is the text ResultToString gives for a server response error, here
    // caused by the 500.
    EXPECT_EQ(error, "Unable to save. CMC returned with error Server Response Error");
}

TEST_F(CorvaneManagementConsoleTest, TimeAndTheStandInCheckedByCurl)
{
    portal->SetTime(QStringLiteral("2026-12-19T08:30:05Z"));
    CorvaneManagementConsole client = Client();
    EXPECT_EQ(client.GetTime(), QDateTime(QDate(2026, 12, 19), QTime(8, 30, 5), Qt::UTC));
    portal->Queue(QStringLiteral("/api/time"), Answer(200, R"({"time":"yesterday"})"));
    // A time that can't be read and a refused call look alike to the caller: an invalid QDateTime,
    // not the local time.
    EXPECT_FALSE(client.GetTime().isValid());
    portal->Queue(QStringLiteral("/api/time"), Answer(503));
    EXPECT_FALSE(client.GetTime().isValid());
    CorvaneManagementConsole stranger = Client();
    // The portal does check credentials, so the calls that succeed elsewhere must have sent the
    // right ones.
    stranger.SetCredentials(QStringLiteral("someone"), QStringLiteral("wrong"));
    EXPECT_FALSE(stranger.GetTime().isValid());

    auto curl = [this](const QString& url) {
        QProcess process;
        process.start(QStringLiteral("curl"),
                      { QStringLiteral("-sS"), QStringLiteral("--cacert"), certificates->Authority(),
                        QStringLiteral("-u"), QStringLiteral("%1:%2").arg(QLatin1String(User), QLatin1String(Password)),
                        url + QStringLiteral("/api/time") });
        process.waitForFinished(30000);
        return std::pair { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()) };
    };
    const auto [code, body] = curl(portal->HttpsUrl());
    EXPECT_EQ(code, 0);
    EXPECT_EQ(body, QStringLiteral(R"({"time":"2026-12-19T08:30:05Z"})"));
    EXPECT_TRUE(portal->Requests().back().tls);
    portal->SetTls(StandInPortal::Tls::OtherHost);
    // curl has to refuse the wrong host as well, which shows that the certificate really is a bad
    // one.
    EXPECT_NE(curl(portal->HttpsUrl()).first, 0);
    portal->SetTls(StandInPortal::Tls::Good);
    // The portal also serves plain http, which the upgrade test relies on for its first request.
    EXPECT_EQ(curl(portal->HttpUrl()).first, 0);
    EXPECT_FALSE(portal->Requests().back().tls);
}

TEST_F(CorvaneManagementConsoleTest, NoSecretReachesTheLogOrTheLogFile)
{
    QTemporaryDir folder;
    const QString logPath = folder.filePath(QStringLiteral("eraser.log"));
    Common::Utils::Logging::InstallMessageHandler();
    auto file = std::make_unique<Common::Utils::FileAppender>();
    ASSERT_TRUE(file->Open(logPath));
    // The logger gets a bare pointer while file keeps ownership, so the appender has to be removed
    // again before file goes out of scope.
    Common::Utils::Logging::AddAppender(file.get());
    // Debug messages are switched on because details of requests are most likely to show up there.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    LogCapture log;

    const QByteArray token = "Bearer tok-7f3a9c-secret";
    // The token sits inside a payload's header text, in the middle of the workflow, so hiding only
    // the client's own Authorization header wouldn't be enough.
    portal->AddWorkflow(5, QStringLiteral("Calls"),
                        QByteArray(R"({"name":"Calls","objects":[{"itemType":"Server Message","toServerPayload":)"
                                   R"({"extraheaders":"Authorization: )")
                            + token + R"(\nX-Trace: 1"}}]})");
    portal->SetDefaultWorkflow(5);
    // Starting with plain http brings the upgrade and its messages into the log too.
    CorvaneManagementConsole client = Client(portal->HttpUrl());
    std::string workflow;
    int id = 0;
    EXPECT_TRUE(client.FetchWorkflow({}, workflow, id));
    // Hiding applies to the log only: the caller must get the workflow with its token intact.
    EXPECT_NE(workflow.find(token.toStdString()), std::string::npos);
    EXPECT_TRUE(client.FetchWorkflow(QStringLiteral("Calls"), workflow, id));
    EXPECT_TRUE(client.FetchWorkflowById(5, workflow));
    std::string raw;
    // From here on the results don't matter; the calls are made for what they write to the log.
    client.GetMdmEnrollmentStatus("uuid", raw);
    client.PostMdmEnrollmentStatus("uuid", {});
    QString answer;
    client.StartSession(QStringLiteral("start"), answer, false);
    client.SendSessionMessage(QStringLiteral("m"), QStringLiteral("s"), answer);
    client.GetSessionRequest(QStringLiteral("s"), answer);
    client.EndSession(QStringLiteral("s"));
    std::string error;
    client.UploadReport({ { "xmlReport", { "r.xml", "<report/>" } } }, {}, error);
    client.GetTime();
    // Failures log their classification too, with the request as the portal saw it.
    portal->SetFixed(QStringLiteral("/api/time"), Answer(401, "denied"));
    // Here the credentials are part of the address, so neither the complaint about the address nor
    // the failed call may quote it.
    CorvaneManagementConsole refused = Client(QStringLiteral("http://%1:%2@127.0.0.1:%3")
                                                  .arg(QLatin1String(User), QLatin1String(Password))
                                                  .arg(portal->Port()));
    refused.GetTime();
    // Has to come before the file is read, or messages still buffered would be missing from it and
    // couldn't be searched.
    Common::Utils::Logging::FlushAppenders();
    QLoggingCategory::setFilterRules({});

    // These lines prove that the log was filled and the header was hidden, not left out. With an
    // empty log the search for secrets below would pass without testing anything.
    EXPECT_TRUE(log.Contains(QStringLiteral("Given workflow Calls id 5")));
    EXPECT_TRUE(log.Contains(QStringLiteral("Authorization: <REDACTED>")));
    EXPECT_TRUE(log.Contains(QStringLiteral("DetermineBestErrorCode for GetTime")));
    QFile written(logPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString fileText = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(fileText.contains(QStringLiteral("Given workflow")));
    const QString joined = log.Messages().join(QLatin1Char('\n'));
    // Base64 is an encoding anyone can undo, so the encoded pair counts as a secret just like the
    // password.
    const QString basic = QString::fromLatin1((QByteArray(User) + ':' + QByteArray(Password)).toBase64());
    // The last entry is a piece of the token and catches one that was only partly hidden.
    for (const QString& secret :
         { QString::fromLatin1(Password), basic, QString::fromLatin1(token), QStringLiteral("tok-7f3a9c") }) {
        EXPECT_FALSE(joined.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(fileText.contains(secret)) << secret.toStdString();
    }
    Common::Utils::Logging::RemoveAppender(file.get());
}

} // namespace
