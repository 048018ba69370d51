#include "Workflow/Finalize.h"
#include "Workflow/MainWorkflow.h"

#include "Workflow/WorkflowTestSupport.h"
#include "support/ScriptedWorkflowHost.h"
#include "support/TestMachine.h"

#include <gtest/gtest.h>

using Workflows::MainWorkflow;

namespace {

std::string Workflow(const std::string& finalizeKeys)
{
    return R"({"name":"Power","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},
        {"item_id":1,"itemType":"Finalize","itemAtOk":-1)"
        + finalizeKeys + "}]}";
}

int Lines(const TestMachine& machine, const QString& start)
{
    int count = 0;
    for (const QString& line : machine.Events())
        count += line.startsWith(start) ? 1 : 0;
    return count;
}

} // namespace

TEST(Finalize, SwitchesTheComputerOffOrRestartsItOnlyAtComputerLevel)
{
    struct Row {
        const char* what;
        std::string keys;
        bool perDevice;
        int shutdowns;
        int restarts;
    };
    const Row rows[] = {
        { "shutdown wins over restart", R"(,"systemShutdown":true,"systemRestart":true)", false, 1, 0 },
        { "restart alone", R"(,"systemRestart":true)", false, 0, 1 },
        { "neither", "", false, 0, 0 },
        { "the texts true are no switches", R"(,"systemShutdown":"true","systemRestart":1)", false, 0, 0 },
        { "a per-drive copy does neither", R"(,"systemShutdown":true,"systemRestart":true)", true, 0, 0 },
    };
    for (const Row& row : rows) {
        TestMachine machine;
        ScriptedWorkflowHost host;
        MainWorkflow workflow(&host);
        workflow.BuildFromText(Workflow(row.keys), "Power");
        ASSERT_TRUE(workflow.IsValid()) << row.what;
        std::shared_ptr<MainWorkflow> copy;
        MainWorkflow* running = &workflow;
        if (row.perDevice) {
            copy = std::static_pointer_cast<MainWorkflow>(workflow.Clone(nullptr));
            copy->SetPerDevice("11111111-2222-3333-4444-555555555555");
            running = copy.get();
        }
        bool result = false;
        OnPoolThread([&] {
            result = running->Run();
        });
        EXPECT_TRUE(result) << row.what;
        EXPECT_EQ(Lines(machine, "power shutdown"), row.shutdowns) << row.what;
        EXPECT_EQ(Lines(machine, "power restart"), row.restarts) << row.what;
    }
}

TEST(Finalize, ACloneKeepsTheSwitchesAndTheRecordedKeys)
{
    ScriptedWorkflowHost host;
    MainWorkflow workflow(&host);
    workflow.BuildFromText(Workflow(R"(,"showFail":true,"systemRestart":true)"), "Power");
    auto original = workflow.GetItem(1);
    auto clone = original->Clone(&workflow);
    ASSERT_NE(dynamic_cast<Workflows::Finalize*>(clone.get()), nullptr);
    EXPECT_EQ(clone->GetItemId(), 1);
    EXPECT_EQ(clone->GetItemAtOk(), -1);
    ASSERT_EQ(clone->GetBlob()->Parameters.size(), 3u);
    EXPECT_EQ(clone->GetBlob()->Parameters[1].Value, "true");
    EXPECT_NE(clone->GetBlob(), original->GetBlob());
    // The copy fails as the original does, and leaves the original's record alone.
    EXPECT_FALSE(clone->Run());
    EXPECT_EQ(clone->GetBlob()->Result, "failure");
    EXPECT_EQ(original->GetBlob()->Result, "running");
}
