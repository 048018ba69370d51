#include "eraser/CommunicationSessionWorker.h"

#include "common/Options/OptionNames.h"
#include "support/LogCapture.h"
#include "support/StandInPortal.h"
#include "support/TestCertificates.h"
#include "support/TestMachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace Name = Common::OptionNames;
using Common::DataStructs::UserField;

namespace {

using EntityIds = QMap<std::uint64_t, bool>;
using EntityOptions = QMap<std::uint64_t, Options>;

// The password contains a colon on purpose of the format: Basic credentials are split at the first
// colon, so a password may hold one while the user name may not.
constexpr const char* WorkerUser = "operator";
constexpr const char* WorkerPassword = "Pa55:w0rd-Secret";

// A reply with just a status and a body, for the tests that make the portal fail on a given path.
StandInPortal::Reply Status(int status, const QByteArray& body = {})
{
    StandInPortal::Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// A document in the session frame with the given service and message body.
QByteArray SessionRequest(const QString& domain, const QString& method, const QString& action, const QString& body = {})
{
    // The body is inserted as it is, without escaping, so tests can pass whole elements or an
    // entity reference. The four-argument arg() replaces the markers in one pass, so a %1 inside
    // the body would stay as text.
    return QStringLiteral("<?xml version=\"1.0\"?><root xmlns=\"http://quillmere.invalid/communication\">"
                          "<corvane_message protocol_version=\"1\"><sender><address>https://10.0.0.9:8443/c/</address>"
                          "</sender><recipient><address>127.0.0.1</address><service><domain>%1</domain>"
                          "<method>%2</method><action>%3</action></service></recipient><message>%4</message>"
                          "</corvane_message></root>")
        .arg(domain, method, action, body)
        .toUtf8();
}

// A null argument leaves its element out, which is how the tables below ask for an answer without
// a sender, session id or polling frequency. An empty but non-null string would still write the
// element, and so does the identifier "0".
QByteArray WorkerStartAnswer(const QString& address, const QString& sessionId, const QString& identifier,
                             const QString& frequency)
{
    QString sender
        = address.isNull() ? QString() : QStringLiteral("<sender><address>%1</address></sender>").arg(address);
    QString body;
    if (!sessionId.isNull())
        body += QStringLiteral("<session-id>%1</session-id>").arg(sessionId);
    if (!identifier.isNull())
        body += QStringLiteral("<identifier>%1</identifier>").arg(identifier);
    if (!frequency.isNull())
        body += QStringLiteral("<polling-frequency>%1</polling-frequency>").arg(frequency);
    return QStringLiteral("<?xml version=\"1.0\"?><root xmlns=\"http://quillmere.invalid/communication\">"
                          "<corvane_message protocol_version=\"1\">%1<message>%2</message></corvane_message></root>")
        .arg(sender, body)
        .toUtf8();
}

// python3 reads the payload as the statistics service would.
QString Python(const QString& script, const QByteArray& input)
{
    QProcess python;
    python.start(QStringLiteral("python3"), { QStringLiteral("-c"), script });
    python.write(input);
    // Closing the channel gives the script its end of input; without it sys.stdin.read() would
    // wait until the timeout.
    python.closeWriteChannel();
    python.waitForFinished(30000);
    // Error output is appended, so a Python traceback shows up in the failed comparison. If
    // python3 can't be started the result is empty and the comparison fails as well.
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed()
        + QString::fromUtf8(python.readAllStandardError()).trimmed();
}

// Fixture with a portal that knows the test account and a worker that is connected but has no
// session yet. Tests that need an open session call Establish; tests that look at the start itself
// call StartSession.
class CommunicationSessionWorkerTest : public ::testing::Test {
protected:
    // The certificates are made once for the suite, and each test's portal uses the same set.
    static void SetUpTestSuite() { certificates = new TestCertificates; }
    static void TearDownTestSuite()
    {
        delete certificates;
        certificates = nullptr;
    }

    void SetUp() override
    {
        // The debug messages of both categories are switched on because LogCapture tests look for
        // them. The rules apply to the whole process and are not reset in TearDown.
        QLoggingCategory::setFilterRules(QStringLiteral("eraser.session.debug=true\nintegrations.console.debug=true"));
        ASSERT_TRUE(certificates->Ok()) << certificates->Error().toStdString();
        // Connect turns certificate validation on, so the authority that signed the portal's
        // certificate goes into this machine's trust directory before the first https request.
        QDir().mkpath(machine.Path(QStringLiteral("trust")));
        ASSERT_TRUE(QFile::copy(certificates->Authority(), machine.Path(QStringLiteral("trust/test-ca.pem"))));
        portal = std::make_unique<StandInPortal>(certificates->Path({}));
        ASSERT_TRUE(portal->Start());
        portal->AddAccount(QString::fromLatin1(WorkerUser), QString::fromLatin1(WorkerPassword));
        // The default start answer: a dotted sender address, session S-42, identifier 7 and a poll
        // every 3 seconds. Many expectations below rest on these values, and 3 differs from the 5
        // seconds a worker has without a session.
        portal->SetSessionStartAnswer(WorkerStartAnswer(QStringLiteral("https://10.1.2.3:8443/console/x"),
                                                        QStringLiteral("S-42"), QStringLiteral("7"),
                                                        QStringLiteral("3")));
        Connect(*worker, portal->HttpsUrl());
        Options::Global().SetString(Name::CorvaneSessionType, "Remote");
        Options::Global().SetString(Name::OperatingMode, "zkp");
    }

    // Options::Global() outlives the fixture, so what stays in it would reach the next test.
    // GoogleTest also runs TearDown when an assertion in SetUp failed.
    void TearDown() override
    {
        Options::Global().Remove(Name::CorvaneSessionType);
        Options::Global().Remove(Name::OperatingMode);
    }

    // Static and with the worker as a parameter, because several tests build further workers, some
    // of them on the portal's plain http address.
    static void Connect(CommunicationSessionWorker& w, const QString& url)
    {
        Reporting::ReportingCredentials settings;
        settings.url = url;
        settings.user = QString::fromLatin1(WorkerUser);
        settings.password = QString::fromLatin1(WorkerPassword);
        settings.validateCertificate = true;
        w.SetConsoleSettings(settings);
    }

    // Holds just the session type and the operating mode; the other options stay unset in the
    // object given to StartSession.
    Options SessionOptions(const char* type, const char* mode = "zkp") const
    {
        Options options;
        options.SetString(Name::CorvaneSessionType, type);
        options.SetString(Name::OperatingMode, mode);
        return options;
    }

    // Starts a session of that type and forgets what the start sent.
    void Establish(const char* type = "Remote", const char* mode = "zkp")
    {
        // The global options are set to the same type and mode as the session's own, so both
        // sources agree.
        Options::Global().SetString(Name::CorvaneSessionType, type);
        Options::Global().SetString(Name::OperatingMode, mode);
        // An assertion in a helper leaves only the helper, so after a failed start the test body
        // still goes on and its own checks fail too.
        ASSERT_TRUE(worker->StartSession(SessionOptions(type, mode)));
        // Tests count requests from here on, and the start has already sent at least one.
        portal->ClearRequests();
    }

    static TestCertificates* certificates;
    // Members are destroyed in reverse order: the worker first, while the portal is still there,
    // and the machine last.
    TestMachine machine;
    std::unique_ptr<StandInPortal> portal;
    // Built together with the fixture, before SetUp runs; it gets its console settings there.
    std::unique_ptr<CommunicationSessionWorker> worker = std::make_unique<CommunicationSessionWorker>();
};

TestCertificates* CommunicationSessionWorkerTest::certificates = nullptr;

// Each row feeds one start answer to a new worker and checks what it keeps. A start needs a usable
// session id and an identifier other than 0. The host address is handled apart from that: a dotted
// sender is taken over and signalled even when the start is refused, while a host name leaves it
// empty without failing the start.
TEST_F(CommunicationSessionWorkerTest, SessionStartAnswers)
{
    const struct {
        const char* name;
        QByteArray answer;
        bool started;
        const char* host; // after the start
        // Either 0 or 1: the signal comes when an address was taken over, not for each answer.
        int hostSignals;
        // 3 when the answer's value was accepted. A missing value, a 0 or a refused start keeps
        // the 5 seconds the worker begins with.
        int frequency;
    } rows[] = {
        { "dotted address with port and path", WorkerStartAnswer("https://10.1.2.3:8443/console/x", "S-1", "7", "3"),
          true, "10.1.2.3:8443", 1, 3 },
        { "host name leaves the address", WorkerStartAnswer("https://console.example:8443/x", "S-1", "7", "3"), true,
          "", 0, 3 },
        { "identifier 0, no sender", WorkerStartAnswer({}, "S-1", "0", "3"), false, "", 0, 5 },
        { "identifier 0, dotted sender", WorkerStartAnswer("http://192.168.0.5:80/a", "S-1", "0", "3"), false,
          "192.168.0.5:80", 1, 5 },
        { "no session id", WorkerStartAnswer("https://console.example/x", {}, "7", "3"), false, "", 0, 5 },
        { "no polling frequency keeps 5 s", WorkerStartAnswer({}, "S-1", "7", {}), true, "", 0, 5 },
        { "polling frequency 0 keeps 5 s", WorkerStartAnswer({}, "S-1", "7", "0"), true, "", 0, 5 },
        { "forged session id",
          WorkerStartAnswer("https://10.1.2.3:8443/x", "../../rest-service/report/upload", "7", "3"), false,
          "10.1.2.3:8443", 1, 5 },
        { "sender address of a megabyte of digits",
          WorkerStartAnswer(QStringLiteral("http://") + QString(1000 * 1000, QLatin1Char('1')), "S-1", "7", "3"), true,
          "", 0, 3 },
    };
    for (const auto& row : rows) {
        // A new worker per row, since an established one would not send a second start request.
        CommunicationSessionWorker w;
        Connect(w, portal->HttpsUrl());
        // The spies are attached before StartSession because the signals are emitted during that
        // call.
        QSignalSpy identifiers(&w, &CommunicationSessionWorker::sessionIdentifierChanged);
        QSignalSpy statuses(&w, &CommunicationSessionWorker::sessionConnectionStatusChanged);
        QSignalSpy hosts(&w, &CommunicationSessionWorker::sessionHostAddressChanged);
        portal->SetSessionStartAnswer(row.answer);
        EXPECT_EQ(w.StartSession(SessionOptions("Remote")), row.started) << row.name;
        // The starting flag must be down again after a refusal too.
        EXPECT_FALSE(w.IsStartingSession()) << row.name;
        EXPECT_EQ(w.GetHostAddress().toStdString(), row.host) << row.name;
        EXPECT_EQ(hosts.count(), row.hostSignals) << row.name;
        EXPECT_EQ(w.GetPollingFrequency(), row.frequency) << row.name;
        // A refused start emits neither of the two signals and leaves the state at 0; a successful
        // one emits each once and moves the state to 1.
        EXPECT_EQ(identifiers.count(), row.started ? 1 : 0) << row.name;
        EXPECT_EQ(statuses.count(), row.started ? 1 : 0) << row.name;
        EXPECT_EQ(w.GetSessionState(), row.started ? 1 : 0) << row.name;
        if (row.started) {
            // The signal carries the numeric identifier from the answer, 7, and not the session id
            // S-1, which is what the request paths use.
            EXPECT_EQ(identifiers.at(0).at(0).toInt(), 7) << row.name;
            EXPECT_EQ(statuses.at(0).at(0).toInt(), 0) << row.name;
            EXPECT_EQ(w.GetSessionId(), QStringLiteral("S-1")) << row.name;
        }
    }
}

// The session id goes into request paths: a forged one that climbs to the upload path
// refuses the session, and no poll goes anywhere with it.
TEST_F(CommunicationSessionWorkerTest, ForgedSessionIdIsNeverPolled)
{
    // Replaces the answer from SetUp; apart from the session id it is the same, so the id alone
    // causes the refusal.
    portal->SetSessionStartAnswer(WorkerStartAnswer(QStringLiteral("https://10.1.2.3:8443/console/x"),
                                                    QStringLiteral("../../rest-service/report/upload"),
                                                    QStringLiteral("7"), QStringLiteral("3")));
    EXPECT_FALSE(worker->StartSession(SessionOptions("Remote")));
    EXPECT_TRUE(worker->GetSessionId().isEmpty());
    // The start request is forgotten, so the loop below looks at what the worker sends afterwards.
    portal->ClearRequests();
    // Polling, posting and ending are the three calls that would put the session id into a path.
    worker->onGetSessionRequest();
    worker->SendSessionMessage(QStringLiteral("<x/>"));
    worker->EndSession();
    for (const StandInPortal::Request& request : portal->Requests())
        EXPECT_FALSE(request.path.contains(QLatin1String("rest-service"))) << request.path.toStdString();
    EXPECT_TRUE(portal->Uploads().isEmpty());
}

// The type is matched without regard to case: "MONITOR" goes to the lower-case monitor path. A
// second StartSession on an established session returns true without a request.
TEST_F(CommunicationSessionWorkerTest, StartGoesToThePathOfItsSessionTypeAndOnlyOnce)
{
    CommunicationSessionWorker monitor;
    Connect(monitor, portal->HttpsUrl());
    ASSERT_TRUE(monitor.StartSession(SessionOptions("MONITOR")));
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/communication/monitor/")).size(), 1);

    ASSERT_TRUE(worker->StartSession(SessionOptions("Remote")));
    ASSERT_TRUE(worker->StartSession(SessionOptions("Remote")));
    // The count of 1 also shows that RequestsTo compares whole paths, as the monitor start went to
    // a path below this one.
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/communication/")).size(), 1) << "established: no second request";
    const QStringList sent = portal->SessionMessages();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.last().contains(QStringLiteral("custom_field_remote_update")));
}

// A poll that finds no waiting request asks for a status update. A failed poll reports -1 once and
// marks the connection as lost, and after that polls send nothing until a new session is started.
TEST_F(CommunicationSessionWorkerTest, PollsAskForStatusOrStopAfterAFailure)
{
    Establish();
    // The spies come after Establish, so the connection signal of the start is not counted.
    QSignalSpy status(worker.get(), &CommunicationSessionWorker::statusUpdateRequest);
    QSignalSpy requests(worker.get(), &CommunicationSessionWorker::sessionRequestReceived);
    QSignalSpy connection(worker.get(), &CommunicationSessionWorker::sessionConnectionStatusChanged);
    worker->onGetSessionRequest();
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(requests.count(), 0);
    EXPECT_EQ(connection.count(), 0);
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/communication/sessions/S-42")).size(), 1);

    // The error is queued for this path, and the next poll meets it.
    portal->Queue(QStringLiteral("/communication/sessions/S-42"), Status(500));
    worker->onGetSessionRequest();
    ASSERT_EQ(connection.count(), 1);
    EXPECT_EQ(connection.at(0).at(0).toInt(), -1);
    EXPECT_EQ(worker->GetConnectionStatus(), SessionConnection::Disconnected);
    worker->onGetSessionRequest();
    worker->onGetSessionRequest();
    // One good and one failed poll make two requests; the last two calls added none.
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/communication/sessions/S-42")).size(), 2) << "later polls silent";
    EXPECT_EQ(status.count(), 1);
}

TEST_F(CommunicationSessionWorkerTest, ProbeMapsThePortalsAnswer)
{
    // The fixture's worker uses https, so one request with credentials is enough.
    EXPECT_EQ(worker->ProbeConnection(), SessionConnection::Connected);
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/api/time")).size(), 1);
    EXPECT_FALSE(portal->RequestsTo(QStringLiteral("/api/time")).first().Header("Authorization").isEmpty());

    // Over http the portal refuses, the repeat over https is refused too.
    CommunicationSessionWorker plain;
    // This worker starts on plain http. The refusal there leads to one repeat over https, hence
    // two requests, and the second 401 decides the result.
    Connect(plain, portal->HttpUrl());
    portal->SetFixed(QStringLiteral("/api/time"), Status(401));
    portal->ClearRequests();
    QSignalSpy any(&plain, &CommunicationSessionWorker::sessionConnectionStatusChanged);
    EXPECT_EQ(plain.ProbeConnection(), SessionConnection::CredentialsRejected);
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/api/time")).size(), 2);
    // A probe is no session: it emits no connection signal and leaves the state at 0, whatever the
    // portal answered.
    EXPECT_EQ(any.count(), 0);
    EXPECT_EQ(plain.GetSessionState(), 0);

    // 403 counts as rejected credentials just like 401, and 504 is told apart from other server
    // errors as a timeout.
    const struct {
        int status;
        ConnectionStatus expected;
    } rows[] = { { 403, SessionConnection::CredentialsRejected },
                 { 500, SessionConnection::ServerError },
                 { 504, SessionConnection::TimedOut },
                 { 404, SessionConnection::HostNotFound } };
    for (const auto& row : rows) {
        portal->SetFixed(QStringLiteral("/api/time"), Status(row.status));
        EXPECT_EQ(worker->ProbeConnection(), row.expected) << row.status;
    }
}

// Ending without a session must do nothing at all: no request, no signal, no change of state.
// Ending an established one tells the portal and then resets identifier, connection status, host
// address, session id and polling frequency.
TEST_F(CommunicationSessionWorkerTest, EndSessionOnlyEndsAnEstablishedOne)
{
    QSignalSpy identifiers(worker.get(), &CommunicationSessionWorker::sessionIdentifierChanged);
    QSignalSpy statuses(worker.get(), &CommunicationSessionWorker::sessionConnectionStatusChanged);
    QSignalSpy hosts(worker.get(), &CommunicationSessionWorker::sessionHostAddressChanged);
    worker->EndSession();
    EXPECT_TRUE(portal->Requests().isEmpty());
    EXPECT_EQ(identifiers.count() + statuses.count() + hosts.count(), 0);
    EXPECT_EQ(worker->GetSessionState(), 0);

    Establish();
    // The start in Establish emitted these signals too, so the counts begin again here.
    identifiers.clear();
    statuses.clear();
    hosts.clear();
    LogCapture log;
    worker->EndSession();
    EXPECT_EQ(portal->EndedSessions(), QStringList { QStringLiteral("S-42") });
    // An ended session has state 3, which keeps it apart from the 0 of a worker that never had
    // one.
    EXPECT_EQ(worker->GetSessionState(), 3);
    ASSERT_EQ(identifiers.count(), 1);
    EXPECT_EQ(identifiers.at(0).at(0).toInt(), -1);
    ASSERT_EQ(statuses.count(), 1);
    EXPECT_EQ(statuses.at(0).at(0).toInt(), -1);
    // The start took over a dotted address, so clearing it is a change and is signalled with an
    // empty text.
    ASSERT_EQ(hosts.count(), 1);
    EXPECT_TRUE(hosts.at(0).at(0).toString().isEmpty());
    // The log names the numeric identifier first and the session id after it.
    EXPECT_TRUE(log.Contains(QStringLiteral("Resetting current session: 7 ID: S-42")));
    EXPECT_TRUE(worker->GetSessionId().isEmpty());
    // Back from the portal's 3 seconds to the worker's own 5.
    EXPECT_EQ(worker->GetPollingFrequency(), 5);
    portal->ClearRequests();
    worker->SendSessionMessage(QStringLiteral("<x/>"));
    EXPECT_TRUE(portal->Requests().isEmpty()) << "no session: nothing posted";
}

// The worker remembers progress per device UUID between status messages. Details such as the
// remaining time are sent for a device that is new or whose step or state changed; a moved
// percentage alone doesn't bring them.
TEST_F(CommunicationSessionWorkerTest, StatusCarriesDetailsWhenProgressMovesAndDropsFinishedDrives)
{
    Establish();
    auto packet = [](const char* uuid, int step, int state, double percent) {
        Common::DataStructs::WipeProgress p;
        p.StorageDeviceUUID = uuid;
        p.CurrentStep = step;
        p.State = state;
        p.OverallPercent = percent;
        return p;
    };
    const SessionMessages::DeviceRegistry none;
    // Requests are cleared before sending, so the last message belongs to this status. With
    // nothing sent it returns an empty text, and the element counts are then 0.
    auto status = [&] {
        portal->ClearRequests();
        worker->SendStatusUpdate(none, WorkflowSnapshot {}, Options::Global());
        const QStringList sent = portal->SessionMessages();
        return sent.isEmpty() ? QString() : sent.last();
    };
    worker->UpdateProgress({ packet("a", 1, 5, 10.0), packet("b", 1, 5, 20.0) });
    QString sent = status();
    EXPECT_EQ(sent.count(QStringLiteral("<erasure>")), 2);
    EXPECT_EQ(sent.count(QStringLiteral("<remaining_time>")), 2) << "a new device comes with its details";

    // Device a goes from 10 to 11 percent in the same step, while b moves from step 1 to 2, so one
    // of the two gets details.
    worker->UpdateProgress({ packet("a", 1, 5, 11.0), packet("b", 2, 5, 21.0) });
    sent = status();
    EXPECT_EQ(sent.count(QStringLiteral("<remaining_time>")), 1) << "same step and state: no details for a";

    // State 13 means finished here. The update doesn't mention b, yet b stays in the status:
    // devices missing from an update are kept.
    worker->UpdateProgress({ packet("a", 1, 13, 100.0) });
    sent = status();
    EXPECT_EQ(sent.count(QStringLiteral("<erasure>")), 2) << "a finished drive is in the next status";
    sent = status();
    EXPECT_EQ(sent.count(QStringLiteral("<erasure>")), 1) << "and then dropped";
    // Since a was dropped it counts as new and brings its details, whereas b is still in step 2
    // and state 5.
    worker->UpdateProgress({ packet("a", 1, 5, 1.0), packet("b", 2, 5, 22.0) });
    sent = status();
    EXPECT_EQ(sent.count(QStringLiteral("<erasure>")), 2);
    EXPECT_EQ(sent.count(QStringLiteral("<remaining_time>")), 1) << "back again, with its details";
}

// Fields are keyed by entity and index together, so index 2 of entity 7 and index 2 of entity 8
// live side by side. Setting for entity 0 and updating entity -1 are ignored. An update replaces a
// known key and adds an unknown one.
TEST_F(CommunicationSessionWorkerTest, CustomFieldsMergeByEntityAndIndex)
{
    auto field = [](int entity, int index, const char* value) {
        UserField f;
        f.EntityId = entity;
        f.Index = index;
        f.Name = "f";
        f.Value = value;
        return f;
    };
    worker->SetCustomFields(7, { field(7, 2, "old"), field(7, 5, "five") });
    worker->SetCustomFields(8, { field(8, 2, "eight") });
    worker->SetCustomFields(0, { field(0, 1, "ignored") });
    worker->UpdateCustomFields({ field(7, 2, "new"), field(-1, 2, "ignored"), field(9, 1, "nine") });
    const std::vector<UserField> all = worker->GetCustomFields();
    // Left over are entity 9 index 1, entities 7 and 8 with index 2, and entity 7 index 5.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].Value, "nine");
    // Two fields share index 2 and their order is not fixed by the test, so they are looked up by
    // key. A missing key would give an empty text and fail the comparison.
    std::map<std::pair<int, int>, std::string> byKey;
    for (const UserField& f : all)
        byKey[{ int(f.EntityId), f.Index }] = f.Value;
    // make_pair is needed because the macro would split a braced pair at its comma.
    EXPECT_EQ(byKey[std::make_pair(7, 2)], "new");
    EXPECT_EQ(byKey[std::make_pair(7, 5)], "five");
    EXPECT_EQ(byKey[std::make_pair(8, 2)], "eight");
    EXPECT_EQ(all.back().Index, 5) << "sorted by index";
}

// --- Requests -------------------------------------------------------------------------

TEST_F(CommunicationSessionWorkerTest, EachRequestGivesItsSignal)
{
    // One session receives each kind of console request in turn, and the spies keep counting
    // across the steps, so later counts include earlier requests.
    Establish();
    QSignalSpy actions(worker.get(), &CommunicationSessionWorker::operationActionRequested);
    QSignalSpy erasures(worker.get(), &CommunicationSessionWorker::erasureRequested);
    QSignalSpy shutdowns(worker.get(), &CommunicationSessionWorker::shutdownRequested);
    QSignalSpy workflows(worker.get(), &CommunicationSessionWorker::workflowRequested);
    QSignalSpy reports(worker.get(), &CommunicationSessionWorker::reportsRequested);
    QSignalSpy issues(worker.get(), &CommunicationSessionWorker::issueReportRequested);
    QSignalSpy fields(worker.get(), &CommunicationSessionWorker::customFieldsUpdateRequested);
    QSignalSpy ends(worker.get(), &CommunicationSessionWorker::endSessionRequested);
    QSignalSpy statuses(worker.get(), &CommunicationSessionWorker::statusUpdateRequest);
    // The sum over the nine spies shows at once whether a request that should be silent emitted
    // something.
    auto total = [&] {
        return actions.count() + erasures.count() + shutdowns.count() + workflows.count() + reports.count()
            + issues.count() + fields.count() + ends.count() + statuses.count();
    };
    // Queues the document at the portal and polls once, which delivers it before the call returns.
    auto poll = [&](const QByteArray& document) {
        portal->QueueSessionRequest(document);
        worker->onGetSessionRequest();
    };

    // The lower-case domain and method are accepted, while the action is passed on in the spelling
    // it came in.
    poll(SessionRequest("erasure", "control", "Cancel",
                        "<actions><action><entity_id>5</entity_id><entity_id>x</entity_id></action>"
                        "<action><entity_id>18446744073709551615</entity_id></action></actions>"));
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(0).toString(), QStringLiteral("Cancel")) << "as received";
    const auto ids = actions.at(0).at(1).value<EntityIds>();
    // The text "x" is no number and becomes entity 0. The third id is the largest 64-bit value and
    // would be damaged by a narrower type. QMap returns its keys in ascending order.
    EXPECT_EQ(ids.keys(), (QList<std::uint64_t> { 0, 5, 18446744073709551615ull }));
    EXPECT_FALSE(ids.value(5));

