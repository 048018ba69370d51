/*
 * Tests the Diagnose item in two ways. DiagnoseItemTest builds the item from JSON keys alone and
 * looks at the options, test count, error and recorded parameters that its constructor leaves.
 * DiagnoseRunTest puts the item in a whole workflow on a scripted host, which plays back session
 * results, and looks at the final state, the reports handed back and the order of host calls. The
 * host has to be told that it can run sessions before the workflow starts, or the item fails at
 * once.
 */
#include "Workflow/Diagnose.h"

#include "Workflow/MainWorkflow.h"
#include "Workflow/Unsupported.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/JsonReader.h"

#include "Workflow/WorkflowTestSupport.h"
#include "support/ScriptedWorkflowHost.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

using Common::DataStructs::TestResultInfo;
using Workflows::Diagnose;
using Workflows::MainWorkflow;
namespace Name = Common::OptionNames;

namespace {

// Codes for TestResultInfo::Result. In the run tests a Skipped result makes the item fail while
// NotPerformed does not, so the two cannot be swapped.
constexpr int Pass = 0;
constexpr int Fail = 1;
constexpr int Skipped = 2;
constexpr int NotPerformed = 3;

TestResultInfo Result(int id, int result)
{
    TestResultInfo info;
    info.Id = id;
    info.Result = result;
    return info;
}

std::vector<std::pair<std::string, std::string>> DiagnoseParameters(const Workflows::WorkflowItem& item)
{
    std::vector<std::pair<std::string, std::string>> parameters;
    for (const auto& parameter : item.GetBlob()->Parameters)
        parameters.emplace_back(parameter.Key, parameter.Value);
    return parameters;
}

// The item built from its keys alone, owned by a workflow on the scripted host.
class DiagnoseItemTest : public ::testing::Test {
protected:
    std::unique_ptr<Diagnose> Make(const std::string& keys)
    {
        // keys is a bare list of JSON members, joined with a comma only when there are some. The
        // id 1 and the links 2 and 3 are what the clone test expects to find in the copy.
        const std::string text = R"({"item_id":1,"itemType":"Diagnose","itemAtOk":2,"itemAtFail":3)"
            + (keys.empty() ? std::string() : "," + keys) + "}";
        rapidjson::Document document;
        // Not a fatal assertion, since those return without a value and this function has to
        // return an item.
        EXPECT_TRUE(Common::Utils::JsonReader::Parse(text, document)) << text;
        // document ends with this call, so the item has to take what it needs from it while it is
        // built.
        return std::make_unique<Diagnose>(document, &workflow);
    }

    // Declared before workflow, which gets its address, and so also destroyed after it.
    ScriptedWorkflowHost host;
    MainWorkflow workflow { &host };
};

// Expected option values; an empty optional means the option is not set.
using Expected = std::map<std::string, std::optional<std::string>>;

// Gives an option's value as text so that one table can hold strings, numbers and flags: the
// number 2 becomes the text 2, a set flag the text true.
std::optional<std::string> OptionText(const Options& options, const std::string& name)
{
    // Asked first, because at() throws for a name that is not in the store.
    if (!options.IsSet(name))
        return std::nullopt;
    const auto value = options.GetStore().at(name).value();
    // The pointer form of any_cast gives null when the type does not match, so the types can be
    // tried in turn without exceptions.
    if (const auto* text = boost::any_cast<std::string>(&value))
        return *text;
    if (const auto* number = boost::any_cast<int>(&value))
        return std::to_string(*number);
    if (const auto* flag = boost::any_cast<bool>(&value))
        return *flag ? "true" : "false";
    // Equals no expected value in the table, so an option of another type shows up as a failed
    // comparison.
    return "<other>";
}

} // namespace

