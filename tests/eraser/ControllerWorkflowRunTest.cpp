/*
 * Runs small workflows through a real Controller and checks what it reports about them: status
 * lines, results, start and finish counts, and the jobs handed to the progress link. Document
 * wraps a test's steps into a complete workflow, WorkflowSignals collects the signals and
 * WaitUntil polls it until the result arrives. The valid runs follow one order: BuildFromText,
 * PendingStart, RunWorkflow.
 */
#include "eraser/Controller.h"

#include "Workflow/MainWorkflow.h"

#include "support/controller/ControllerRig.h"
#include "support/TestMachine.h"

#include <gtest/gtest.h>

#include <mutex>

using Workflows::MainWorkflow;

namespace {

// What the Controller told the front ends about the workflow, from any thread.
struct WorkflowSignals {
    std::mutex lock;
    QStringList infos;
    QStringList results;
    int started = 0;
    int finished = 0;

    void Connect(Controller& c)
    {
        // The four fields are joined with bars, so empty ones stay visible: a start without item
        // or message reads "name|Running||".
        QObject::connect(&c, &Controller::UpdateWorkflowInfo,
                         [this](QString name, QString status, QString item, QString message) {
                             std::lock_guard<std::mutex> guard(lock);
                             infos.append(name + "|" + status + "|" + item + "|" + message);
                         });
        QObject::connect(&c, &Controller::WorkflowResult, [this](QString result, QString message) {
            std::lock_guard<std::mutex> guard(lock);
            results.append(result + "|" + message);
        });
        QObject::connect(&c, &Controller::WorkflowStarted, [this] {
            std::lock_guard<std::mutex> guard(lock);
            ++started;
        });
        QObject::connect(&c, &Controller::WorkflowFinished, [this] {
            std::lock_guard<std::mutex> guard(lock);
            ++finished;
        });
    }
    int Results()
    {
        std::lock_guard<std::mutex> guard(lock);
        return static_cast<int>(results.size());
    }
};

// The progress link as the Controller drives it: the finished jobs it was handed.
class RecordingWebSockets : public WebSocketClientManager {
public:
    // Only records: the base version is not called, so the report goes no further.
    void SendJobsComplete(const Common::DataStructs::Report& report) override
    {
        std::lock_guard<std::mutex> guard(lock);
        completed.push_back(report);
    }
    std::vector<Common::DataStructs::Report> Completed()
    {
        std::lock_guard<std::mutex> guard(lock);
        return completed;
    }

private:
    std::mutex lock;
    std::vector<Common::DataStructs::Report> completed;
};

// Booted leads to item 1 and Finalize is item 9, so the caller's first step needs item_id 1 and
// its last one itemAtOk 9. Several steps are separated by commas; an empty string would leave two
// commas in a row, which is not valid JSON.
std::string Document(const std::string& objects)
{
    return R"({"name":"Run by the Controller","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},)"
        + objects + R"(,{"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})";
}

} // namespace