    // The piggy-backed answer of a posted message is handled like a polled request.
    portal->QueueSessionRequest(SessionRequest("ERASURE", "CONTROL", "pause"));
    // Posting a message also fetches a waiting request. Without an action list the signal still
    // comes, with an empty map.
    worker->SendSessionMessage(QStringLiteral("<x/>"));
    ASSERT_EQ(actions.count(), 2);
    EXPECT_TRUE(actions.at(1).at(1).value<EntityIds>().isEmpty());

    // The first argument is the forced flag, read without regard to case, the second is true for
    // the command Restart. Both are false when the elements are missing.
    poll(SessionRequest("ERASURE", "CONTROL", "shutdown", "<forced>TRUE</forced><command>Restart</command>"));
    poll(SessionRequest("ERASURE", "CONTROL", "shutdown"));
    ASSERT_EQ(shutdowns.count(), 2);
    EXPECT_TRUE(shutdowns.at(0).at(0).toBool());
    EXPECT_TRUE(shutdowns.at(0).at(1).toBool());
    EXPECT_FALSE(shutdowns.at(1).at(0).toBool());
    EXPECT_FALSE(shutdowns.at(1).at(1).toBool());

    // Only the first workflow id is used, so 13 is passed over; an empty action list gives no
    // signal.
    poll(SessionRequest("ERASURE", "CONTROL", "execute_workflow",
                        "<actions><action><id>12</id></action><action><id>13</id></action></actions>"));
    poll(SessionRequest("ERASURE", "CONTROL", "execute_workflow", "<actions/>"));
    ASSERT_EQ(workflows.count(), 1);
    EXPECT_EQ(workflows.at(0).at(0).value<std::uint32_t>(), 12u);