// Test names are matched with their case: Battery is refused although battery is a test. A refused
// sub-option leaves its test switched on and counted, as with the discharge duration -60. A
// refused test name is recorded as a parameter when it is a string, but it is not counted and ends
// the list.
TEST_F(DiagnoseItemTest, KeysBecomeTheSessionsOptionsAndParameters)
{
    struct Row {
        const char* keys;
        const char* error; // empty: no error
        // Tests switched on by the keys; speaker and bios_logo are accepted without an error but
        // not counted.
        int count;
        // An option not named here is not compared; std::nullopt demands that the option is not
        // set.
        Expected options;
        // Compared as a whole and in order; an empty list means that the row does not check them.
        std::vector<std::pair<std::string, std::string>> parameters;
    };
    // These strings have to outlive rows, which keeps only the pointers from c_str().
    const std::string invalidThreshold = "Contains an invalid value for the battery discharge test's sub-option: "
                                         "'threshold'.";
    const std::string invalidHealth = "Contains an invalid value for the battery health test's sub-option: "
                                      "'threshold'.";
    const std::string invalidDuration = "Contains an invalid value for the battery discharge test's sub-option: "
                                        "'duration'.";
    const std::string invalidCpuDuration = "Contains an invalid value for the cpu stress test's sub-option: "
                                           "'duration'.";
    // A duration is stored divided by 60 with the remainder dropped, and never as less than 1: 90
    // gives 1 and 150 gives 2. Both 0 and -30 divide to 0 and are stored as 1, while -60 gives -1
    // and is refused.
    const Row rows[] = {
        { R"("defaultAction":"Skip")",
          "",
          0,
          { { Name::TestDefaultAction, "skipped" } },
          { { "defaultAction", "skipped" } } },
        { R"("defaultAction":"PASS")",
          "",
          0,
          { { Name::TestDefaultAction, "PASS" } },
          { { "defaultAction", "PASS" } } },
        // Invalid, and still stored and recorded; the list is read on.
        { R"("defaultAction":"maybe","hardwareTests":[{"name":"display"}])",
          "'defaultAction' contains an invalid value.",
          1,
          { { Name::TestDefaultAction, "maybe" }, { Name::TestDisplay, "true" } },
          { { "defaultAction", "maybe" }, { "hardwareTests.name", "display" } } },
        { R"("defaultAction":3)", "'defaultAction' contains an invalid value.", 0, {}, {} },
        { R"("hardwareTests":[{"name":"speaker"},{"name":"network","targets":"127.0.0.1"}])",
          "",
          1,
          { { Name::TestSpeakers, std::nullopt },
            { Name::TestEthernet, "true" },
            { Name::TestEthernetTarget, "127.0.0.1" } },
          { { "defaultAction", "none" },
            { "hardwareTests.name", "speaker" },
            { "hardwareTests.name", "network" },
            { "hardwareTests.network.targets", "127.0.0.1" } } },
        { R"("hardwareTests":[{"name":"Battery"}])",
          "Encountered an invalid test 'Battery'",
          0,
          { { Name::TestBatteryHealth, std::nullopt } },
          { { "defaultAction", "none" }, { "hardwareTests.name", "Battery" } } },
        { R"("hardwareTests":[{"name":"battery_discharge","duration":90}])",
          "",
          1,
          { { Name::TestBattery, "true" }, { Name::TestBatteryDischargeDuration, "1" } },
          { { "defaultAction", "none" },
            { "hardwareTests.name", "battery_discharge" },
            { "hardwareTests.battery_discharge.duration", "1" } } },
        { R"("hardwareTests":[{"name":"battery_discharge","duration":150}])",
          "",
          1,
          { { Name::TestBatteryDischargeDuration, "2" } },
          {} },
        { R"("hardwareTests":[{"name":"battery_discharge","duration":0}])",
          "",
          1,
          { { Name::TestBatteryDischargeDuration, "1" } },
          {} },
        { R"("hardwareTests":[{"name":"battery_discharge","duration":-30}])",
          "",
          1,
          { { Name::TestBatteryDischargeDuration, "1" } },
          {} },
        { R"("hardwareTests":[{"name":"battery_discharge","duration":-60}])",
          invalidDuration.c_str(),
          1,
          { { Name::TestBattery, "true" }, { Name::TestBatteryDischargeDuration, std::nullopt } },
          {} },
        { R"("hardwareTests":[{"name":"battery_discharge","threshold":0},{"name":"battery","threshold":100}])",
          "",
          2,
          { { Name::TestBatteryAllowablePercentDischarged, "0" }, { Name::TestBatteryHealthMinimum, "100" } },
          { { "defaultAction", "none" },
            { "hardwareTests.name", "battery_discharge" },
            { "hardwareTests.battery_discharge.threshold", "0" },
            { "hardwareTests.name", "battery" },
            { "hardwareTests.battery.threshold", "100" } } },
        { R"("hardwareTests":[{"name":"battery_discharge","threshold":101}])", invalidThreshold.c_str(), 1, {}, {} },
        { R"("hardwareTests":[{"name":"battery","threshold":-1}])",
          invalidHealth.c_str(),
          1,
          { { Name::TestBatteryHealthMinimum, std::nullopt } },
          {} },
        { R"("hardwareTests":[{"name":"keyboard","formfactor":"Compact","language":"FI"}])",
          "",
          1,
          { { Name::TestKeyboardFormFactor, "Compact" }, { Name::TestKeyboardLanguage, "FI" } },
          { { "defaultAction", "none" },
            { "hardwareTests.name", "keyboard" },
            { "hardwareTests.keyboard.formfactor", "Compact" },
            { "hardwareTests.keyboard.language", "FI" } } },
        // The form factor is checked first.
        { R"("hardwareTests":[{"name":"keyboard","formfactor":"tiny","language":"uk"}])",
          "Contains an invalid value for the keyboard test's sub-option: 'form factor'.",
          1,
          { { Name::TestKeyboardLanguage, std::nullopt } },
          {} },
        { R"("hardwareTests":[{"name":"keyboard","language":"uk"}])",
          "Contains an invalid value for the keyboard test's sub-option: 'language'.",
          1,
          {},
          {} },
        // An invalid third entry keeps what the first two set and ends the list.
        { R"("hardwareTests":[{"name":"cpu_stress","duration":120,"threshold":5},{"name":"wifi"},)"
          R"({"name":"nope"},{"name":"webcam"}])",
          "Encountered an invalid test 'nope'",
          2,
          { { Name::TestProcessor, "true" },
            { Name::TestProcessorDuration, "2" },
            { Name::TestWireless, "true" },
            { Name::TestWebcam, std::nullopt } },
          { { "defaultAction", "none" },
            { "hardwareTests.name", "cpu_stress" },
            { "hardwareTests.cpu_stress.duration", "2" },
            { "hardwareTests.name", "wifi" },
            { "hardwareTests.name", "nope" } } },
        // Values of the wrong JSON type are invalid values.
        { R"("hardwareTests":{"name":"wifi"})", "Encountered an invalid test ''", 0, {}, {} },
        { R"("hardwareTests":[{"name":7}])", "Encountered an invalid test ''", 0, {}, {} },
        { R"("hardwareTests":["wifi"])", "Encountered an invalid test ''", 0, {}, {} },
        { R"("hardwareTests":[{"name":"battery","threshold":"50"}])", invalidHealth.c_str(), 1, {}, {} },
        { R"("hardwareTests":[{"name":"cpu_stress","duration":90.5}])", invalidCpuDuration.c_str(), 1, {}, {} },
        { R"("hardwareTests":[{"name":"keyboard","formfactor":1}])",
          "Contains an invalid value for the keyboard test's sub-option: 'form factor'.",
          1,
          {},
          {} },
        { R"("hardwareTests":[{"name":"network","targets":["a"]}])",
          "Contains an invalid value for the network test's sub-option: 'targets'.",
          1,
          { { Name::TestEthernetTarget, std::nullopt } },
          {} },
        { R"("hardwareTests":[{"name":"usb_ports","read":true,"write":true},{"name":"pointing_devices"},)"
          R"({"name":"sound"},{"name":"microphone"},{"name":"bios_logo"}])",
          "",
          4,
          { { Name::TestUsbPorts, "true" },
            { Name::TestMouse, "true" },
            { Name::TestSpeakers, "true" },
            { Name::TestMicrophone, "true" } },
          {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        const auto item = Make(row.keys);
        EXPECT_EQ(item->HasError(), *row.error != '\0');
        EXPECT_EQ(item->GetErrorMessage().toStdString(), row.error);
        EXPECT_EQ(item->GetTestCount(), row.count);
        for (const auto& [name, value] : row.options)
            EXPECT_EQ(OptionText(item->GetOptions(), name), value) << name;
        if (!row.parameters.empty()) {
            EXPECT_EQ(DiagnoseParameters(*item), row.parameters);
        }
    }
}

TEST_F(DiagnoseItemTest, TestsOnInTheGlobalOptionsStayOnAndAnAbsentActionKeepsTheGlobalOne)
{
    // The changes below reach the whole process. The saved copy is put back as soon as the item is
    // built and before the checks, so a failed check cannot leave them to other tests.
    Options saved = Options::Global();
    Options::Global().SetBool(Name::TestMemory, true);
    Options::Global().SetString(Name::TestDefaultAction, "fail");
    const auto item = Make(R"("hardwareTests":[{"name":"wifi"}])");
    // Built once: the global options changing back does not reach the item.
    Options::Global() = saved;
    EXPECT_TRUE(item->GetOptions().GetBool(Name::TestMemory));
    EXPECT_TRUE(item->GetOptions().GetBool(Name::TestWireless));
    EXPECT_EQ(item->GetOptions().GetString(Name::TestDefaultAction), "fail");
    // The parameter records what the item's keys said, so it is none here although the option in
    // force is fail.
    EXPECT_EQ(DiagnoseParameters(*item).front(), std::make_pair(std::string("defaultAction"), std::string("none")));
}

TEST_F(DiagnoseItemTest, APerDeviceCopyIsAnUnsupportedItemWithTheSameIdAndLinks)
{
    const auto item = Make(R"("hardwareTests":[{"name":"wifi"}])");
    MainWorkflow copyOwner(&workflow, &host);
    const auto copy = item->Clone(&copyOwner);
    const auto* unsupported = qobject_cast<Workflows::Unsupported*>(copy.get());
    ASSERT_NE(unsupported, nullptr);
    EXPECT_EQ(unsupported->GetOwner(), &copyOwner);
    EXPECT_EQ(unsupported->GetItemId(), 1);
    EXPECT_EQ(unsupported->GetItemAtOk(), 2);
    EXPECT_EQ(unsupported->GetItemAtFail(), 3);
    EXPECT_EQ(unsupported->GetOriginalType(), "Diagnose");
    // The replacing item succeeds, so a drive's workflow passes over the session and goes on.
    EXPECT_TRUE(copy->Run());
}

namespace {

// Booted, then one Diagnose item per set of keys, each leading to the next on success;
// a failure ends the run without its Finalize item (9), so the run fails.
// A workflow keeps its report from run to run: each case takes a new one.
struct DiagnoseRun {
    bool Run(const std::vector<std::string>& diagnoseKeys)
    {
        std::string objects = R"({"item_id":0,"itemType":"Booted","itemAtOk":1})";
        for (std::size_t i = 0; i < diagnoseKeys.size(); ++i) {
            const int id = static_cast<int>(i) + 1;
            // The last item leads to Finalize, the others to the next id: with two sets of keys
            // the path is 0, 1, 2, 9. More than eight sets would give a Diagnose item the id 9,
            // which Finalize already has.
            const int next = i + 1 == diagnoseKeys.size() ? 9 : id + 1;
            objects += R"(,{"item_id":)" + std::to_string(id) + R"(,"itemType":"Diagnose","itemAtOk":)"
                + std::to_string(next) + R"(,"itemAtFail":-1)"
                + (diagnoseKeys[i].empty() ? std::string() : "," + diagnoseKeys[i]) + "}";
        }
        objects += R"(,{"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1})";
        workflow.BuildFromText(R"({"name":"Diagnosing","startItem":"Booted","reportToXml":true,"objects":[)" + objects
                                   + "]}",
                               QStringLiteral("Diagnosing"));
        EXPECT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
        workflow.SetState(MainWorkflow::PendingStart);
        // The state is read straight after this call, so it must not return before the run is
        // over.
        OnPoolThread([this] {
            emit workflow.RunWorkflow();
        });
        return workflow.GetState() == MainWorkflow::Succeeded;
    }

    // Cuts each matching call to its first two words, so NotifyJobsComplete 1 keeps its number and
    // later arguments do not matter.
    QStringList CallsStartingWith(const QString& prefix) const
    {
        QStringList calls;
        for (const QString& call : host.Calls())
            if (call.startsWith(prefix))
                calls << call.section(QLatin1Char(' '), 0, 1);
        return calls;
    }

    std::string StatusOf(int id) const { return workflow.GetItem(id)->GetBlob()->Result; }

    ScriptedWorkflowHost host;
    MainWorkflow workflow { &host };
};

} // namespace

