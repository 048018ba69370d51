#include "eraser/Controller.h"

#include "Workflow/MainWorkflow.h"
#include "common/Options.h"

#include "ControllerTestSupport.h"
#include "support/EraseTestDrives.h"
#include "support/MediumReadBack.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QFuture>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using EraseTestDrives::Kind;
using Workflows::MainWorkflow;

namespace {

const char* const createA5 = R"({"item_id":1,"itemType":"Create Custom Erasure","customErasureName":"A5 once",)"
                             R"("customErasure":[{"patternType":"static","pattern":"A5"}],)"
                             R"("setCustomErasureNameToVariable":"<VARIABLE std>","itemAtOk":2})";

// The real Controller on a test machine whose drives hold their original content; the
// workflow file is the run's, built and started as the Controller does: the build
// signal from a pool task, then the run on another.
class WorkflowErasureEndToEndTest : public ::testing::Test {
protected:
    void Start(const std::vector<Kind>& kinds, const std::string& workflowText)
    {
        QJsonArray entries;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, static_cast<int>(i)));
            entries.append(EraseTestDrives::Entry(kinds[i], static_cast<int>(i)));
        }
        StorageDrives::Set(machine, entries, EraseTestDrives::kSpeedFactor);
        ASSERT_TRUE(machine.WriteFile("run.m3tson", QByteArray::fromStdString(workflowText)));
        rig = std::make_unique<ControllerRig>(
            std::vector<std::string> { "--raid-skip", "--zkp-workflow=" + machine.Path("run.m3tson").toStdString() });
        // The workflow steps read the program's options.
        saved = Options::Global();
        Options::Global() = rig->options;
        rig->services.options = &Options::Global();
        Controller& controller = rig->Make();
        controller.Initialize();
        ASSERT_TRUE(WaitUntil([&] {
            return controller.IsReady() && controller.GetDevices().size() == kinds.size();
        }));
        workflow = controller.GetMainWorkflow();
        QFuture<void> build = QtConcurrent::run([this] {
            emit workflow->Build();
        });
        ASSERT_TRUE(WaitUntil([&] {
            return build.isFinished();
        }));
        ASSERT_TRUE(workflow->IsValid()) << workflow->GetErrorMessage().toStdString();
    }

    void TearDown() override
    {
        if (rig && rig->controller)
            rig->controller->Shutdown();
        rig.reset();
        Options::Global() = saved;
    }

    // Runs the built workflow to its end; false when it did not end in time.
    bool RunToEnd(std::chrono::seconds deadline = std::chrono::seconds(240))
    {
        workflow->SetState(MainWorkflow::PendingStart);
        QFuture<void> run = QtConcurrent::run([this] {
            emit workflow->RunWorkflow();
        });
        const bool ended = WaitUntil(
            [&] {
                return run.isFinished();
            },
            deadline);
        if (!ended)
            run.waitForFinished();
        return ended;
    }

    TestMachine machine;
    Options saved;
    std::unique_ptr<ControllerRig> rig;
    MainWorkflow* workflow = nullptr;
};

} // namespace

TEST_F(WorkflowErasureEndToEndTest, CustomStandardFromAVariableErasesTheWholeMedium)
{
    Start({ Kind::AtaSsd },
          std::string(R"({"name":"Unattended","startItem":"Booted","reportToXml":true,"objects":[)"
                      R"({"item_id":0,"itemType":"Booted","itemAtOk":1},)")
              + createA5
              + R"(,{"item_id":2,"itemType":"Erase","erasureStandard":"variable",)"
                R"("getStandardFromVariable":"<VARIABLE std>","itemAtOk":9,"itemAtFail":-1},)"
                R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1}]})");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(workflow->GetState(), MainWorkflow::Succeeded) << workflow->GetErrorMessage().toStdString();
    ASSERT_NE(workflow->GetItem(2), nullptr);
    EXPECT_EQ(workflow->GetItem(2)->GetBlob()->Result, "success");
    EXPECT_TRUE(MediumReadBack::AllBytes(0, 0xA5));
    // The workflow's report holds the erasure with the custom standard's name.
    const auto report = workflow->GetReportingOperation();
    ASSERT_FALSE(report.report.Jobs.empty());
    ASSERT_EQ(report.report.Jobs.front()->Operations.size(), 1u);
    EXPECT_EQ(report.report.Jobs.front()->Operations.front()->WipeOperation->PatternName, "Custom: A5 once");
    EXPECT_EQ(report.report.Jobs.front()->Operations.front()->Result, 2);
}

