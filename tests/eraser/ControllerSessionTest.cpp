#include "eraser/Controller.h"

#include "Workflow/MainWorkflow.h"
#include "common/Options/OptionNames.h"

#include "support/controller/ControllerRig.h"
#include "support/LogCapture.h"
#include "support/StandInPortal.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"
#include "support/TrustedPortalTest.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace Name = Common::OptionNames;
using Workflows::MainWorkflow;

namespace {

constexpr const char* User = "station";
constexpr const char* Password = "St4tion:Secret";

// One wired interface that is up, with an address and a gateway, or none at all.
const char* const NetworkUp = R"({"adapters": [
  {"adapterName": "{E1}", "friendlyName": "Ethernet", "index": 4, "type": "ethernet", "mac": "00:11:22:33:44:55",
   "addresses": [{"address": "10.0.0.5", "mask": "255.255.255.0"}], "gateways": ["10.0.0.1"]}]})";
const char* const NetworkDown = R"({"adapters": []})";

QByteArray StartAnswer(const QString& sessionId, int frequency)
{
    return QStringLiteral("<?xml version=\"1.0\"?><root xmlns=\"http://quillmere.invalid/communication\">"
                          "<corvane_message protocol_version=\"1\"><sender><address>https://10.1.2.3:8443/c/</address>"
                          "</sender><message><session-id>%1</session-id><identifier>7</identifier>"
                          "<polling-frequency>%2</polling-frequency></message></corvane_message></root>")
        .arg(sessionId)
        .arg(frequency)
        .toUtf8();
}

QByteArray EndRequest()
{
    return QByteArrayLiteral("<?xml version=\"1.0\"?><root xmlns=\"http://quillmere.invalid/communication\">"
                             "<corvane_message protocol_version=\"1\"><sender><address>https://10.1.2.3:8443/c/"
                             "</address></sender><recipient><address>127.0.0.1</address><service><domain>IDENTITY"
                             "</domain><method>CONTROL</method><action>session-end</action></service></recipient>"
                             "<message/></corvane_message></root>");
}

// The real session worker, talking to the portal, with the Controller's calls recorded.
class SessionRecorder : public CommunicationSessionWorker {
public:
    bool StartSession(const Options& options) override
    {
        Record("StartSession");
        return CommunicationSessionWorker::StartSession(options);
    }
    void EndSession() override
    {
        Record("EndSession");
        CommunicationSessionWorker::EndSession();
    }
    void resetSession() override
    {
        Record("resetSession");
        CommunicationSessionWorker::resetSession();
    }
    ConnectionStatus ProbeConnection() override
    {
        Record("ProbeConnection");
        return CommunicationSessionWorker::ProbeConnection();
    }
    void resetUsageStatisticUploadRetries() override
    {
        Record("resetUsageStatisticUploadRetries");
        CommunicationSessionWorker::resetUsageStatisticUploadRetries();
    }
    void SendStatusUpdate(const SessionMessages::DeviceRegistry& devices, const WorkflowSnapshot& workflow,
                          const Options& options) override
    {
        Record("SendStatusUpdate");
        CommunicationSessionWorker::SendStatusUpdate(devices, workflow, options);
    }
    void UpdateCustomFields(const std::vector<Common::DataStructs::UserField>& fields) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            updated.insert(updated.end(), fields.begin(), fields.end());
        }
        Record("UpdateCustomFields");
        CommunicationSessionWorker::UpdateCustomFields(fields);
    }
    int Count(const char* call) const
    {
        std::lock_guard<std::mutex> guard(lock);
        return calls.count(QString::fromLatin1(call));
    }
    std::vector<Common::DataStructs::UserField> Updated() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return updated;
    }

protected:
    // No statistics leave the test.
    void onSendStatisticMessage() override {}

private:
    void Record(const char* call)
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.append(QString::fromLatin1(call));
    }
    mutable std::mutex lock;
    QStringList calls;
    std::vector<Common::DataStructs::UserField> updated;
};

// A workflow that runs at once and succeeds.
const char* const QuickWorkflow
    = R"({"name":"Quick","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},)"
      R"({"item_id":1,"itemType":"Sleep","sleepDuration":0,"itemAtOk":9},)"
      R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})";