    poll(SessionRequest("REPORT", "CONTROL", "send"));
    EXPECT_EQ(reports.count(), 1);
    // Without a comment the automatic text is used; of several comments the last one counts.
    poll(SessionRequest("REPORT", "CONTROL", "send_report"));
    poll(SessionRequest("REPORT", "CONTROL", "send_report",
                        "<issue_report><comment>first</comment><comment>disk 3 is loud</comment></issue_report>"));
    ASSERT_EQ(issues.count(), 2);
    EXPECT_EQ(issues.at(0).at(0).toString(), QStringLiteral("Issue Report (auto-generated)"));
    EXPECT_EQ(issues.at(1).at(0).toString(), QStringLiteral("disk 3 is loud"));

    // The index 3 comes from the field's name. The second field is rejected without affecting the
    // first, but a request whose fields are all rejected gives no signal.
    poll(SessionRequest("SYSTEM", "CONTROL", "custom_fields",
                        "<custom_fields><custom_field type=\"input\"><name>custom_field_3</name><title>Asset</title>"
                        "<value>A-1</value></custom_field><custom_field type=\"text\"><name>custom_field_4</name>"
                        "<title>Bad</title></custom_field></custom_fields>"));
    poll(SessionRequest("SYSTEM", "CONTROL", "custom_fields",
                        "<custom_fields><custom_field type=\"text\"><name>custom_field_4</name><title>Bad</title>"
                        "</custom_field></custom_fields>"));
    ASSERT_EQ(fields.count(), 1) << "every field rejected: nothing";
    const auto kept = fields.at(0).at(0).value<std::vector<UserField>>();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].Index, 3);
    EXPECT_EQ(kept[0].Value, "A-1");

    // Identify requests and a GET are passed over in silence: no signal, and no log line that
    // calls them refused or incomplete.
    const int before = total();
    LogCapture log;
    poll(SessionRequest("SYSTEM", "CONTROL", "identify_start"));
    poll(SessionRequest("SYSTEM", "CONTROL", "identify_stop"));
    poll(SessionRequest("ERASURE", "GET", "start"));
    EXPECT_EQ(total(), before);
    EXPECT_FALSE(log.Contains(QStringLiteral("identify")) || log.Contains(QStringLiteral("refused"))
                 || log.Contains(QStringLiteral("incomplete")));

    // An empty action makes the service information incomplete, which is logged, unlike the
    // ignored requests before it.
    poll(SessionRequest("ERASURE", "CONTROL", ""));
    EXPECT_TRUE(log.Contains(QStringLiteral("Received session request has incomplete service information:")));
    poll("<root><not-closed>");
    // The document declares nested entities, where b stands for three times a, 24 characters. A
    // bare start request would give an erasure signal, so its absence shows that the document was
    // refused.
    poll(SessionRequest("ERASURE", "CONTROL", "start", "&b;")
             .replace("<?xml version=\"1.0\"?>",
                      "<?xml version=\"1.0\"?><!DOCTYPE root [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>"));
    EXPECT_EQ(total(), before) << "incomplete, broken and hostile documents emit nothing";

    // The session still works after the broken documents and handles the next request.
    poll(SessionRequest("IDENTITY", "CONTROL", "session-end"));
    EXPECT_EQ(ends.count(), 1);
}