TEST(ControllerWorkflowRunTest, TheRunsEndIsReportedOnceWithItsFailedItem)
{
    TestMachine machine;
    ControllerRig rig({ "--raid-skip" });
    Controller& controller = rig.Make();
    WorkflowSignals seen;
    seen.Connect(controller);
    controller.Initialize();
    MainWorkflow& workflow = *controller.GetMainWorkflow();

    // Not valid: nothing starts.
    workflow.BuildFromText(R"({"name":"broken","objects":[{"item_id":1,"itemType":"Reimage"}]})", "broken");
    controller.RunWorkflow();
    // An absent signal cannot be waited for, so the loop runs for a fixed time before the count is
    // checked.
    Spin(std::chrono::milliseconds(500));
    EXPECT_EQ(seen.Results(), 0);

    // A run that succeeds: no ": " without an error item.
    workflow.BuildFromText(Document(R"({"item_id":1,"itemType":"Sleep","sleepDuration":0,"itemAtOk":9})"), "ok");
    ASSERT_TRUE(workflow.IsValid());
    workflow.SetState(MainWorkflow::PendingStart);
    controller.RunWorkflow();
    // The checks below wait no further, so the second info and WorkflowFinished must have been
    // emitted by the time the result is seen here.
    ASSERT_TRUE(WaitUntil([&] {
        return seen.Results() == 1;
    }));
    {
        // The block ends the lock before the next WaitUntil, whose condition calls Results and
        // locks the same non-recursive mutex.
        std::lock_guard<std::mutex> guard(seen.lock);
        ASSERT_EQ(seen.infos.size(), 2);
        EXPECT_EQ(seen.infos[0], "Run by the Controller|Running||");
        // Takes the text before the first bar, "X" from "X|", so the wording of the outcome is not
        // fixed here. The next checks require that it is not empty, carries no message and is
        // repeated in the second info.
        const QString result = seen.results[0].section('|', 0, 0);
        EXPECT_FALSE(result.isEmpty());
        EXPECT_EQ(seen.results[0], result + "|");
        EXPECT_EQ(seen.infos[1], "Run by the Controller|" + result + "||");
        EXPECT_EQ(seen.started, 1);
        EXPECT_EQ(seen.finished, 1);
    }

    // A failing step: its type and message; the connections of the first run are gone,
    // so this run's end is reported once.
    workflow.BuildFromText(Document(R"({"item_id":1,"itemType":"Erase","erasureStandard":"nothing known",)"
                                    R"("interruptOnUnsupportedStandard":true,"itemAtOk":9,"itemAtFail":-1})"),
                           "failing");
    ASSERT_TRUE(workflow.IsValid());
    workflow.SetState(MainWorkflow::PendingStart);
    controller.RunWorkflow();
    ASSERT_TRUE(WaitUntil([&] {
        return seen.Results() == 2;
    }));
    // Leaves time for a duplicate result to arrive, which the size check after it would catch.
    Spin(std::chrono::milliseconds(500));
    std::lock_guard<std::mutex> guard(seen.lock);
    ASSERT_EQ(seen.results.size(), 2);
    // The result joins item type and message with ": ", while the info line keeps them as separate
    // fields.
    EXPECT_TRUE(seen.results[1].endsWith("|Erase: Erasure Standard provided isn't supported, aborting erasure."))
        << seen.results[1].toStdString();
    EXPECT_EQ(seen.finished, 2);
    EXPECT_EQ(seen.started, 2);
    EXPECT_TRUE(seen.infos.last().endsWith("|Erase|Erasure Standard provided isn't supported, aborting erasure."));
}

TEST(ControllerWorkflowRunTest, AnInventoryStepsJobsReachTheProgressLink)
{
    TestMachine machine;
    // Outlives the Controller, which stops the link's thread when it goes.
    RecordingWebSockets webSockets;
    ControllerRig rig({ "--raid-skip" });
    // Has to happen before Make, which passes the services to the Controller.
    rig.services.webSocketClientManager = &webSockets;
    Controller& controller = rig.Make();
    WorkflowSignals seen;
    seen.Connect(controller);
    int inventories = 0;
    QObject::connect(&controller, &Controller::InventoryCompleted, [&] {
        ++inventories;
    });
    controller.Initialize();
    MainWorkflow& workflow = *controller.GetMainWorkflow();
    workflow.BuildFromText(Document(R"({"item_id":1,"itemType":"Inventory","itemAtOk":9})"), "inventory");
    ASSERT_TRUE(workflow.IsValid());
    workflow.SetState(MainWorkflow::PendingStart);
    controller.RunWorkflow();
    ASSERT_TRUE(WaitUntil([&] {
        return seen.Results() == 1;
    }));
    EXPECT_EQ(inventories, 1);
    const auto completed = webSockets.Completed();
    // Ends the test on an empty list, because calling front() on one is undefined.
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed.front().Uuid, workflow.GetReportingOperation().uuid);
    // Of the three items in the document, Booted, Inventory and Finalize, only one is expected to
    // yield a job.
    EXPECT_EQ(completed.front().Jobs.size(), 1u);
}