class ControllerSessionTest : public TrustedPortalTest<> {
protected:
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QStringLiteral("eraser.controller.debug=true"));
        ASSERT_NO_FATAL_FAILURE(StartPortal(QString::fromLatin1(User), QString::fromLatin1(Password)));
        portal->SetSessionStartAnswer(StartAnswer(QStringLiteral("S-1"), 1));
        SetNetwork(true);
    }

    void TearDown() override
    {
        for (const char* name : { Name::ZkpWorkflow, Name::ZkpWorkflowPath, Name::OperatingMode }) {
            Options::Global().Remove(name);
        }
        QLoggingCategory::setFilterRules(QString());
        TrustedPortalTest::TearDown();
    }

    void SetNetwork(bool up)
    {
        ASSERT_TRUE(machine.WriteFile(QStringLiteral("adapters.json"), up ? NetworkUp : NetworkDown));
    }

    std::vector<std::string> ConsoleTokens() const
    {
        return { "--raid-skip", "--corvane-url=" + portal->HttpsUrl().toStdString(),
                 std::string("--corvane-username=") + User, std::string("--corvane-password=") + Password,
                 "--corvane-validate-remote-certificate" };
    }

    // A Controller over the recording worker, with the session type set as given (the
    // option's own check would refuse other cases).
    Controller& Make(const std::vector<std::string>& tokens, const char* sessionType = "remote")
    {
        // A worker moved to an ended Controller's thread cannot move again: a new one each time.
        rig.reset();
        worker = std::make_unique<SessionRecorder>();
        rig = std::make_unique<ControllerRig>(tokens);
        if (sessionType) {
            rig->options.SetString(Name::CorvaneSessionType, sessionType);
        }
        rig->services.sessionWorker = worker.get();
        return rig->Make();
    }

    static void Check(Controller& controller)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(&controller, "OnCheckNetworkStatus", Qt::DirectConnection));
    }

    static QTimer* PollTimer(Controller& controller)
    {
        return controller.findChild<QTimer*>(QStringLiteral("sessionPollTimer"));
    }

    int Starts() const { return static_cast<int>(portal->RequestsTo(QStringLiteral("/communication/")).size()); }

    // Initialized, with the inventory and the first scan done.
    static void Initialize(Controller& controller)
    {
        controller.Initialize();
        ASSERT_TRUE(WaitUntil([&] {
            return controller.IsReady();
        }));
    }

    // Outlives the Controller, which moves it to its session thread.
    std::unique_ptr<SessionRecorder> worker;
    std::unique_ptr<ControllerRig> rig;
};

TEST_F(ControllerSessionTest, ASessionStartsOnlyWithASessionTypeOtherThanLocal)
{
    const struct {
        const char* type;
        bool starts;
    } rows[] = { { nullptr, false }, { "local", false }, { "LOCAL", false }, { "Local", false }, { "Remote", true } };
    for (const auto& row : rows) {
        const std::string name = row.type ? row.type : "(not set)";
        portal->ClearRequests();
        {
            Controller& controller = Make(ConsoleTokens(), row.type);
            Check(controller); // before Initialize: nothing
            Initialize(controller);
            for (int i = 0; i < 3; ++i) {
                Check(controller);
            }
            EXPECT_EQ(Starts(), row.starts ? 1 : 0) << name;
            EXPECT_EQ(worker->GetSessionState(), row.starts ? 1 : 0) << name;
        }
        rig.reset();
    }
}

TEST_F(ControllerSessionTest, TheSessionWaitsForTheInventory)
{
    Controller& controller = Make(ConsoleTokens());
    rig->inventory.Hold();
    controller.Initialize();
    Spin(std::chrono::milliseconds(300));
    Check(controller);
    Check(controller);
    EXPECT_EQ(Starts(), 0);
    EXPECT_FALSE(controller.IsReady());
    rig->inventory.Release();
    ASSERT_TRUE(WaitUntil([&] {
        Check(controller);
        return Starts() == 1;
    }));
    EXPECT_EQ(worker->GetSessionState(), 1);
}