TEST_F(CommunicationSessionWorkerTest, StartRequestsCopyTheOptionsPerEntity)
{
    // A start request turns each action into a copy of the global options with the portal's
    // choices on top. Actions without an entity or without a known standard are left out, and the
    // remaining ones are still started.
    Establish();
    // A standard for NVMe drives is set globally to show that it doesn't get into the entity's
    // copy, where the requested standard has to apply.
    Options::Global().SetString(Name::ErasureStandardNvme, "dod");
    QSignalSpy erasures(worker.get(), &CommunicationSessionWorker::erasureRequested);
    LogCapture log;
    portal->QueueSessionRequest(SessionRequest(
        "ERASURE", "CONTROL", "start",
        "<actions>"
        "<action><entity_id>5</entity_id><standard_id>hmg_lower</standard_id><verification>0</verification>"
        "<execute_self_tests>1</execute_self_tests><fail_on_remapped_sectors>1</fail_on_remapped_sectors></action>"
        "<action><entity_id>7</entity_id><standard_id>no-such</standard_id><standard_name>RCMP TSSIT "
        "OPS-II</standard_name>"
        "<execute_self_tests>true</execute_self_tests><erase_remapped>1</erase_remapped>"
        "<erase_remapped_mandatory>1</erase_remapped_mandatory></action>"
        "<action><standard_id>nist_clear</standard_id></action>"
        "<action><entity_id>9</entity_id><standard_id>none</standard_id><standard_name>none</standard_name></action>"
        "</actions>"));
    worker->onGetSessionRequest();
    // TearDown doesn't remove this option, so it is done here, before the first assertion that
    // could leave the test early.
    Options::Global().Remove(Name::ErasureStandardNvme);
    ASSERT_EQ(erasures.count(), 1);
    const auto entities = erasures.at(0).at(0).value<EntityOptions>();
    EXPECT_EQ(entities.keys(), (QList<std::uint64_t> { 5, 7 })) << "no entity, no valid standard: skipped";
    EXPECT_TRUE(log.Contains(QStringLiteral("entity 9 names no known erasure standard")));

    // The map is const, so operator[] returns a copy and can't insert a missing key; the reference
    // keeps that copy alive.
    const Options& five = entities[5];
    EXPECT_EQ(five.GetErasureStandard(Name::ErasureStandard).GetKey(), QStringLiteral("hmg_lower"));
    // The request said 0, but the stored percentage is 1.
    EXPECT_EQ(five.GetInt(Name::ErasureVerificationPercent), 1);
    EXPECT_FALSE(five.IsSet(Name::ErasureStandardNvme));
    ASSERT_TRUE(five.IsSet(Name::PerformSmartTest));
    EXPECT_EQ(int(five.GetStore().at(Name::PerformSmartTest).as<Common::DataStructs::SelfTestType>()),
              int(Common::DataStructs::SelfTestType::Short));
    // One element of the request sets the limit for both the check before and the check after the
    // erasure.
    EXPECT_EQ(five.GetInt(Name::SmartMaxRemap), 1);
    EXPECT_EQ(five.GetInt(Name::PostSmartMaxRemap), 1);

    const Options& seven = entities[7];
    // The id is unknown, so the standard is found by its name instead.
    EXPECT_EQ(seven.GetErasureStandard(Name::ErasureStandard).GetKey(), QStringLiteral("rcmp_tssit"));
    EXPECT_FALSE(seven.IsSet(Name::PerformSmartTest)) << "the word true is not 1";
    // Without a verification element the copy keeps what the global options have, set or unset.
    EXPECT_EQ(seven.IsSet(Name::ErasureVerificationPercent), Options::Global().IsSet(Name::ErasureVerificationPercent));
    EXPECT_TRUE(seven.GetBool(Name::EnsureRemappedErasure));
    EXPECT_TRUE(seven.GetBool(Name::RemappedErasureMandatory));

    erasures.clear();
    // A start without an action list is still signalled, with an empty map; compare the workflow
    // request, which then emits nothing.
    portal->QueueSessionRequest(SessionRequest("ERASURE", "CONTROL", "start"));
    worker->onGetSessionRequest();
    ASSERT_EQ(erasures.count(), 1);
    EXPECT_TRUE(erasures.at(0).at(0).value<EntityOptions>().isEmpty());
}