TEST(DiagnoseRunTest, SucceedsOnlyWhenTheSessionSucceededAndNothingWasSkipped)
{
    struct Row {
        const char* name;
        std::vector<TestResultInfo> results;
        bool success;
    };
    // One skipped test is enough for a failure even when the others passed, but a test not
    // performed does not count against the session.
    const Row rows[] = {
        { "all passed", { Result(1002, Pass), Result(9001, Pass) }, true },
        { "one skipped", { Result(1002, Pass), Result(9001, Skipped) }, false },
        { "all skipped", { Result(1002, Skipped) }, false },
        { "one failed", { Result(1002, Fail), Result(9001, Pass) }, false },
        { "one not performed", { Result(1002, Pass), Result(9001, NotPerformed) }, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DiagnoseRun run;
        ScriptedWorkflowHost& host = run.host;
        // Has to come before the run: without it the item fails before it opens a session.
        host.SetTestingSessionRunner(true);
        host.ScriptSessionResults({ row.results });
        EXPECT_EQ(run.Run({ R"("defaultAction":"pass","hardwareTests":[{"name":"network","targets":"127.0.0.1"}])" }),
                  row.success);
        EXPECT_EQ(run.StatusOf(1), row.success ? "success" : "fail");

        // The options as the session got them, which shows that the item's keys reached it and
        // were not just stored in the item.
        const Options session = host.TestingSessionOptions().back();
        EXPECT_TRUE(session.GetBool(Name::TestEthernet));
        EXPECT_EQ(session.GetString(Name::TestEthernetTarget), "127.0.0.1");
        EXPECT_EQ(session.GetString(Name::TestDefaultAction), "pass");

        // The report handed back holds the session's results and the workflow record.
        const auto added = host.AddedReports();
        // Stops the test here when there is no report, as back() on an empty list is undefined.
        ASSERT_FALSE(added.empty());
        const auto job = added.back().report.Jobs.front();
        ASSERT_EQ(job->Operations.size(), 1u);
        ASSERT_TRUE(job->Operations.front()->HardwareTestOperation);
        // The count has to match in the failing rows too, so the results are kept whatever the
        // outcome.
        EXPECT_EQ(job->Operations.front()->HardwareTestOperation->Results.size(), row.results.size());
        ASSERT_TRUE(job->Workflow);
        EXPECT_EQ(job->Workflow->Name, "Diagnosing");

        // The session is opened, waited for and handed back in this order.
        const QStringList expected { "CreateTestingSessionOperation", "NotifyTestingSessionStarted",
                                     "SetActiveWorkflow diagnostics", "NotifyJobsComplete 1", "AddReportingOperation" };
        // Other host calls are left out of the comparison. SetActiveWorkflow and
        // NotifyJobsComplete keep their argument; the remaining ones are cut to their name, so
        // their arguments are not checked.
        QStringList calls;
        for (const QString& call : host.Calls()) {
            const QString head = call.section(QLatin1Char(' '), 0, 0);
            if (QStringList { "CreateTestingSessionOperation", "NotifyTestingSessionStarted", "SetActiveWorkflow",
                              "NotifyJobsComplete", "AddReportingOperation" }
                    .contains(head))
                calls << (head == "SetActiveWorkflow" || head == "NotifyJobsComplete" ? call : head);
        }
        EXPECT_EQ(calls, expected);
    }
}

TEST(DiagnoseRunTest, WithoutASessionRunnerTheItemFailsAtOnce)
{
    DiagnoseRun fixture;
    ScriptedWorkflowHost& host = fixture.host;
    MainWorkflow& workflow = fixture.workflow;
    // Results are ready, so it is the missing session runner that makes the item fail.
    host.ScriptSessionResults({ { Result(1002, Pass) } });
    EXPECT_FALSE(fixture.Run({ R"("hardwareTests":[{"name":"network"}])" }));
    EXPECT_EQ(fixture.StatusOf(1), "fail");
    EXPECT_EQ(workflow.GetItem(1)->GetErrorMessage(), "No front end runs hardware testing sessions");
    // The run ended on the item's failure, so the item's message is also the workflow's.
    EXPECT_EQ(workflow.GetErrorMessage(), "No front end runs hardware testing sessions");
    // No session was opened, so nothing waits for one and no report is left behind.
    EXPECT_TRUE(fixture.CallsStartingWith("CreateTestingSessionOperation").isEmpty());
    EXPECT_TRUE(fixture.CallsStartingWith("NotifyTestingSessionStarted").isEmpty());
    EXPECT_TRUE(host.AddedReports().empty());
}

TEST(DiagnoseRunTest, ASecondSessionMergesIntoTheFirstOperation)
{
    DiagnoseRun fixture;
    ScriptedWorkflowHost& host = fixture.host;
    MainWorkflow& workflow = fixture.workflow;
    host.SetTestingSessionRunner(true);
    // The second session does not perform 1002, repeats 9001 with another result and adds 9002.
    // The first list is not in ascending id, so the sorting of the merged results is checked as
    // well.
    host.ScriptSessionResults({ { Result(9001, Fail), Result(1002, Pass) },
                                { Result(1002, NotPerformed), Result(9001, Pass), Result(9002, Pass) } });
    // The first session failed a test: its item takes the failure link; a workflow that
    // goes on to the second needs both to lead on, so each item goes to the next.
    workflow.BuildFromText(
        R"({"name":"Twice","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},)"
        R"({"item_id":1,"itemType":"Diagnose","itemAtOk":2,"itemAtFail":2},)"
        R"({"item_id":2,"itemType":"Diagnose","itemAtOk":9,"itemAtFail":-1},)"
        R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})",
        QStringLiteral("Twice"));
    ASSERT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
    workflow.SetState(MainWorkflow::PendingStart);
    OnPoolThread([&workflow] {
        emit workflow.RunWorkflow();
    });
    // The run succeeds although item 1 failed, because its failure link leads on to item 2 and
    // from there to Finalize.
    EXPECT_EQ(workflow.GetState(), MainWorkflow::Succeeded);
    EXPECT_EQ(fixture.StatusOf(1), "fail");
    EXPECT_EQ(fixture.StatusOf(2), "success");

    const auto added = host.AddedReports();
    // One report is handed back per session. The last one holds the merged operation, which is why
    // its job still has a single one.
    ASSERT_EQ(added.size(), 2u);
    const auto job = added.back().report.Jobs.front();
    ASSERT_EQ(job->Operations.size(), 1u);
    const auto& merged = *job->Operations.front();
    // A test not performed later keeps its earlier record; the rest take the later one,
    // in ascending id; the later end time wins.
    std::vector<std::pair<int, int>> results;
    for (const auto& result : merged.HardwareTestOperation->Results)
        results.emplace_back(result.Id, result.Result);
    // 1002 keeps Pass over NotPerformed, 9001 goes from Fail to Pass, and 9002 is new.
    EXPECT_EQ(results, (std::vector<std::pair<int, int>> { { 1002, Pass }, { 9001, Pass }, { 9002, Pass } }));
    EXPECT_EQ(merged.EndTime, "2026-01-01T00:00:02Z");
}

