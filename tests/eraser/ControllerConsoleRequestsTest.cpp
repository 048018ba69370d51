#include "eraser/Controller.h"

#include "Workflow/MainWorkflow.h"

#include "support/controller/ControllerRig.h"
#include "support/EraseTestDrives.h"
#include "support/LogCapture.h"
#include "support/StandInPortal.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"
#include "support/TrustedPortalTest.h"

#include <QDomDocument>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

using Workflows::MainWorkflow;

namespace {

// Also notes the main workflow's state at the moment each message is handed over.
class StateAtSendWorker : public RecordingSessionWorker {
public:
    void SendSessionMessage(const QString& message) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            Controller* owner = controller.load();
            states.push_back(owner ? owner->GetMainWorkflow()->GetState() : -1);
        }
        RecordingSessionWorker::SendSessionMessage(message);
    }
    std::vector<int> States()
    {
        std::lock_guard<std::mutex> guard(lock);
        return states;
    }
    std::atomic<Controller*> controller { nullptr };

private:
    std::mutex lock;
    std::vector<int> states;
};

QDomElement Envelope(const QString& message)
{
    QDomDocument document;
    if (!document.setContent(message))
        return {};
    return document.documentElement().firstChildElement("corvane_message");
}

QString Service(const QDomElement& envelope, const char* part)
{
    return envelope.firstChildElement("recipient").firstChildElement("service").firstChildElement(part).text();
}

QString Field(const QDomElement& envelope, const char* name)
{
    return envelope.firstChildElement("message").firstChildElement(name).text();
}

std::string Workflow(int sleepMs)
{
    return R"({"name":"From the console","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},)"
           R"({"item_id":1,"itemType":"Sleep","sleepDuration":)"
        + std::to_string(sleepMs)
        + R"(,"itemAtOk":9},{"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})";
}

Common::DataStructs::UserField NumberedField(int index, const std::string& value, std::int32_t entity)
{
    Common::DataStructs::UserField field;
    field.Index = index;
    field.Name = "Field " + std::to_string(index);
    field.Value = value;
    field.EntityId = entity;
    return field;
}

// Stored fields by (entity, index), their values.
std::map<std::pair<std::int32_t, int>, std::string> StoredFields(const CommunicationSessionWorker& worker)
{
    std::map<std::pair<std::int32_t, int>, std::string> stored;
    for (const auto& field : worker.GetCustomFields())
        stored[{ field.EntityId, field.Index }] = field.Value;
    return stored;
}

} // namespace

// Requests that reach the stand-in portal over TLS: the workflow fetched by id and the
// connection test.
class ControllerConsoleRequestsTest : public TrustedPortalTest<> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartPortal(QStringLiteral("console"), QStringLiteral("console-Secret")));
        // The workflow fetches with the process-wide settings.
        UseAsConsole("console", "console-Secret");
    }
};

TEST_F(ControllerConsoleRequestsTest, AWorkflowByIdIsAnsweredOnceItsRunHasStarted)
{
    portal->AddWorkflow(42, QStringLiteral("Console"), QByteArray::fromStdString(Workflow(1500)));
    // Outlives the Controller, which ends its session when it goes.
    StateAtSendWorker worker;
    ControllerRig rig({ "--raid-skip" });
    rig.services.sessionWorker = &worker;
    Controller& controller = rig.Make();
    worker.controller = &controller;
    std::atomic<int> started { 0 };
    std::atomic<int> results { 0 };
    QObject::connect(&controller, &Controller::WorkflowStarted, [&] {
        ++started;
    });
    QObject::connect(&controller, &Controller::WorkflowResult, [&](QString, QString) {
        ++results;
    });
    MainWorkflow& workflow = *controller.GetMainWorkflow();
    const auto answers = [&] {
        return worker.SessionMessages();
    };

    controller.onWorkflowRequested(42);
    ASSERT_TRUE(WaitUntil([&] {
        return answers().size() == 1;
    }));
    // Built before the run was started (status 0: idle), sent after it (state no longer idle).
    QDomElement answer = Envelope(answers()[0]);
    EXPECT_EQ(Service(answer, "action"), "execute_workflow");
    EXPECT_EQ(Field(answer, "id"), "42");
    EXPECT_EQ(Field(answer, "status"), "0");
    EXPECT_GE(worker.States()[0], MainWorkflow::PendingStart);
    EXPECT_EQ(workflow.GetName(), "From the console");
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/api/workflow/42")).size(), 1);

    // While it runs: nothing is fetched or started again, and the console still hears its state.
    ASSERT_TRUE(WaitUntil([&] {
        return workflow.IsRunning();
    }));
    controller.onWorkflowRequested(42);
    ASSERT_TRUE(WaitUntil([&] {
        return answers().size() == 2;
    }));
    EXPECT_EQ(Field(Envelope(answers()[1]), "status"), "3");
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/api/workflow/42")).size(), 1);
    ASSERT_TRUE(WaitUntil([&] {
        return results == 1;
    }));
    EXPECT_EQ(started, 1);

    // An id the portal does not know: the answer says so and nothing runs.
    controller.onWorkflowRequested(43);
    ASSERT_TRUE(WaitUntil([&] {
        return answers().size() == 3;
    }));
    answer = Envelope(answers()[2]);
    EXPECT_EQ(Field(answer, "id"), "42");
    EXPECT_EQ(Field(answer, "status"), "2");
    Spin(std::chrono::milliseconds(500));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(results, 1);
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/api/workflow/43")).size(), 1);
}