// What the console may ask for depends on the session. A monitor session refuses everything tried
// here but the session end. Workflows need a fitting operating mode, custom fields a fitting
// session type. A refusal has to emit nothing and leave a line in the log.
TEST_F(CommunicationSessionWorkerTest, RequestsTheSessionDoesNotAllowAreRefused)
{
    const struct {
        const char* name;
        const char* type;
        const char* mode;
        QByteArray request;
        bool emitted;
        // Null where the request is allowed and no log line is expected.
        const char* log;
    } rows[] = {
        { "monitor: start", "monitor", "zkp",
          SessionRequest("ERASURE", "CONTROL", "start", "<actions><action><entity_id>5</entity_id></action></actions>"),
          false, "Console request ERASURE/CONTROL/start refused in a monitor session" },
        { "monitor: cancel", "Monitor", "zkp", SessionRequest("ERASURE", "CONTROL", "cancel"), false,
          "Console request ERASURE/CONTROL/cancel refused in a monitor session" },
        { "monitor: shutdown", "monitor", "zkp", SessionRequest("ERASURE", "CONTROL", "shutdown"), false,
          "refused in a monitor session" },
        { "monitor: reports", "monitor", "zkp", SessionRequest("REPORT", "CONTROL", "send"), false,
          "refused in a monitor session" },
        { "monitor: session end", "monitor", "zkp", SessionRequest("IDENTITY", "CONTROL", "session-end"), true,
          nullptr },
        { "workflow not offered", "Remote", "auto",
          SessionRequest("ERASURE", "CONTROL", "execute_workflow", "<actions><action><id>1</id></action></actions>"),
          false, "refused" },
        { "workflow offered", "combined", "zkp",
          SessionRequest("ERASURE", "CONTROL", "execute_workflow", "<actions><action><id>1</id></action></actions>"),
          true, nullptr },
        { "custom fields not offered", "other", "zkp",
          SessionRequest("SYSTEM", "CONTROL", "custom_fields",
                         "<custom_fields><custom_field type=\"input\"><name>custom_field_3</name><title>A</title>"
                         "</custom_field></custom_fields>"),
          false, "refused" },
    };
    for (const auto& row : rows) {
        CommunicationSessionWorker w;
        Connect(w, portal->HttpsUrl());
        // The global type follows the row, while the global mode stays "zkp" from SetUp. The row
        // with mode "auto" is refused nevertheless, so the mode given to StartSession is the one
        // that counts.
        Options::Global().SetString(Name::CorvaneSessionType, row.type);
        ASSERT_TRUE(w.StartSession(SessionOptions(row.type, row.mode))) << row.name;
        // Seven different signals feed one counter, so a request that raised the wrong signal
        // would be noticed in the refused rows. They are connected after the start, which
        // therefore isn't counted.
        int emitted = 0;
        QObject::connect(&w, &CommunicationSessionWorker::erasureRequested, [&] {
            ++emitted;
        });
        QObject::connect(&w, &CommunicationSessionWorker::operationActionRequested, [&] {
            ++emitted;
        });
        QObject::connect(&w, &CommunicationSessionWorker::shutdownRequested, [&] {
            ++emitted;
        });
        QObject::connect(&w, &CommunicationSessionWorker::reportsRequested, [&] {
            ++emitted;
        });
        QObject::connect(&w, &CommunicationSessionWorker::endSessionRequested, [&] {
            ++emitted;
        });
        QObject::connect(&w, &CommunicationSessionWorker::workflowRequested, [&] {
            ++emitted;
        });
        QObject::connect(&w, &CommunicationSessionWorker::customFieldsUpdateRequested, [&] {
            ++emitted;
        });
        // A new capture per row, so a refusal logged for an earlier row can't satisfy this one.
        LogCapture log;
        portal->QueueSessionRequest(row.request);
        w.onGetSessionRequest();
        EXPECT_EQ(emitted, row.emitted ? 1 : 0) << row.name;
        if (row.log) {
            EXPECT_TRUE(log.Contains(QString::fromLatin1(row.log))) << row.name;
        }
    }
}