TEST_F(ControllerSessionTest, ALostNetworkResetsTheSessionAndOnlyAProbeOfZeroBringsItBack)
{
    Controller& controller = Make(ConsoleTokens());
    Initialize(controller);
    Check(controller);
    ASSERT_EQ(Starts(), 1);
    ASSERT_EQ(worker->GetConnectionStatus(), SessionConnection::Connected);
    EXPECT_TRUE(PollTimer(controller)->isActive());
    EXPECT_EQ(PollTimer(controller)->interval(), 1000);

    SetNetwork(false);
    Check(controller);
    EXPECT_EQ(worker->GetSessionState(), -1);
    EXPECT_EQ(worker->GetConnectionStatus(), SessionConnection::Disconnected);
    const int resets = worker->Count("resetSession");
    Check(controller); // already reset: nothing more
    EXPECT_EQ(worker->Count("resetSession"), resets);
    EXPECT_EQ(worker->Count("ProbeConnection"), 0);
    EXPECT_EQ(worker->Count("resetUsageStatisticUploadRetries"), 0);

    // Back, but the console refuses the account: no new session.
    SetNetwork(true);
    StandInPortal::Reply refused;
    refused.status = 401;
    portal->Queue(QStringLiteral("/api/time"), refused);
    Check(controller);
    EXPECT_EQ(worker->Count("ProbeConnection"), 1);
    EXPECT_EQ(Starts(), 1);
    EXPECT_EQ(worker->GetSessionState(), -1);

    // The probe succeeds: a new session, polled at its own interval.
    portal->SetSessionStartAnswer(StartAnswer(QStringLiteral("S-2"), 2));
    Check(controller);
    EXPECT_EQ(worker->Count("ProbeConnection"), 2);
    EXPECT_EQ(Starts(), 2);
    EXPECT_EQ(worker->GetSessionState(), 1);
    EXPECT_EQ(worker->GetSessionId(), QStringLiteral("S-2"));
    EXPECT_TRUE(PollTimer(controller)->isActive());
    EXPECT_EQ(PollTimer(controller)->interval(), 2000);

    // Established and connected: no probe, but the upload retries are reset at every check.
    Check(controller);
    EXPECT_EQ(worker->Count("ProbeConnection"), 2);
    EXPECT_EQ(Starts(), 2);
    EXPECT_EQ(worker->Count("resetUsageStatisticUploadRetries"), 3);
}

TEST_F(ControllerSessionTest, ASessionTheConsoleEndedIsRestartedOnlyByTheReconnectSlot)
{
    Controller& controller = Make(ConsoleTokens());
    Initialize(controller);
    Check(controller);
    ASSERT_EQ(Starts(), 1);

    portal->QueueSessionRequest(EndRequest());
    ASSERT_TRUE(WaitUntil([&] {
        return portal->EndedSessions().size() == 1 && !PollTimer(controller)->isActive();
    }));
    EXPECT_EQ(portal->EndedSessions().first(), QStringLiteral("S-1"));
    EXPECT_EQ(worker->GetSessionState(), 3);

    for (bool up : { true, false, true }) {
        SetNetwork(up);
        Check(controller);
    }
    EXPECT_EQ(Starts(), 1);
    EXPECT_EQ(worker->Count("ProbeConnection"), 0);
    EXPECT_FALSE(PollTimer(controller)->isActive());

    // Changed console settings: a new session, and it is polled again.
    portal->SetSessionStartAnswer(StartAnswer(QStringLiteral("S-3"), 3));
    controller.OnReestablishCmcConnection();
    EXPECT_EQ(Starts(), 2);
    EXPECT_EQ(worker->GetSessionState(), 1);
    EXPECT_TRUE(PollTimer(controller)->isActive());
    EXPECT_EQ(PollTimer(controller)->interval(), 3000);
    EXPECT_EQ(portal->EndedSessions().size(), 1);

    // With a running session the slot ends it first.
    controller.OnReestablishCmcConnection();
    EXPECT_EQ(portal->EndedSessions().size(), 2);
    EXPECT_EQ(Starts(), 3);
    EXPECT_EQ(worker->GetSessionState(), 1);
}