TEST(DiagnoseRunTest, AShutDownEndsTheWaitAsAFailure)
{
    DiagnoseRun fixture;
    ScriptedWorkflowHost& host = fixture.host;
    MainWorkflow& workflow = fixture.workflow;
    // No results are scripted, so the session stays open and the item keeps waiting until the
    // shutdown.
    host.SetTestingSessionRunner(true);
    workflow.BuildFromText(
        R"({"name":"Held","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},)"
        R"({"item_id":1,"itemType":"Diagnose","itemAtOk":9,"itemAtFail":-1},)"
        R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})",
        QStringLiteral("Held"));
    ASSERT_TRUE(workflow.IsValid());
    workflow.SetState(MainWorkflow::PendingStart);
    // The run gets its own thread because it would block this one, which has to process events and
    // start the shutdown. The lambda holds a reference to workflow, so the run has to end before
    // the test does.
    QFuture<void> run = QtConcurrent::run([&workflow] {
        emit workflow.RunWorkflow();
    });
    // One clock serves both loops: up to 30 seconds for the session to start, and 60 in all for
    // the run to end.
    QElapsedTimer clock;
    clock.start();
    while (fixture.CallsStartingWith("NotifyTestingSessionStarted").isEmpty() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(fixture.CallsStartingWith("NotifyTestingSessionStarted").isEmpty());
    // Set only once the session has started, as an earlier shutdown would not test the end of a
    // wait.
    host.SetShuttingDown(true);
    // Events are still processed here, since a blocking wait could hold up work that the run
    // passes to this thread.
    while (!run.isFinished() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Checked before the state and the reports are read, as these are final only when the run is
    // over.
    ASSERT_TRUE(run.isFinished());
    EXPECT_EQ(workflow.GetState(), MainWorkflow::Failed);
    EXPECT_EQ(fixture.StatusOf(1), "fail");
    // The session's report is still handed back, as an erasure's is.
    EXPECT_EQ(host.AddedReports().size(), 1u);
}