TEST_F(CommunicationSessionWorkerTest, NoPasswordInTheLogOfAWholeSession)
{
    // The capture starts before the worker gets its settings, so lines written while the password
    // is handed over are included. The worker begins on plain http, and the calls cover start,
    // poll, post, probe, statistics and end.
    LogCapture log;
    CommunicationSessionWorker plain;
    Connect(plain, portal->HttpUrl());
    ASSERT_TRUE(plain.StartSession(SessionOptions("Remote")));
    portal->QueueSessionRequest(SessionRequest("REPORT", "CONTROL", "send"));
    plain.onGetSessionRequest();
    plain.onGetSessionRequest();
    plain.SendSessionMessage(QStringLiteral("<x/>"));
    plain.ProbeConnection();
    plain.AddStatisticMessage(StatisticMessage(2, QStringLiteral("a"), QStringLiteral("b"), false));
    plain.EndSession();
    // Without this check an empty log would let the loop below pass without having looked at
    // anything.
    EXPECT_FALSE(log.Messages().isEmpty());
    // The Authorization header carries user and password in this Base64 form, which reveals the
    // password just as well as the plain text.
    const QByteArray basic = (QByteArray(WorkerUser) + ':' + WorkerPassword).toBase64();
    for (const QString& line : log.Messages()) {
        EXPECT_FALSE(line.contains(QString::fromLatin1(WorkerPassword))) << line.toStdString();
        EXPECT_FALSE(line.contains(QString::fromLatin1(basic))) << line.toStdString();
    }
}