TEST_F(ControllerSessionTest, TheFirstSessionMergesEachDrivesFieldsAndAnnouncesThem)
{
    StorageDrives::Set(machine,
                       QJsonArray {
                           QJsonObject { { "number", 0 },
                                         { "personality", "ata" },
                                         { "model", "Field Disk 0" },
                                         { "serial", "FD0" },
                                         { "sectors", 4096 } },
                           QJsonObject { { "number", 1 },
                                         { "personality", "ata" },
                                         { "model", "Field Disk 1" },
                                         { "serial", "FD1" },
                                         { "sectors", 4096 } },
                       });
    std::vector<std::string> tokens = ConsoleTokens();
    tokens.insert(tokens.end(),
                  { "--user1-name=Asset", "--user1=A-17", "--user2-name=Bay", "--user2=B-3", "--user2-per-device",
                    "--enable-job-per-drive" });
    Controller& controller = Make(tokens);
    Initialize(controller);
    std::vector<std::int32_t> entities;
    for (const auto& [uuid, device] : controller.GetDevices()) {
        if (device->GetStorageDevice().AllowWiping) {
            entities.push_back(device->GetStorageDevice().EntityId);
        }
    }
    ASSERT_EQ(entities.size(), 2u);
    const int mergesBefore = worker->Count("UpdateCustomFields"); // the computer's own fields

    Check(controller);
    ASSERT_EQ(Starts(), 1);
    EXPECT_EQ(worker->Count("UpdateCustomFields"), mergesBefore + 2);
    std::vector<std::int32_t> merged;
    for (const auto& field : worker->Updated()) {
        if (field.Name == "Bay") {
            EXPECT_EQ(field.Value, "B-3");
            merged.push_back(field.EntityId);
        }
    }
    std::sort(merged.begin(), merged.end());
    std::sort(entities.begin(), entities.end());
    EXPECT_EQ(merged, entities);

    // The announcement went into the session with every stored field.
    ASSERT_TRUE(WaitUntil([&] {
        return portal->SessionMessages().filter(QStringLiteral("<action>custom_fields</action>")).size() == 1;
    })) << portal->SessionMessages().join("\n---\n").toStdString();
    const QString announcement
        = portal->SessionMessages().filter(QStringLiteral("<action>custom_fields</action>")).first();
    EXPECT_TRUE(announcement.contains(QStringLiteral("<method>SET</method>"))) << announcement.toStdString();
    EXPECT_TRUE(announcement.contains(QStringLiteral("A-17"))) << announcement.toStdString();
    EXPECT_EQ(announcement.count(QStringLiteral("B-3")), 2) << announcement.toStdString();

    // A later session announces again but merges nothing more.
    controller.OnReestablishCmcConnection();
    EXPECT_EQ(Starts(), 2);
    EXPECT_EQ(worker->Count("UpdateCustomFields"), mergesBefore + 2);
    EXPECT_EQ(portal->SessionMessages().filter(QStringLiteral("<action>custom_fields</action>")).size(), 2);
}

// Changed field settings reach the console only while a session stands: the replaced lists
// are announced once, with the new value.
TEST_F(ControllerSessionTest, ChangedFieldSettingsAreAnnouncedInAnEstablishedSession)
{
    std::vector<std::string> tokens = ConsoleTokens();
    tokens.insert(tokens.end(), { "--user1-name=Asset", "--user1=A-17" });
    Controller& controller = Make(tokens);
    Initialize(controller);
    const auto announcements = [this] {
        return portal->SessionMessages().filter(QStringLiteral("<action>custom_fields</action>"));
    };
    Check(controller);
    ASSERT_EQ(Starts(), 1);
    ASSERT_TRUE(WaitUntil([&] {
        return announcements().size() == 1;
    })) << portal->SessionMessages().join("\n---\n").toStdString();

    rig->options.SetString("user1", "A-18");
    rig->options.LoadUserFields();
    controller.OnCustomFieldsConfigurationChanged();
    ASSERT_TRUE(WaitUntil([&] {
        return announcements().size() == 2;
    })) << portal->SessionMessages().join("\n---\n").toStdString();
    const QString announcement = announcements().last();
    EXPECT_TRUE(announcement.contains(QStringLiteral("A-18"))) << announcement.toStdString();
    EXPECT_FALSE(announcement.contains(QStringLiteral("A-17"))) << announcement.toStdString();
}

