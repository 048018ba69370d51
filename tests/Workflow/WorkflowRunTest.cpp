/*
 * Builds workflows from JSON text, runs them on pool threads and checks the state, signals, error
 * fields and record they leave. RunHarness joins a MainWorkflow to a scripted host; a test calls
 * Build and then Run, or emits RunWorkflow itself when something has to happen in mid-run. A
 * scripted step with "wait" holds such a run open: the test waits until the step is reached, acts,
 * and then releases it, in that order. The recording slots are connected directly, so they run on
 * the emitting thread and take a lock, while the assertions read the results after the pool work
 * has been waited for.
 */
#include "Workflow/MainWorkflow.h"
#include "Workflow/Unsupported.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include "Workflow/WorkflowTestSupport.h"
#include "support/MemoryDevice.h"
#include "support/ScriptedStep.h"
#include "support/ScriptedWorkflowHost.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using Workflows::MainWorkflow;

namespace {

// Compared word for word with GetErrorMessage in the table below, so a change to the wording in
// the workflow has to be repeated here.
const QString missingItem = QStringLiteral("Workflow item referenced a non-existent item ID at runtime");

// One root workflow driven as the back end drives it: built from a workflow file by
// the build signal emitted on a pool thread, started by the run signal from another.
class RunHarness {
public:
    RunHarness()
    {
        // The direct connection makes the slot run inside the emission, so GetState returns the
        // state at that very moment. A queued slot would read it later, when the run may have
        // moved on.
        QObject::connect(
            &workflow, &MainWorkflow::WorkflowStarted, &workflow,
            [this] {
                std::lock_guard<std::mutex> guard(lock);
                ++started;
                statesWhenStarted.push_back(workflow.GetState());
            },
            Qt::DirectConnection);
        QObject::connect(
            &workflow, &MainWorkflow::WorkflowFinished, &workflow,
            [this](QString result) {
                std::lock_guard<std::mutex> guard(lock);
                finished.append(result);
            },
            Qt::DirectConnection);
    }

    // The assertion on opening the file only leaves this method, not the calling test, which is
    // why callers check IsValid or HasError before they rely on the workflow.
    void Build(const std::string& document)
    {
        // The name is the same for each build of a harness, so a second call overwrites the first
        // document; BuildFailuresAreReadAfterTheBuildSignal also expects this name inside the
        // error text.
        const QString path = directory.filePath("test.m3tson");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(document.data(), static_cast<qint64>(document.size()));
        // Closing flushes the buffered bytes, so the build finds the complete document on disk.
        file.close();
        // The options are global to the process. The path is set just for the build signal and
        // removed afterwards, so that no later build picks up this harness's file.
        Options::Global().SetString(Common::OptionNames::ZkpWorkflowPath, path.toStdString());
        OnPoolThread([this] {
            emit workflow.Build();
        });
        Options::Global().Remove(Common::OptionNames::ZkpWorkflowPath);
    }

    // As the back end does: pending start, then the run on a pool thread.
    void Run()
    {
        // A run request is honoured only from the pending state; without this line RunWorkflow
        // starts nothing, as the idle harness in ASecondRunRequestFindsTheRunOver shows.
        workflow.SetState(MainWorkflow::PendingStart);
        OnPoolThread([this] {
            emit workflow.RunWorkflow();
        });
    }

    // Keeps the order of the record and its repeats: an item visited twice gives its ID twice, as
    // in 0, 1, 0, 1, 2.
    std::vector<int> RecordIds() const
    {
        std::vector<int> ids;
        for (const auto& blob : workflow.GetWorkflowRecord()->Blobs)
            ids.push_back(blob->ItemId);
        return ids;
    }

    // Keyed by item ID, so for an item listed more than once the last entry wins. Compare
    // RecordIds when the number or order of visits matters.
    std::map<int, std::string> Statuses() const
    {
        std::map<int, std::string> statuses;
        for (const auto& blob : workflow.GetWorkflowRecord()->Blobs)
            statuses[blob->ItemId] = blob->Result;
        return statuses;
    }