// Two requests in a row, the second before the first's run has begun: the second finds
// the run starting, answers with its state and neither fetches nor starts anything.
TEST_F(ControllerConsoleRequestsTest, TwoRequestsInARowStartOneRun)
{
    portal->AddWorkflow(42, QStringLiteral("Console"), QByteArray::fromStdString(Workflow(500)));
    StateAtSendWorker worker;
    ControllerRig rig({ "--raid-skip" });
    rig.services.sessionWorker = &worker;
    Controller& controller = rig.Make();
    worker.controller = &controller;
    std::atomic<int> started { 0 };
    std::atomic<int> results { 0 };
    QObject::connect(&controller, &Controller::WorkflowStarted, [&] {
        ++started;
    });
    QObject::connect(&controller, &Controller::WorkflowResult, [&](QString, QString) {
        ++results;
    });

    controller.onWorkflowRequested(42);
    controller.onWorkflowRequested(42);
    ASSERT_TRUE(WaitUntil([&] {
        return worker.SessionMessages().size() == 2 && results >= 1;
    }));
    const auto answers = worker.SessionMessages();
    EXPECT_EQ(Field(Envelope(answers[0]), "status"), "0");
    EXPECT_EQ(Field(Envelope(answers[1]), "status"), "3");
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/api/workflow/42")).size(), 1);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(controller.GetMainWorkflow()->GetState(), MainWorkflow::Succeeded);
}

TEST_F(ControllerConsoleRequestsTest, TheConnectionTestAnswersWithTheUrlOrTheConsolesResult)
{
    ControllerRig rig({ "--raid-skip" });
    Controller& controller = rig.Make();
    std::mutex lock;
    std::vector<Common::DataStructs::StatusMessage> answers;
    QObject::connect(&controller, &Controller::CmcCommunicationTestFinished,
                     [&](Common::DataStructs::StatusMessage answer) {
                         std::lock_guard<std::mutex> guard(lock);
                         answers.push_back(answer);
                     });
    const auto count = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return answers.size();
    };

    controller.OnTestCmcCommunication(portal->HttpsUrl(), "console", "console-Secret", true);
    ASSERT_TRUE(WaitUntil([&] {
        return count() == 1;
    }));
    controller.OnTestCmcCommunication(portal->HttpsUrl(), "console", "wrong", true);
    ASSERT_TRUE(WaitUntil([&] {
        return count() == 2;
    }));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_TRUE(answers[0].Success);
    EXPECT_EQ(answers[0].Message,
              "A test connection to '" + portal->HttpsUrl().toStdString() + "' was established successfully.");
    EXPECT_FALSE(answers[1].Success);
    EXPECT_EQ(answers[1].Message, "Unauthorized");
    // The session's own settings were not used or changed.
    EXPECT_EQ(rig.worker.Count("SetConsoleSettings"), 0);
}

TEST(ControllerConsoleShutdownTest, AcceptedWhenForcedOrNothingPending)
{
    struct Row {
        bool force;
        bool pending;
        bool restart;
        bool accepted;
    };
    const Row rows[] = {
        { false, false, false, true }, { false, false, true, true }, { false, true, false, false },
        { false, true, true, false },  { true, true, false, true },  { true, true, true, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "force " << row.force << " pending " << row.pending << " restart "
                                        << row.restart);
        TestMachine machine;
        ControllerRig rig({ "--raid-skip" });
        Controller& controller = rig.Make();
        if (row.pending)
            controller.NotifyTestingSessionStarted("session", Options());
        controller.onShutdownRequested(row.force, row.restart);
        ASSERT_TRUE(WaitUntil([&] {
            return rig.worker.SessionMessages().size() == 1;
        }));
        const QDomElement answer = Envelope(rig.worker.SessionMessages()[0]);
        EXPECT_EQ(Service(answer, "method"), "CONTROL");
        EXPECT_EQ(Service(answer, "action"), "shutdown");
        EXPECT_EQ(Field(answer, "status"), row.accepted ? "true" : "false");
        Spin(std::chrono::milliseconds(200));
        const QString events = machine.Events().join('\n');
        EXPECT_EQ(events.contains("restart"), row.accepted && row.restart) << events.toStdString();
        EXPECT_EQ(events.contains("shutdown"), row.accepted && !row.restart) << events.toStdString();
    }
}