TEST_F(ControllerSessionTest, AnEmptyPollSendsAStatusOnlyWhenSomethingChanged)
{
    Controller& controller = Make(ConsoleTokens());
    Initialize(controller);
    Check(controller);
    ASSERT_EQ(Starts(), 1);
    // Polled every second; nothing runs and nothing changed.
    ASSERT_TRUE(WaitUntil([&] {
        return portal->RequestsTo(QStringLiteral("/communication/sessions/S-1")).size() >= 2;
    }));
    EXPECT_EQ(worker->Count("SendStatusUpdate"), 0);

    int atEnd = -1;
    QObject::connect(&controller, &Controller::WorkflowResult, [&] {
        atEnd = worker->Count("SendStatusUpdate");
    });
    MainWorkflow& workflow = *controller.GetMainWorkflow();
    workflow.BuildFromText(QuickWorkflow, "quick");
    ASSERT_TRUE(workflow.IsValid());
    workflow.SetState(MainWorkflow::PendingStart);
    controller.RunWorkflow();
    ASSERT_TRUE(WaitUntil([&] {
        return atEnd >= 0;
    }));
    // The next empty poll sends one status, the ones after it none.
    ASSERT_TRUE(WaitUntil([&] {
        return worker->Count("SendStatusUpdate") == atEnd + 1;
    }));
    const int polls = static_cast<int>(portal->RequestsTo(QStringLiteral("/communication/sessions/S-1")).size());
    ASSERT_TRUE(WaitUntil([&] {
        return portal->RequestsTo(QStringLiteral("/communication/sessions/S-1")).size() >= polls + 2;
    }));
    EXPECT_EQ(worker->Count("SendStatusUpdate"), atEnd + 1);
    EXPECT_GE(portal->SessionMessages().size(), 2); // the start and the status
}

TEST_F(ControllerSessionTest, TheGeneratedWorkflowIsBuiltOnceAnInterfaceIsUpAndStartsAfterTheDelay)
{
    for (const char* mode : { "auto", "Auto" }) {
        SetNetwork(false);
        {
            Controller& controller = Make({ "--raid-skip", "--workflow=a,b", "--auto-start-delay=3" }, nullptr);
            rig->options.SetString(Name::OperatingMode, mode);
            MainWorkflow& workflow = *controller.GetMainWorkflow();
            std::mutex lock;
            std::vector<std::vector<std::string>> builds;
            int startedOnMainThread = -1;
            QObject::connect(&workflow, &MainWorkflow::BuildStatic, [&](std::vector<std::string> steps) {
                std::lock_guard<std::mutex> guard(lock);
                builds.push_back(steps);
            });
            QObject::connect(&workflow, &MainWorkflow::WorkflowStarted, [&] {
                std::lock_guard<std::mutex> guard(lock);
                startedOnMainThread = QThread::currentThread() == controller.thread() ? 1 : 0;
            });
            const auto buildCount = [&] {
                std::lock_guard<std::mutex> guard(lock);
                return builds.size();
            };
            Initialize(controller);
            ASSERT_TRUE(controller.IsAutomaticMode()) << mode;

            Check(controller);
            Spin(std::chrono::milliseconds(500));
            EXPECT_EQ(buildCount(), 0u) << mode;
            EXPECT_EQ(workflow.GetState(), MainWorkflow::Idle) << mode;

            SetNetwork(true);
            Check(controller);
            ASSERT_TRUE(WaitUntil([&] {
                return buildCount() == 1 && !workflow.IsBuilding();
            })) << mode;
            {
                std::lock_guard<std::mutex> guard(lock);
                EXPECT_EQ(builds[0], (std::vector<std::string> { "a", "b" })) << mode;
            }
            // The task stores the outcome right after the build returns.
            Spin(std::chrono::milliseconds(300));
            ASSERT_TRUE(workflow.IsValid()) << mode;

            // The start waits its delay while the Controller's thread goes on serving.
            int ticks = 0;
            QTimer ticker;
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                ++ticks;
            });
            ticker.start(100);
            QElapsedTimer clock;
            clock.start();
            Check(controller);
            EXPECT_EQ(workflow.GetState(), MainWorkflow::PendingStart) << mode;
            Check(controller); // pending: no second start
            ASSERT_TRUE(WaitUntil([&] {
                std::lock_guard<std::mutex> guard(lock);
                return startedOnMainThread >= 0;
            })) << mode;
            const qint64 waited = clock.elapsed();
            // A coarse timer may fire up to 5 % early.
            EXPECT_GE(waited, 2800) << mode;
            EXPECT_LT(waited, 10000) << mode;
            EXPECT_GE(ticks, 20) << mode;
            EXPECT_EQ(startedOnMainThread, 0) << mode;
            Spin(std::chrono::milliseconds(500));
            EXPECT_EQ(buildCount(), 1u) << mode;
        }
        rig.reset();
    }
}