// --- Usage statistics ----------------------------------------------------------------

TEST_F(CommunicationSessionWorkerTest, StatisticsGoToTheirTarget)
{
    // Besides the fixture's portal there are two more servers, so each message can be seen to
    // reach one target and none of the others.
    StandInPortal overrideServer(certificates->Path({}));
    StandInPortal endpoint(certificates->Path({}));
    ASSERT_TRUE(overrideServer.Start());
    ASSERT_TRUE(endpoint.Start());
    // The values are indexes into the servers array below, so both must keep the same order.
    enum Target { ToPortal, ToOverride, ToEndpoint };
    const struct {
        const char* name;
        // The override address takes effect only together with a configured portal; without one
        // the message goes to the service's endpoint. The portal is the one target that is sent
        // credentials.
        bool portalConfigured;
        bool overrideUrl;
        Target target;
        const char* path;
        bool credentials;
    } rows[] = {
        { "no portal, no override", false, false, ToEndpoint, "/api/ust/una", false },
        { "portal, no override", true, false, ToPortal, "/api/ust", true },
        { "portal and override", true, true, ToOverride, "/api/ust/una", false },
        { "override without portal", false, true, ToEndpoint, "/api/ust/una", false },
    };
    StandInPortal* servers[] = { portal.get(), &overrideServer, &endpoint };
    for (const auto& row : rows) {
        CommunicationSessionWorker w;
        if (row.portalConfigured)
            Connect(w, portal->HttpsUrl());
        w.SetStatisticsEndpoint(QUrl(endpoint.HttpsUrl()));
        if (row.overrideUrl)
            w.SetUsageStatisticsUrl(overrideServer.HttpsUrl());
        for (StandInPortal* server : servers)
            server->ClearRequests();
        w.AddStatisticMessage(StatisticMessage(4, QStringLiteral("erase-started"), QStringLiteral("x"), false));
        // The upload happens within AddStatisticMessage, so the requests can be checked without
        // waiting.
        for (int i = 0; i < 3; ++i)
            if (i != row.target) {
                EXPECT_TRUE(servers[i]->Requests().isEmpty()) << row.name << " server " << i;
            }
        const QList<StandInPortal::Request> got = servers[row.target]->Requests();
        ASSERT_EQ(got.size(), 1) << row.name;
        EXPECT_EQ(got[0].path.toStdString(), row.path) << row.name;
        EXPECT_EQ(!got[0].Header("Authorization").isEmpty(), row.credentials) << row.name;
        EXPECT_EQ(got[0].Header("Content-Type"), QByteArray("application/json")) << row.name;
        // A delivered message leaves the queue.
        EXPECT_TRUE(w.GetQueuedStatistics().isEmpty()) << row.name;
    }

    // Without a portal and without the service's endpoint nothing leaves the machine.
    CommunicationSessionWorker nowhere;
    // With an empty endpoint and no portal there is no target, and the message stays queued
    // instead of being lost.
    nowhere.SetStatisticsEndpoint({});
    nowhere.AddStatisticMessage(StatisticMessage(4, QStringLiteral("a"), QStringLiteral("x"), false));
    EXPECT_EQ(nowhere.GetQueuedStatistics().size(), 1);
    EXPECT_TRUE(CorvaneManagementConsole::DefaultStatisticsEndpoint().isEmpty()) << "the build's default";
}