    // Members are constructed in this order and destroyed in reverse. The registration and the
    // host therefore exist before the workflow is given the host's address, and both outlive it.
    ScriptedStep::Registration scripted;
    ScriptedWorkflowHost host;
    MainWorkflow workflow { &host };
    QTemporaryDir directory;
    // Guards the three members below while slots write to them from the emitting threads.
    mutable std::mutex lock;
    int started = 0;
    std::vector<int> statesWhenStarted;
    QStringList finished;
};

// The start item is matched against an item's type, not its ID: "Booted" starts at item 5 when
// that is the Booted item. The objects are pasted in unescaped, so pass complete JSON objects
// separated by commas and without the surrounding brackets.
std::string RunDocument(const std::string& objects, const std::string& startItem = "Booted")
{
    return R"({"name":"Run","version":"3","startItem":")" + startItem + R"(","objects":[)" + objects + "]}";
}

} // namespace

// Follows one run from Idle through PendingStart and Running to Succeeded. Item 1 waits, which
// gives a second task time to look at the workflow while it is running.
TEST(WorkflowRun, RunsOnThePoolThreadThroughEveryState)
{
    RunHarness harness;
    // The IDs chain the items: 0 leads to 1, 1 to 2 on success, and -1 ends the run.
    harness.Build(RunDocument(R"({"item_id":0,"itemType":"Booted","itemAtOk":1},
        {"item_id":1,"itemType":"Scripted step","succeed":true,"wait":true,"itemAtOk":2,"itemAtFail":-1},
        {"item_id":2,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1})"));
    ASSERT_FALSE(harness.workflow.HasError()) << harness.workflow.GetErrorMessage().toStdString();
    ASSERT_TRUE(harness.workflow.IsValid());
    // The build ran where the workflow lives, not on the task that asked for it.
    EXPECT_EQ(harness.workflow.GetItem(1)->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(harness.workflow.GetState(), MainWorkflow::Idle);

    // If the step is never reached, these initial values stay and the expectation on the running
    // flag fails.
    std::atomic<int> stateWhileRunning { -1 };
    std::atomic<bool> runningWhileRunning { false };
    harness.workflow.SetState(MainWorkflow::PendingStart);
    EXPECT_EQ(harness.workflow.GetState(), MainWorkflow::PendingStart);
    // The run blocks inside the waiting step, so the task that observes and releases it has to be
    // a different one.
    QFuture<void> run = QtConcurrent::run([&] {
        emit harness.workflow.RunWorkflow();
    });
    QFuture<void> watch = QtConcurrent::run([&] {
        if (ScriptedStep::WaitUntilWaiting(1, 20000)) {
            stateWhileRunning = harness.workflow.GetState();
            runningWhileRunning = harness.workflow.IsRunning();
        }
        // Stands outside the condition so that the step is let go even when the wait above gave
        // up; otherwise the run could stay blocked and the waits below would not return.
        ScriptedStep::Release();
    });
    // The waiting is done in a pool task because the workflow lives on this thread, and blocking
    // here directly would keep queued calls to it from being handled.
    OnPoolThread([&] {
        watch.waitForFinished();
        run.waitForFinished();
    });
    EXPECT_EQ(stateWhileRunning, MainWorkflow::Running);
    EXPECT_TRUE(runningWhileRunning);
    EXPECT_EQ(harness.workflow.GetState(), MainWorkflow::Succeeded);
    EXPECT_FALSE(harness.workflow.IsRunning());
    EXPECT_EQ(harness.started, 1);
    // The state is already Running when WorkflowStarted is emitted, so a receiver of that signal
    // does not see PendingStart.
    EXPECT_EQ(harness.statesWhenStarted, std::vector<int> { MainWorkflow::Running });
    EXPECT_EQ(harness.finished, QStringList { "Succeeded" });
    // The document has one scripted step that runs once, hence one entry, and its thread must not
    // be the main one.
    const auto threads = ScriptedStep::RunThreads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(threads[0], QCoreApplication::instance()->thread());

    // Name and version come from the document's "name" and "version"; the version stays a string.
    const auto record = harness.workflow.GetWorkflowRecord();
    EXPECT_EQ(record->Name, "Run");
    EXPECT_EQ(record->Version, "3");
    EXPECT_EQ(record->Result, "success");
    EXPECT_FALSE(record->StartTime.empty());
    EXPECT_FALSE(record->EndTime.empty());
    EXPECT_EQ(harness.workflow.GetBlob()->Result, "success");
    EXPECT_EQ(harness.RecordIds(), (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ(harness.Statuses(),
              (std::map<int, std::string> { { 0, "success" }, { 1, "success" }, { 2, "success" } }));
    // The document mentions neither variable, yet both can be read as strings after the run.
    EXPECT_EQ(harness.workflow.GetVariable("ERASURE_PROGRESS"), "0.0");
    EXPECT_EQ(harness.workflow.GetVariable("REIMAGE_TIME_LEFT"), "0");
}

TEST(WorkflowRun, ASecondRunRequestFindsTheRunOver)
{
    RunHarness harness;
    harness.Build(RunDocument(R"({"item_id":0,"itemType":"Booted","itemAtOk":1},
        {"item_id":1,"itemType":"Finalize","itemAtOk":-1,"showFail":true,"itemAtFail":-1})"));
    // One pending state pays for one run. The first request uses it up and has finished by the
    // time the second is emitted, so the second finds nothing pending: one start, one finish, and
    // items 0 and 1 recorded once.
    harness.workflow.SetState(MainWorkflow::PendingStart);
    OnPoolThread([&] {
        emit harness.workflow.RunWorkflow();
        emit harness.workflow.RunWorkflow();
    });
    EXPECT_EQ(harness.started, 1);
    EXPECT_EQ(harness.finished, QStringList { "Failed" });
    EXPECT_EQ(harness.RecordIds(), (std::vector<int> { 0, 1 }));
    // A workflow that was never set pending does not start either.
    RunHarness idle;
    idle.Build(RunDocument(R"({"item_id":0,"itemType":"Booted","itemAtOk":-1})"));
    // SetState is left out on purpose. The empty record shows that not even the start item ran.
    OnPoolThread([&] {
        emit idle.workflow.RunWorkflow();
    });
    EXPECT_EQ(idle.started, 0);
    EXPECT_TRUE(idle.workflow.GetWorkflowRecord()->Blobs.empty());
}

// Each row is a document with the outcome expected of it. To add a case, add a row; the loop below
// checks the same set of results for each.
TEST(WorkflowRun, Table)
{
    struct Row {
        // Printed with a failed check, since the line number alone does not tell which row failed.
        const char* what;
        std::string document;
        int state;
        QString message;
        // Holds the type of the failed item, such as "Scripted step", not its ID.
        QString errorItem;
        // The visits in order with repeats, while the statuses below keep only the last result of
        // each ID.
        std::vector<int> ran;
        std::map<int, std::string> statuses;
    };
    // A run succeeds only by way of a Finalize item: without one it ends as Failed although both
    // items succeeded. A Finalize without itemAtOk goes on to ID 0; where Booted is item 5 there
    // is no item 0, so the run fails with the missing item message while item 1 still reads
    // "success". With failAfter 1 the scripted step succeeds once and returns to item 0, then
    // fails on its second visit and goes to item 2, giving 0, 1, 0, 1, 2.
    const Row rows[] = {
        { "Finalize ends with itemAtOk -1",
          RunDocument(
              R"({"item_id":0,"itemType":"Booted","itemAtOk":1},{"item_id":1,"itemType":"Finalize","itemAtOk":-1})"),
          MainWorkflow::Succeeded,
          "",
          "",
          { 0, 1 },
          { { 0, "success" }, { 1, "success" } } },
        { "Finalize with itemAtOk 0 and no item 0",
          RunDocument(R"({"item_id":5,"itemType":"Booted","itemAtOk":1},{"item_id":1,"itemType":"Finalize"})"),
          MainWorkflow::Failed,
          missingItem,
          "",
          { 5, 1 },
          { { 5, "success" }, { 1, "success" } } },
        { "no Finalize",
          RunDocument(R"({"item_id":0,"itemType":"Booted","itemAtOk":1},
                      {"item_id":1,"itemType":"Scripted step","succeed":true,"itemAtOk":-1})"),
          MainWorkflow::Failed,
          "",
          "",
          { 0, 1 },
          { { 0, "success" }, { 1, "success" } } },
        { "showFail with itemAtFail -1",
          RunDocument(R"({"item_id":0,"itemType":"Booted","itemAtOk":1},
                      {"item_id":1,"itemType":"Finalize","showFail":true,"itemAtOk":-1,"itemAtFail":-1})"),
          MainWorkflow::Failed,
          "",
          "",
          { 0, 1 },
          { { 0, "success" }, { 1, "failure" } } },
        { "a failure with an empty message keeps the one before",
          RunDocument(R"({"item_id":0,"itemType":"Booted","itemAtOk":1},
                      {"item_id":1,"itemType":"Scripted step","message":"first failure","itemAtFail":2},
                      {"item_id":2,"itemType":"Scripted step","itemAtFail":-1})"),
          MainWorkflow::Failed,
          "first failure",
          "Scripted step",
          { 0, 1, 2 },
          { { 0, "success" }, { 1, "failure" }, { 2, "failure" } } },
        { "a handled failure does not survive a successful run",
          RunDocument(R"({"item_id":0,"itemType":"Booted","itemAtOk":1},
                      {"item_id":1,"itemType":"Scripted step","message":"handled","itemAtFail":2},
                      {"item_id":2,"itemType":"Finalize","itemAtOk":-1})"),
          MainWorkflow::Succeeded,
          "",
          "",
          { 0, 1, 2 },
          { { 0, "success" }, { 1, "failure" }, { 2, "success" } } },
        { "an item that runs twice is listed twice",
          RunDocument(R"({"item_id":0,"itemType":"Booted","itemAtOk":1},
                      {"item_id":1,"itemType":"Scripted step","succeed":true,"failAfter":1,"itemAtOk":0,"itemAtFail":2},
                      {"item_id":2,"itemType":"Finalize","itemAtOk":-1})"),
          MainWorkflow::Succeeded,
          "",
          "",
          { 0, 1, 0, 1, 2 },
          { { 0, "success" }, { 1, "failure" }, { 2, "success" } } },
        { "an unknown type runs as a success",
          RunDocument(
              R"({"item_id":0,"itemType":"Booted","itemAtOk":1},{"item_id":1,"itemType":"Teleport","itemAtOk":2},
                      {"item_id":2,"itemType":"Finalize","itemAtOk":-1})"),
          MainWorkflow::Succeeded,
          "",
          "",
          { 0, 1, 2 },
          { { 0, "success" }, { 1, "success" }, { 2, "success" } } },
    };
    for (const Row& row : rows) {
        // A new harness for each row keeps the error text, record and signal counts of one row out
        // of the next.
        RunHarness harness;
        harness.Build(row.document);
        // An invalid document stops the whole table here, whereas the checks further down report a
        // mismatch and go on to the next row.
        ASSERT_TRUE(harness.workflow.IsValid()) << row.what;
        harness.Run();
        EXPECT_EQ(harness.workflow.GetState(), row.state) << row.what;
        EXPECT_EQ(harness.finished, QStringList { row.state == MainWorkflow::Succeeded ? "Succeeded" : "Failed" })
            << row.what;
        // An error message outlives a later failure that brings no text, but not a successful end:
        // "first failure" remains after item 2 fails silently, while "handled" is gone once
        // Finalize succeeds.
        EXPECT_EQ(harness.workflow.GetErrorMessage(), row.message) << row.what;
        EXPECT_EQ(harness.workflow.GetErrorItem(), row.errorItem) << row.what;
        EXPECT_EQ(harness.RecordIds(), row.ran) << row.what;
        EXPECT_EQ(harness.Statuses(), row.statuses) << row.what;
        // The workflow's own result is spelled "fail", unlike the "failure" of a single item, so
        // the two cannot be compared with each other.
        const char* status = row.state == MainWorkflow::Succeeded ? "success" : "fail";
        EXPECT_EQ(harness.workflow.GetBlob()->Result, status) << row.what;
        EXPECT_EQ(harness.workflow.GetWorkflowRecord()->Result, status) << row.what;
    }
}

TEST(WorkflowRun, AWorkflowWithoutItsStartItemIsNotValidAndRunsNothing)
{
    RunHarness harness;
    // No item has the type "Start", so the workflow has no place to begin. This counts as not
    // valid but not as an error, so HasError alone does not tell whether a workflow can run.
    harness.Build(RunDocument(
        R"({"item_id":0,"itemType":"Booted","itemAtOk":1},{"item_id":1,"itemType":"Finalize","itemAtOk":-1})",
        "Start"));
    EXPECT_FALSE(harness.workflow.HasError());
    EXPECT_FALSE(harness.workflow.IsValid());
    // Starts as true so that the false checked below can only come from Run.
    bool result = true;
    OnPoolThread([&] {
        // Called directly because the signal would not hand back a return value.
        result = harness.workflow.Run();
    });
    EXPECT_FALSE(result);
    EXPECT_TRUE(harness.workflow.GetErrorMessage().isEmpty());
    EXPECT_TRUE(harness.workflow.GetWorkflowRecord()->Blobs.empty());
}

TEST(WorkflowRun, ADeviceLevelWorkflowWithoutDevicesSucceedsWithoutRunningAnItem)
{
    RunHarness harness;
    // Starting at "Connected" makes the workflow run per device, and no device is announced to it
    // here. Item 1 has no "succeed" and would fail if it ran, so success also shows that it was
    // skipped.
    harness.Build(RunDocument(R"({"item_id":0,"itemType":"Connected","itemAtOk":1},
                              {"item_id":1,"itemType":"Scripted step","itemAtOk":-1})",
                              "Connected"));
    ASSERT_TRUE(harness.workflow.IsValid());
    harness.Run();
    EXPECT_EQ(harness.workflow.GetState(), MainWorkflow::Succeeded);
    EXPECT_TRUE(ScriptedStep::RunThreads().empty());
    EXPECT_TRUE(harness.workflow.GetWorkflowRecord()->Blobs.empty());
}

TEST(WorkflowRun, BuildFailuresAreReadAfterTheBuildSignal)
{
    RunHarness harness;
    // The JSON breaks off after the colon, so parsing fails. That is an error but not "not found",
    // a state kept for a workflow that could not be fetched.
    harness.Build("{\"objects\":");
    EXPECT_TRUE(harness.workflow.HasError());
    EXPECT_FALSE(harness.workflow.IsNotFound());
    EXPECT_EQ(harness.workflow.GetErrorMessage(),
              "Workflow '" + harness.directory.filePath("test.m3tson") + "' couldn't be parsed!");

    // A build by identifier needs the management portal.
    OnPoolThread([&] {
        // Goes to the same workflow that has just failed to parse, so the new message must replace
        // the old one and the building flag must be cleared after this failure too.
        emit harness.workflow.BuildById(42);
    });
    EXPECT_TRUE(harness.workflow.IsNotFound());
    EXPECT_EQ(harness.workflow.GetErrorMessage(), "Workflow ID '42' couldn't be fetched!");
    EXPECT_FALSE(harness.workflow.IsBuilding());
}

// A build asked for while a run is under way (a console request, the automatic start)
// is refused from the moment the run is claimed until its record is complete: the run
// keeps its items and its record; once it has ended a build goes through.
TEST(WorkflowRun, ABuildIsRefusedFromTheRunsStartToItsEnd)
{
    // Covers both ends of the guarded span: a request made inside the start signal, and one made
    // while item 1 is waiting.
    for (const bool atStart : { true, false }) {
        SCOPED_TRACE(atStart ? "build asked for as the run starts" : "build asked for while a step runs");
        RunHarness harness;
        harness.Build(RunDocument(R"({"item_id":0,"itemType":"Booted","itemAtOk":1},
            {"item_id":1,"itemType":"Scripted step","succeed":true,"wait":true,"itemAtOk":2,"itemAtFail":-1},
            {"item_id":2,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1})"));
        ASSERT_TRUE(harness.workflow.IsValid());
        const QString other = harness.directory.filePath("other.m3tson");
        {
            // The inner block ends the file's lifetime, which closes and flushes it before a build
            // can read it.
            QFile file(other);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(
                R"({"name":"Other","startItem":"Booted","objects":[)"
                R"({"item_id":0,"itemType":"Booted","itemAtOk":1},{"item_id":1,"itemType":"Finalize","itemAtOk":-1}]})");
        }
        // From a thread of its own, as the Controller's tasks do; the build runs on the main thread.
        auto buildOther = [&] {
            Options::Global().SetString(Common::OptionNames::ZkpWorkflowPath, other.toStdString());
            emit harness.workflow.Build();
            Options::Global().Remove(Common::OptionNames::ZkpWorkflowPath);
        };
        // Taken before the run and compared by identity afterwards. A rebuild would create new
        // items, so the same blob proves that the old ones were kept.
        const auto ranBlob = harness.workflow.GetItem(1)->GetBlob();
        // The direct connection runs the request on the run's own thread, inside the emission, so
        // the run does not go on until the request has returned.
        if (atStart)
            QObject::connect(&harness.workflow, &MainWorkflow::WorkflowStarted, &harness.workflow, buildOther,
                             Qt::DirectConnection);

        harness.workflow.SetState(MainWorkflow::PendingStart);
        QFuture<void> run = QtConcurrent::run([&] {
            emit harness.workflow.RunWorkflow();
        });
        QFuture<void> during = QtConcurrent::run([&] {
            // The wait comes first in the condition and so happens in both passes; only the second
            // pass asks for the build here, as the first has already done so from the start
            // signal.
            if (ScriptedStep::WaitUntilWaiting(1, 20000) && !atStart)
                buildOther();
            ScriptedStep::Release();
        });
        OnPoolThread([&] {
            during.waitForFinished();
            run.waitForFinished();
        });

        EXPECT_EQ(harness.workflow.GetState(), MainWorkflow::Succeeded);
        EXPECT_EQ(harness.workflow.GetName(), "Run");
        ASSERT_NE(harness.workflow.GetItem(1), nullptr);
        EXPECT_EQ(harness.workflow.GetItem(1)->GetBlob(), ranBlob) << "the items were replaced";
        EXPECT_EQ(ranBlob->Result, "success");
        const auto record = harness.workflow.GetWorkflowRecord();
        EXPECT_EQ(record->Name, "Run");
        EXPECT_EQ(record->Result, "success");
        EXPECT_FALSE(record->StartTime.empty());
        EXPECT_FALSE(record->EndTime.empty());
        EXPECT_EQ(harness.Statuses(),
                  (std::map<int, std::string> { { 0, "success" }, { 1, "success" }, { 2, "success" } }));

        // Drops all receivers of the signal, including the harness's own counter, so starts are no
        // longer counted from here on.
        QObject::disconnect(&harness.workflow, &MainWorkflow::WorkflowStarted, nullptr, nullptr);
        // The same request that was refused now goes through: the name changes from "Run" to
        // "Other", and item 1 turns from a scripted step into a Finalize.
        OnPoolThread(buildOther);
        EXPECT_TRUE(harness.workflow.IsValid());
        EXPECT_EQ(harness.workflow.GetName(), "Other");
        EXPECT_EQ(harness.workflow.GetItem(1)->GetItemType(), "Finalize");
    }
}

TEST(WorkflowRun, AnUnsupportedCloneKeepsOneOriginalType)
{
    ScriptedWorkflowHost host;
    MainWorkflow workflow(&host);
    // Item 1 has a type that no step answers to and item 2 has none at all; both are built as
    // Unsupported items.
    workflow.BuildFromText(
        RunDocument(R"({"item_id":0,"itemType":"Booted","itemAtOk":1},{"item_id":1,"itemType":"Teleport"},
                                       {"item_id":2}, {"item_id":3,"itemType":"Finalize","itemAtOk":-1})"),
        "clone");
    auto copy = std::static_pointer_cast<MainWorkflow>(workflow.Clone(nullptr));
    // The copy is marked as per device even though its start item is "Booted".
    EXPECT_TRUE(copy->IsPerDevice());
    EXPECT_EQ(copy->GetItemCount(), 4u);
    EXPECT_EQ(copy->GetName(), "Run");
    EXPECT_EQ(copy->GetStartItemId(), 0);
    for (int id : { 1, 2 }) {
        auto* original = dynamic_cast<Workflows::Unsupported*>(workflow.GetItem(id).get());
        auto* clone = dynamic_cast<Workflows::Unsupported*>(copy->GetItem(id).get());
        ASSERT_NE(clone, nullptr);
        // Cloning the clone shows whether the original type is added once more with each copy; the
        // parameter list has to stay at one entry after both generations.
        auto again = std::static_pointer_cast<Workflows::Unsupported>(clone->Clone(copy.get()));
        for (auto* item : { clone, again.get() }) {
            EXPECT_EQ(item->GetOriginalType(), original->GetOriginalType()) << id;
            ASSERT_EQ(item->GetBlob()->Parameters.size(), 1u) << id;
            EXPECT_EQ(item->GetBlob()->Parameters[0].Key, "originalType");
            // The blob's type is "Unsupported" throughout, and the type named in the document
            // survives only in the parameter.
            EXPECT_EQ(item->GetBlob()->Type, "Unsupported");
            EXPECT_EQ(item->GetItemAtOk(), original->GetItemAtOk());
        }
    }
    EXPECT_EQ(dynamic_cast<Workflows::Unsupported*>(workflow.GetItem(1).get())->GetOriginalType(), "Teleport");
    // An item without a type stands for the empty type.
    EXPECT_EQ(dynamic_cast<Workflows::Unsupported*>(workflow.GetItem(2).get())->GetOriginalType(), "");
}

TEST(WorkflowRun, TheBackEndsSignalsReachTheWorkflowOnlyWhileItRuns)
{
    RunHarness harness;
    harness.Build(RunDocument(R"({"item_id":0,"itemType":"Booted","itemAtOk":1},
        {"item_id":1,"itemType":"Scripted step","succeed":true,"wait":true,"itemAtOk":2},
        {"item_id":2,"itemType":"Finalize","itemAtOk":-1})"));
    // The uuid is what ties a report to this workflow. It is set before the run so that reports
    // arriving in mid-run can be told apart as its own or foreign.
    Reporting::ReportingOperation own;
    own.uuid = "0A1B2C3D-0000-4000-8000-000000000001";
    harness.workflow.SetReportingOperation(own);

    std::mutex lock;
    QStringList passedOn;
    // Called on the main thread for "before" and "after" and on a pool thread for "during", hence
    // the lock.
    auto record = [&](const QString& what) {
        std::lock_guard<std::mutex> guard(lock);
        passedOn.append(what);
    };
    auto& workflow = harness.workflow;
    QObject::connect(
        &workflow, &MainWorkflow::DeviceOperationFinished, &workflow,
        [&](Common::DataStructs::Operation operation) {
            record("operation " + QString::fromStdString(operation.UUID));
        },
        Qt::DirectConnection);
    QObject::connect(
        &workflow, &MainWorkflow::ReportingOperationGenerated, &workflow,
        [&](Reporting::ReportingOperation report) {
            record("generated " + QString::fromStdString(report.uuid));
        },
        Qt::DirectConnection);
    QObject::connect(
        &workflow, &MainWorkflow::ReportingOperationFinished, &workflow,
        [&](Reporting::ReportingOperation report) {
            record("finished " + QString::fromStdString(report.uuid));
        },
        Qt::DirectConnection);
    QObject::connect(
        &workflow, &MainWorkflow::HardwareTestingFinished, &workflow,
        [&](Reporting::ReportingOperation report) {
            record("tested " + QString::fromStdString(report.uuid));
        },
        Qt::DirectConnection);

    // Sends one round of host signals, five in a fixed order. The tag ends up in the operation's
    // UUID, the foreign report's uuid and the own report's file name, so whatever gets through
    // shows which round it came from.
    auto emitAll = [&](const std::string& tag) {
        Common::DataStructs::Operation operation;
        operation.UUID = tag;
        emit harness.host.DeviceOperationFinished(operation);
        Reporting::ReportingOperation other;
        other.uuid = "other-" + tag;
        other.files.append(Reporting::FileInfo("", "x", "other", "xml", ""));
        // Differs from the state of the own report, so taking over the foreign report by mistake
        // would show in the final state.
        other.state = Common::DataStructs::ErrorCode::ReportingError;
        emit harness.host.ReportingOperationGenerated(other);
        // A copy of the workflow's report with the same uuid, which makes it count as its own.
        Reporting::ReportingOperation mine = own;
        mine.files.append(Reporting::FileInfo("", "<root/>", "mine-" + QString::fromStdString(tag), "xml", ""));
        mine.state = Common::DataStructs::ErrorCode::Pending;
        emit harness.host.ReportingOperationGenerated(mine);
        mine.state = Common::DataStructs::ErrorCode::Success;
        emit harness.host.ReportingOperationFinished(mine);
        emit harness.host.TestingSessionFinished(other);
    };

    // The workflow is idle here, so nothing of this round may be passed on.
    emitAll("before");
    harness.workflow.SetState(MainWorkflow::PendingStart);
    QFuture<void> run = QtConcurrent::run([&] {
        emit harness.workflow.RunWorkflow();
    });
    QFuture<void> during = QtConcurrent::run([&] {
        if (ScriptedStep::WaitUntilWaiting(1, 20000))
            emitAll("during");
        ScriptedStep::Release();
    });
    OnPoolThread([&] {
        during.waitForFinished();
        run.waitForFinished();
    });
    // The run is over and the workflow has Succeeded, so this round must be dropped as well.
    emitAll("after");

    EXPECT_EQ(harness.workflow.GetState(), MainWorkflow::Succeeded);
    // Only the middle round appears, in the order of emission. Foreign reports are passed on too;
    // the uuid decides only what the workflow keeps for itself.
    EXPECT_EQ(
        passedOn,
        (QStringList { "operation during", "generated other-during", "generated " + QString::fromStdString(own.uuid),
                       "finished " + QString::fromStdString(own.uuid), "tested other-during" }));
    const Reporting::ReportingOperation taken = harness.workflow.GetReportingOperation();
    // The generated and the finished signal both carry the file, yet it is held once. The state
    // has moved from Pending to Success with the second signal.
    ASSERT_EQ(taken.files.size(), 1);
    EXPECT_EQ(taken.files.front().fileName, "mine-during");
    EXPECT_EQ(taken.state, Common::DataStructs::ErrorCode::Success);
}

TEST(WorkflowRun, AWorkflowWithoutAReportTakesOverNoOtherReport)
{
    ScriptedWorkflowHost host;
    MainWorkflow workflow(&host);
    Reporting::ReportingOperation nameless;
    nameless.files.append(Reporting::FileInfo("", "x", "stray", "xml", ""));
    // Neither this report nor the workflow's has been given a uuid, and two unset ones must not
    // count as a match. The slots are called directly, so no run is needed to reach them.
    workflow.OnReportingOperationGenerated(nameless);
    workflow.OnReportingOperationFinished(nameless);
    EXPECT_TRUE(workflow.GetReportingOperation().files.isEmpty());
}

TEST(WorkflowRun, ADeviceLevelWorkflowRunsOneCopyPerDriveOnAThreadOfItsOwn)
{
    for (const bool succeed : { true, false }) {
        RunHarness harness;
        // The "succeed" key is placed last in item 1 so that its value can be pasted in as a bare
        // JSON true or false.
        harness.Build(RunDocument(std::string(R"({"item_id":0,"itemType":"Connected","itemAtOk":1},
            {"item_id":1,"itemType":"Scripted step","message":"copy failed","itemAtOk":2,"itemAtFail":-1,"succeed":)")
                                      + (succeed ? "true" : "false") + R"(},
            {"item_id":2,"itemType":"Finalize","itemAtOk":-1})",
                                  "Connected"));
        ASSERT_TRUE(harness.workflow.IsValid());
        // The workflow learns of drives through this connection. Being direct, it has delivered
        // each drive by the time the emission returns, and so before the run starts.
        QObject::connect(&harness.host, &ScriptedWorkflowHost::DeviceUpdated, &harness.workflow,
                         &MainWorkflow::OnDeviceUpdated, Qt::DirectConnection);
        std::mutex lock;
        QStringList updates;
        QObject::connect(
            &harness.host, &ScriptedWorkflowHost::UpdateWorkflowInfoForDevice, &harness.host,
            [&](device_key_t uuid, QString, QString status, QString errorItem, QString errorMessage) {
                // The copies run on separate threads and may report at the same time.
                std::lock_guard<std::mutex> guard(lock);
                // Empty fields still leave their separators, so a success reads as the uuid,
                // "Succeeded" and two trailing spaces.
                updates.append(QString::fromStdString(uuid) + " " + status + " " + errorItem + " " + errorMessage);
            },
            Qt::DirectConnection);
        std::vector<std::shared_ptr<MemoryDevice>> drives;
        for (const char* uuid : { "AAAAAAAA-0000-4000-8000-000000000001", "BBBBBBBB-0000-4000-8000-000000000002" }) {
            drives.push_back(std::make_shared<MemoryDevice>(64));
            // Set before the drive is announced, because the updates are told apart by this value.
            drives.back()->GetStorageDevice().UUID = uuid;
        }
        OnPoolThread([&] {
            for (const auto& drive : drives)
                emit harness.host.DeviceUpdated(drive);
            // A drive reported twice is one drive.
            emit harness.host.DeviceUpdated(drives.front());
        });
        harness.Run();

        EXPECT_EQ(harness.workflow.GetState(), succeed ? MainWorkflow::Succeeded : MainWorkflow::Failed);
        const auto threads = ScriptedStep::RunThreads();
        // Three announcements of two drives give two copies, each with its own thread.
        ASSERT_EQ(threads.size(), 2u);
        EXPECT_NE(threads[0], threads[1]);
        for (QThread* thread : threads)
            EXPECT_NE(thread, QCoreApplication::instance()->thread());
        // The master runs no item of its own.
        EXPECT_TRUE(harness.workflow.GetWorkflowRecord()->Blobs.empty());
        // The failure happens in the copies, but its message and item type are read from the
        // master.
        EXPECT_EQ(harness.workflow.GetErrorMessage(), succeed ? "" : "copy failed");
        EXPECT_EQ(harness.workflow.GetErrorItem(), succeed ? "" : "Scripted step");
        // The two copies report in no fixed order, so both lists are sorted before they are
        // compared.
        updates.sort();
        const QString end = succeed ? "Succeeded  " : "Failed Scripted step copy failed";
        QStringList expected { "AAAAAAAA-0000-4000-8000-000000000001 Running  ",
                               "AAAAAAAA-0000-4000-8000-000000000001 " + end,
                               "BBBBBBBB-0000-4000-8000-000000000002 Running  ",
                               "BBBBBBBB-0000-4000-8000-000000000002 " + end };
        expected.sort();
        EXPECT_EQ(updates, expected) << updates.join('|').toStdString();
    }
}