TEST(ControllerCustomFieldsTest, ConsoleValuesReachTheOptionsOnlyForUserFieldsOneToTen)
{
    TestMachine machine;
    ControllerRig rig(
        { "--raid-skip", "--user3-name=Asset", "--user3=old", "--user4-name=Bay", "--user4=B1", "--user5-name=Note" });
    rig.options.LoadUserFields();
    Controller& controller = rig.Make();
    LogCapture capture;

    controller.onCustomFieldsUpdateRequested({
        NumberedField(3, "new", 7),
        // Equal to the option's current (empty) text: nothing written, still kept and answered.
        NumberedField(5, "", 7),
        NumberedField(0, "zero", 7),
        NumberedField(11, "eleven", 7),
        NumberedField(4, "two\nlines", 7),
        NumberedField(4, "tab\there", 7),
    });

    EXPECT_EQ(rig.options.GetString("user3"), "new");
    EXPECT_FALSE(rig.options.IsSet("user5"));
    EXPECT_FALSE(rig.options.IsSet("user0"));
    EXPECT_FALSE(rig.options.IsSet("user11"));
    EXPECT_EQ(rig.options.GetString("user4"), "B1");
    EXPECT_TRUE(capture.Contains("Refusing a console value with a control character for custom field 4"));
    // The option set's own field list follows the options.
    std::map<int, std::string> listed;
    for (const auto& field : rig.options.GetUserFields())
        listed[field.Index] = field.Value;
    EXPECT_EQ(listed[3], "new");
    EXPECT_EQ(listed[4], "B1");

    const auto stored = StoredFields(rig.worker);
    EXPECT_EQ(stored, (std::map<std::pair<std::int32_t, int>, std::string> { { { 7, 3 }, "new" }, { { 7, 5 }, "" } }));
    ASSERT_EQ(rig.worker.SessionMessages().size(), 1);
    const QDomElement answer = Envelope(rig.worker.SessionMessages()[0]);
    EXPECT_EQ(Service(answer, "method"), "CONTROL");
    EXPECT_EQ(Service(answer, "action"), "custom_fields");
}

TEST(ControllerCustomFieldsTest, ChangedSettingsReplaceTheComputersAndEachErasableDrivesFields)
{
    TestMachine machine;
    StorageDrives::Set(machine,
                       QJsonArray { EraseTestDrives::Entry(EraseTestDrives::Kind::AtaSsd, 0),
                                    EraseTestDrives::Entry(EraseTestDrives::Kind::AtaHdd, 1) },
                       1.0);
    ControllerRig rig({ "--raid-skip", "--user1-name=Asset", "--user1=A-1", "--user2-name=Bay", "--user2=B",
                        "--user2-per-device=true" });
    rig.options.LoadUserFields();
    Controller& controller = rig.Make();
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady() && controller.GetDevices().size() == 2;
    }));
    const std::int32_t computer = rig.inventory.GetComputer().EntityId;
    std::vector<std::int32_t> drives;
    for (const auto& [uuid, device] : controller.GetDevices()) {
        ASSERT_TRUE(device->GetStorageDevice().AllowWiping);
        drives.push_back(device->GetStorageDevice().EntityId);
    }
    ASSERT_GT(drives[0], 0);
    ASSERT_NE(drives[0], drives[1]);

    // A field the settings no longer hold goes with the replaced list.
    rig.worker.SetCustomFields(computer, { NumberedField(9, "stale", computer) });
    rig.options.SetString("user1", "A-2");
    rig.options.LoadUserFields();
    const int messages = rig.worker.SessionMessages().size();
    controller.OnCustomFieldsConfigurationChanged();

    const std::map<std::pair<std::int32_t, int>, std::string> expected { { { computer, 1 }, "A-2" },
                                                                         { { drives[0], 2 }, "B" },
                                                                         { { drives[1], 2 }, "B" } };
    EXPECT_EQ(StoredFields(rig.worker), expected);
    // Without a session the console hears nothing.
    EXPECT_EQ(rig.worker.SessionMessages().size(), messages);
}