TEST_F(CommunicationSessionWorkerTest, StatisticsQueueDropsRepeatsAndSendsItsPayload)
{
    // A once-only message is recognised by category and action; the label doesn't count. "two"
    // repeats "one" and is dropped, "three" has another category and is kept.
    worker->AddStatisticMessages({ StatisticMessage(0, QStringLiteral("opt-a"), QStringLiteral("one"), true),
                                   StatisticMessage(0, QStringLiteral("opt-a"), QStringLiteral("two"), true),
                                   StatisticMessage(1, QStringLiteral("opt-a"), QStringLiteral("three"), true) });
    // By now "one" has been sent and is out of the queue, yet "four" is still dropped: the worker
    // remembers once-only messages beyond their delivery.
    worker->AddStatisticMessage(StatisticMessage(0, QStringLiteral("opt-a"), QStringLiteral("four"), true));
    QList<QByteArray> sent = portal->Statistics();
    ASSERT_EQ(sent.size(), 2) << "only the first of a once-only pair";
    // Python keeps the order of the keys, so the printed lists check their sequence too. Of locale
    // and clientId only the keys are printed, not the values.
    const QString read = Python(QStringLiteral("import json,sys\n"
                                               "d=json.loads(sys.stdin.read())\n"
                                               "print(list(d), list(d['hit']), list(d['source']))\n"
                                               "print(d['hit']['action'], d['hit']['category'], d['hit']['kind'],"
                                               " d['hit']['label'], d['source']['id'], d['source']['name'],"
                                               " d['source']['version'])"),
                                sent[0]);
    // The action arrives with an underscore, opt_a for opt-a, and category 0 is sent as its text.
    EXPECT_EQ(read.toStdString(),
              "['hit', 'source'] ['action', 'category', 'kind', 'label', 'locale'] ['clientId', 'id', 'name', "
              "'version']\nopt_a configuration event one 1600 Corvane Quillmere 1.0.0.0");
    EXPECT_FALSE(sent[0].contains(", ") || sent[0].contains(": ") || sent[0].contains('\n')) << "compact";
    EXPECT_TRUE(sent[1].contains("\"category\":\"diagnostic\""));

    // An empty list still tries to send what is queued.
    CommunicationSessionWorker later;
    // No endpoint and no portal at first, so the message has to wait in the queue.
    later.SetStatisticsEndpoint({});
    later.AddStatisticMessage(StatisticMessage(9, QStringLiteral("b"), QStringLiteral("c"), false));
    ASSERT_EQ(later.GetQueuedStatistics().size(), 1) << "nowhere to send it yet";
    Connect(later, portal->HttpsUrl());
    portal->ClearRequests();
    // Adding nothing is enough to start the upload now that a portal is configured.
    later.AddStatisticMessages({});
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/api/ust")).size(), 1);
    EXPECT_TRUE(later.GetQueuedStatistics().isEmpty());
    EXPECT_TRUE(portal->Statistics().last().contains("\"category\":\"\"")) << "a category without a text";
}

// A failed upload is repeated after a wait. The third failure in a row stops the attempts but
// keeps the queue, and resetting the retries sends what has collected.
TEST_F(CommunicationSessionWorkerTest, ThreeFailedUploadsStopUntilReset)
{
    // The wait is shortened to 300 ms so that the test can sit through the retries.
    worker->SetStatisticsRetryWait(std::chrono::milliseconds(300));
    portal->SetFixed(QStringLiteral("/api/ust"), Status(500));
    LogCapture log;
    worker->AddStatisticMessage(StatisticMessage(2, QStringLiteral("x"), QStringLiteral("y"), false));
    // While a retry is pending, a new message is only queued and causes no request of its own.
    worker->AddStatisticMessage(StatisticMessage(2, QStringLiteral("z"), QStringLiteral("y"), false));
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/api/ust")).size(), 1) << "the second waits for the retry";
    const QString aborting
        = QStringLiteral("Aborting the upload of the usage statistics due to too many failed attempts");
    // Waits at most 400 times 50 ms, 20 seconds. qWait keeps the event loop running, which the
    // retry timer needs.
    for (int i = 0; i < 400 && !log.Contains(aborting); ++i)
        QTest::qWait(50);
    ASSERT_TRUE(log.Contains(aborting));
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/api/ust")).size(), 3) << "two waits, three attempts";
    // 800 ms is more than two retry waits, so a fourth attempt would have shown up by then.
    QTest::qWait(800);
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/api/ust")).size(), 3);
    EXPECT_EQ(worker->GetQueuedStatistics().size(), 2);

    portal->ClearScripts();
    // The portal's error is taken away first, because the reset starts the upload right away.
    worker->resetUsageStatisticUploadRetries();
    EXPECT_TRUE(log.Contains(QStringLiteral("Resetting the usage statistics allowed upload retries")));
    EXPECT_TRUE(worker->GetQueuedStatistics().isEmpty());
    // Both messages were recorded once; the three refused attempts don't appear among the accepted
    // statistics.
    EXPECT_EQ(portal->Statistics().size(), 2);
}

// Statistics follow the same upgrade as the probe: the refused http request is repeated over https
// with credentials. The two requests leave a single accepted message.
TEST_F(CommunicationSessionWorkerTest, StatisticsRefusedOverHttpAreRepeatedOverHttps)
{
    CommunicationSessionWorker plain;
    Connect(plain, portal->HttpUrl());
    plain.AddStatisticMessage(StatisticMessage(2, QStringLiteral("x"), QStringLiteral("y"), false));
    const QList<StandInPortal::Request> sent = portal->RequestsTo(QStringLiteral("/api/ust"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_FALSE(sent[0].tls);
    EXPECT_TRUE(sent[1].tls);
    EXPECT_FALSE(sent[1].Header("Authorization").isEmpty());
    EXPECT_EQ(portal->Statistics().size(), 1);
    // Later requests go straight to https, since the worker's own console address was changed.
    EXPECT_TRUE(plain.GetConsoleUrl().startsWith(QStringLiteral("https://"))) << "the upgrade is kept";
}

} // namespace