TEST_F(WorkflowErasureEndToEndTest, AnUnregisteredCustomKeyTouchesNothing)
{
    Start({ Kind::AtaSsd },
          R"({"name":"Unattended","startItem":"Booted","objects":[)"
          R"({"item_id":0,"itemType":"Booted","itemAtOk":1},)"
          R"({"item_id":1,"itemType":"Erase","erasureStandard":"custom_7","itemAtOk":9,"itemAtFail":-1},)"
          R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1}]})");
    const MediumReadBack::Medium before = MediumReadBack::Read(0);
    ASSERT_TRUE(before.Ok()) << before.error.toStdString();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(workflow->GetState(), MainWorkflow::Failed);
    EXPECT_EQ(workflow->GetErrorMessage(), "The erasure standard has no passes for the target(s)!");
    EXPECT_TRUE(rig->controller->GetDeviceOperationManager().GetActiveDeviceIds().empty());
    EXPECT_TRUE(MediumReadBack::Unchanged(MediumReadBack::Read(0), before));
}

TEST_F(WorkflowErasureEndToEndTest, EachDrivesCopyPicksItsStandard)
{
    Start({ Kind::AtaHdd, Kind::NvmeSsd },
          std::string(R"({"name":"Per drive","startItem":"Connected","reportToXml":true,"objects":[)"
                      R"({"item_id":0,"itemType":"Connected","itemAtOk":1},)")
              + createA5
              + R"(,{"item_id":2,"itemType":"Condition","trueif":"<DRIVEATTRIBUTES IS_NVME> == true",)"
                R"("itemAtOk":3,"itemAtFail":4},)"
                R"({"item_id":3,"itemType":"Erase","erasureStandard":"variable",)"
                R"("getStandardFromVariable":"<VARIABLE std>","itemAtOk":9,"itemAtFail":-1},)"
                R"({"item_id":4,"itemType":"Erase","erasureStandard":"hmg_lower","itemAtOk":9,"itemAtFail":-1},)"
                R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1}]})");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(workflow->GetState(), MainWorkflow::Succeeded) << workflow->GetErrorMessage().toStdString();
    EXPECT_TRUE(MediumReadBack::AllBytes(0, 0x00));
    EXPECT_TRUE(MediumReadBack::AllBytes(1, 0xA5));
}

TEST_F(WorkflowErasureEndToEndTest, ADriveRemovedMidErasureFailsItsStep)
{
    Start({ Kind::AtaHdd },
          R"({"name":"Unattended","startItem":"Booted","objects":[)"
          R"({"item_id":0,"itemType":"Booted","itemAtOk":1},)"
          R"({"item_id":1,"itemType":"Erase","erasureStandard":"peter_gutmann","itemAtOk":9,"itemAtFail":-1},)"
          R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1}]})");
    workflow->SetState(MainWorkflow::PendingStart);
    QFuture<void> run = QtConcurrent::run([this] {
        emit workflow->RunWorkflow();
    });
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !rig->controller->GetDeviceOperationManager().GetActiveDeviceIds().empty();
        },
        std::chrono::seconds(60)));
    ASSERT_TRUE(StorageDrives::SetPresent(0, false));
    EXPECT_TRUE(WaitUntil(
        [&] {
            return run.isFinished();
        },
        std::chrono::seconds(60)));
    run.waitForFinished();
    EXPECT_EQ(workflow->GetState(), MainWorkflow::Failed);
    ASSERT_NE(workflow->GetItem(1), nullptr);
    EXPECT_EQ(workflow->GetItem(1)->GetBlob()->Result, "fail");
}