TEST_F(ControllerSessionTest, ZkpWithoutNetworkBuildsTheLocalWorkflow)
{
    SetNetwork(false);
    const QString path = machine.Path(QStringLiteral("local.m3tson"));
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("local.m3tson"), QuickWorkflow));
    // The workflow reads its sources from the process's options.
    Options::Global().SetString(Name::OperatingMode, "zkp");
    Options::Global().SetString(Name::ZkpWorkflowPath, path.toStdString());
    Controller& controller
        = Make({ "--raid-skip", "--operating-mode=zkp", "--zkp-workflow-path=" + path.toStdString() }, nullptr);
    int started = 0;
    QObject::connect(&controller, &Controller::WorkflowStarted, [&] {
        ++started;
    });
    LogCapture log;
    Initialize(controller);
    Check(controller);
    ASSERT_TRUE(WaitUntil([&] {
        return controller.GetMainWorkflow()->IsValid();
    }));
    EXPECT_TRUE(log.Contains(QStringLiteral("Attempting to build the locally provided workflow")));
    EXPECT_FALSE(log.Contains(QStringLiteral("Attempting to build the provided workflow")));
    Spin(std::chrono::milliseconds(300));
    Check(controller);
    ASSERT_TRUE(WaitUntil([&] {
        return started == 1;
    }));
    ASSERT_TRUE(WaitUntil([&] {
        const auto state = controller.GetMainWorkflow()->GetState();
        return state == MainWorkflow::Succeeded || state == MainWorkflow::Failed;
    }));
}

TEST_F(ControllerSessionTest, AFailedBuildIsShownOnceAndTheReconnectSlotLetsZkpTryAgain)
{
    Options::Global().SetString(Name::OperatingMode, "zkp");
    Options::Global().SetString(Name::ZkpWorkflow, "missing.m3tson");
    Controller& controller = Make({ "--raid-skip", "--operating-mode=zkp", "--zkp-workflow=missing.m3tson" }, nullptr);
    std::mutex lock;
    QStringList messages;
    int builds = 0;
    QObject::connect(&controller, &Controller::MessageUser,
                     [&](QString type, QString header, QString message, int dismiss) {
                         std::lock_guard<std::mutex> guard(lock);
                         messages.append(QStringLiteral("%1|%2|%3|%4").arg(type, header, message).arg(dismiss));
                     });
    QObject::connect(controller.GetMainWorkflow(), &MainWorkflow::Build, [&] {
        std::lock_guard<std::mutex> guard(lock);
        ++builds;
    });
    const auto seen = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return std::make_pair(builds, static_cast<int>(messages.size()));
    };
    Initialize(controller);
    for (int i = 0; i < 5; ++i) {
        Check(controller);
        Spin(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(WaitUntil([&] {
        return seen().second == 1;
    }));
    Spin(std::chrono::milliseconds(300));
    EXPECT_EQ(seen(), std::make_pair(1, 1));
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(messages[0],
                  QStringLiteral("error|Workflow Error Encountered|Workflow 'missing.m3tson' couldn't be "
                                 "found!|0"));
    }

    controller.OnReestablishCmcConnection();
    EXPECT_FALSE(controller.GetMainWorkflow()->IsNotFound());
    for (int i = 0; i < 3; ++i) {
        Check(controller);
        Spin(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(WaitUntil([&] {
        return seen().second == 2;
    }));
    Spin(std::chrono::milliseconds(300));
    EXPECT_EQ(seen(), std::make_pair(2, 2));
}

TEST_F(ControllerSessionTest, OnlyALostProgressLinkIsReported)
{
    Controller& controller = Make({ "--raid-skip" }, nullptr);
    int errors = 0;
    QObject::connect(&controller, &Controller::WebSocketConnectionError, [&] {
        ++errors;
    });
    controller.OnWebSocketConnectionStatus(true);
    EXPECT_EQ(errors, 0);
    controller.OnWebSocketConnectionStatus(false);
    EXPECT_EQ(errors, 1);
}

} // namespace
