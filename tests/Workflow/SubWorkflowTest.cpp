#include "Workflow/Collect.h"
#include "Workflow/MainWorkflow.h"
#include "Workflow/SubWorkflow.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include "Workflow/WorkflowTestSupport.h"
#include "support/LogCapture.h"
#include "support/MemoryDevice.h"
#include "support/PeakMemory.h"
#include "support/ScriptedStep.h"
#include "support/ScriptedWorkflowHost.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <vector>

using Workflows::Collect;
using Workflows::MainWorkflow;
using Workflows::SubWorkflow;

namespace {

std::string SubWorkflowText(const std::string& name, const std::string& objects, const std::string& start = "Booted")
{
    return R"({"name":")" + name + R"(","startItem":")" + start + R"(","objects":[{"item_id":0,"itemType":")" + start
        + R"(","itemAtOk":1},)" + objects + "]}";
}

const std::string finalize = R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1})";

// Sub-workflow files in the folder of the workflow path; the root built from text.
class SubWorkflowTest : public ::testing::Test {
protected:
    SubWorkflowTest()
    {
        Options::Global().SetString(Common::OptionNames::ZkpWorkflowPath, folder.filePath("root.m3tson").toStdString());
    }
    ~SubWorkflowTest() override { Options::Global().Remove(Common::OptionNames::ZkpWorkflowPath); }

    void Write(const QString& file, const std::string& text)
    {
        QFile out(folder.filePath(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.data(), static_cast<qint64>(text.size()));
    }

    void Build(const std::string& objects) { root.BuildFromText(SubWorkflowText("Root", objects), "Root"); }

    void Run()
    {
        root.SetState(MainWorkflow::PendingStart);
        OnPoolThread([this] {
            emit root.RunWorkflow();
        });
    }

    std::string Status(int id) const { return root.GetItem(id)->GetBlob()->Result; }

    QTemporaryDir folder;
    ScriptedWorkflowHost host;
    MainWorkflow root { &host };
};

TEST_F(SubWorkflowTest, InPlaceRunGivesItsResultAndCollectHasNothingToCollect)
{
    for (const bool succeed : { true, false }) {
        ScriptedStep::Registration scripted;
        Write("inner.m3tson",
              SubWorkflowText("Inner",
                              std::string(R"({"item_id":1,"itemType":"Scripted step","succeed":)")
                                  + (succeed ? "true" : "false")
                                  + R"(,"message":"inner failed","itemAtOk":9,"itemAtFail":-1},)" + finalize));
        // The string "true" is no literal true: the run stays in place.
        Build(R"({"item_id":1,"itemType":"Subworkflow","workflowName":"inner","dontWait":"true","itemAtOk":2,)"
              R"("itemAtFail":-1},{"item_id":2,"itemType":"Collect","workflowName":"Inner","itemAtOk":9},)"
              + finalize);
        ASSERT_TRUE(root.IsValid()) << root.GetErrorMessage().toStdString();
        auto* sub = qobject_cast<SubWorkflow*>(root.GetItem(1).get());
        ASSERT_NE(sub, nullptr);
        EXPECT_FALSE(sub->IsDontWait());
        EXPECT_EQ(sub->GetName(), "Inner");
        EXPECT_EQ(sub->GetBlob()->SubWorkflow, sub->GetWorkflowRecord());
        LogCapture log;
        Run();
        EXPECT_EQ(root.GetState(), succeed ? MainWorkflow::Succeeded : MainWorkflow::Failed);
        EXPECT_EQ(Status(1), succeed ? "success" : "fail");
        if (succeed)
            EXPECT_TRUE(log.Contains("Collect: subworkflow Inner ran synchronously, nothing to collect"));
        else
            EXPECT_EQ(root.GetErrorMessage(), "inner failed");
        // The steps of the sub-workflow are in its own record, under the item.
        EXPECT_EQ(sub->GetWorkflowRecord()->Blobs.size(), succeed ? 3u : 2u);
    }
}

TEST_F(SubWorkflowTest, BackgroundRunIsCollectedWithItsResult)
{
    for (const bool succeed : { true, false }) {
        ScriptedStep::Registration scripted;
        Write("background.m3tson",
              SubWorkflowText("Background",
                              std::string(R"({"item_id":1,"itemType":"Scripted step","wait":true,"succeed":)")
                                  + (succeed ? "true" : "false") + R"(,"itemAtOk":9,"itemAtFail":-1},)" + finalize));
        Build(R"({"item_id":1,"itemType":"Subworkflow","workflowName":"background","dontWait":true,"itemAtOk":2},)"
              R"({"item_id":2,"itemType":"Collect","workflowName":"Background","itemAtOk":9,"itemAtFail":-1},)"
              R"({"item_id":3,"itemType":"Collect","workflowName":"background","itemAtOk":9},)"
              + finalize);
        ASSERT_TRUE(root.IsValid()) << root.GetErrorMessage().toStdString();
        auto* collect = qobject_cast<Collect*>(root.GetItem(2).get());
        auto* otherCase = qobject_cast<Collect*>(root.GetItem(3).get());
        ASSERT_TRUE(collect && otherCase);
        EXPECT_FALSE(collect->IsPending()) << "pending only once the background run starts";
        root.SetState(MainWorkflow::PendingStart);
        LogCapture log;
        QFuture<void> run = QtConcurrent::run([this] {
            emit root.RunWorkflow();
        });
        // The sub-workflow waits in the background while the root has reached Collect
        // (the item's own result is set when it returns, which the background run may
        // reach its step before).
        ASSERT_TRUE(ScriptedStep::WaitUntilWaiting(1, 20000));
        ASSERT_TRUE(log.WaitFor(QStringLiteral("workflow item: Collect ( id: 2 )"), 1, std::chrono::seconds(20)));
        EXPECT_TRUE(collect->IsPending());
        EXPECT_FALSE(otherCase->IsPending()) << "a name in another letter case is not wired";
        EXPECT_EQ(Status(1), "success") << "the item itself succeeds at once";
        QElapsedTimer clock;
        clock.start();
        ScriptedStep::Release();
        OnPoolThread([&run] {
            run.waitForFinished();
        });
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_EQ(root.GetState(), succeed ? MainWorkflow::Succeeded : MainWorkflow::Failed);
        EXPECT_EQ(Status(2), succeed ? "success" : "fail");
        // Reached again without a new run: the last result at once.
        clock.restart();
        EXPECT_EQ(collect->Run(), succeed);
        EXPECT_LT(clock.elapsed(), 1000);
    }
}

TEST_F(SubWorkflowTest, ARunThatEndedBeforeItsCollectGivesItsStoredResult)
{
    ScriptedStep::Registration scripted;
    Write("quick.m3tson",
          SubWorkflowText("Quick",
                          R"({"item_id":1,"itemType":"Scripted step","succeed":false,"itemAtOk":9,"itemAtFail":-1})"));
    // The root loops over the background sub-workflow twice: the earlier thread is
    // joined before the second run starts.
    Build(R"({"item_id":1,"itemType":"Subworkflow","workflowName":"quick","dontWait":true,"itemAtOk":2},)"
          R"({"item_id":2,"itemType":"Scripted step","succeed":true,"failAfter":1,"itemAtOk":1,"itemAtFail":3},)"
          R"({"item_id":3,"itemType":"Scripted step","succeed":true,"wait":true,"itemAtOk":4},)"
          R"({"item_id":4,"itemType":"Collect","workflowName":"Quick","itemAtOk":9,"itemAtFail":-1},)"
          + finalize);
    ASSERT_TRUE(root.IsValid()) << root.GetErrorMessage().toStdString();
    auto* collect = qobject_cast<Collect*>(root.GetItem(4).get());
    root.SetState(MainWorkflow::PendingStart);
    QFuture<void> run = QtConcurrent::run([this] {
        emit root.RunWorkflow();
    });
    ASSERT_TRUE(ScriptedStep::WaitUntilWaiting(1, 20000));
    // Let the second background run end before the Collect item is reached.
    QElapsedTimer clock;
    clock.start();
    while (collect->IsPending() && clock.elapsed() < 20000)
        QThread::msleep(10);
    EXPECT_FALSE(collect->IsPending());
    ScriptedStep::Release();
    OnPoolThread([&run] {
        run.waitForFinished();
    });
    EXPECT_EQ(root.GetState(), MainWorkflow::Failed) << "the failed background run is not reported as success";
    EXPECT_EQ(Status(4), "fail");
    auto* sub = qobject_cast<SubWorkflow*>(root.GetItem(1).get());
    EXPECT_EQ(sub->GetWorkflowRecord()->Blobs.size(), 4u) << "two runs of two items each";
}

TEST_F(SubWorkflowTest, NestingEndsAtItsDepthLimitWithTheChainLogged)
{
    ScriptedStep::Registration scripted;
    // w1 includes w2, ... w999 includes w1000: every name distinct, so only depth ends it.
    constexpr int files = 1000;
    for (int i = 1; i <= files; ++i) {
        const std::string next = i < files ? R"({"item_id":1,"itemType":"Subworkflow","workflowName":"w)"
                + std::to_string(i + 1) + R"(","itemAtOk":9},)"
                                           : std::string();
        Write(QStringLiteral("w%1.m3tson").arg(i),
              SubWorkflowText(std::string("w").append(std::to_string(i)), next + finalize));
    }
    LogCapture log;
    Build(R"({"item_id":1,"itemType":"Subworkflow","workflowName":"w1","itemAtOk":9},)" + finalize);
    EXPECT_TRUE(root.HasError());
    // The root and 32 workflows inside it are built; the 33rd is refused.
    EXPECT_EQ(root.GetErrorMessage(), "Workflow 'w33' couldn't be parsed!");
    QStringList chain { "Root" };
    for (int i = 1; i <= 32; ++i)
        chain << QStringLiteral("w%1").arg(i);
    EXPECT_EQ(log.Count("nested deeper than 32 workflows: " + chain.join(" > ")), 1);

    // Exactly at the limit: w969 ... w1000 are 32 levels below the root.
    Build(R"({"item_id":1,"itemType":"Subworkflow","workflowName":"w969","itemAtOk":9},)" + finalize);
    EXPECT_FALSE(root.HasError()) << root.GetErrorMessage().toStdString();
}

// Two items at each level double the tree with every level; the whole of it is bounded.
TEST_F(SubWorkflowTest, FanOutEndsAtTheBoundOnAllSubWorkflowsOfABuild)
{
    ScriptedStep::Registration scripted;
    const std::string last = R"({"item_id":99999,"itemType":"Finalize","itemAtOk":-1})";
    const auto items = [&last](const std::string& name, int count) {
        std::string objects;
        for (int i = 1; i <= count; ++i)
            objects += R"({"item_id":)" + std::to_string(i) + R"(,"itemType":"Subworkflow","workflowName":")" + name
                + R"(","itemAtOk":)" + std::to_string(i < count ? i + 1 : 99999) + "},";
        return objects + last;
    };
    constexpr int levels = 12; // 8,190 sub-workflows unbounded
    for (int i = 1; i <= levels; ++i)
        Write(QStringLiteral("l%1.m3tson").arg(i),
              SubWorkflowText("l" + std::to_string(i), i < levels ? items("l" + std::to_string(i + 1), 2) : finalize));
    LogCapture log;
    Build(items("l1", 2));
    EXPECT_TRUE(root.HasError());
    EXPECT_TRUE(QRegularExpression("^Workflow 'l\\d+' couldn't be parsed!$").match(root.GetErrorMessage()).hasMatch())
        << root.GetErrorMessage().toStdString();
    EXPECT_GE(log.Count("more than 1000 sub-workflows in the build of Root"), 1);

    // Up to the bound a build is whole, and every build counts afresh.
    Write("leaf.m3tson", SubWorkflowText("leaf", finalize));
    for (int build = 0; build < 2; ++build) {
        Build(items("leaf", 1000));
        EXPECT_FALSE(root.HasError()) << root.GetErrorMessage().toStdString();
    }
    Build(items("leaf", 1001));
    EXPECT_EQ(root.GetErrorMessage(), "Workflow 'leaf' couldn't be parsed!");
}

// Every sub-workflow a build makes may name the same large file again: what the whole
// build holds is bounded, the items of all its workflows and the text they were read from.
TEST_F(SubWorkflowTest, WhatOneBuildHoldsIsBoundedAcrossItsSubWorkflows)
{
    ScriptedStep::Registration scripted;
    const auto finalizes = [](int count) {
        std::string objects;
        for (int i = 100; i < 100 + count; ++i)
            objects += R"({"item_id":)" + std::to_string(i) + R"(,"itemType":"Finalize","itemAtOk":-1},)";
        return objects;
    };
    // One Subworkflow item for each name, in a chain that ends at the root's Finalize.
    const auto subItems = [](const std::vector<std::string>& names) {
        std::string objects;
        for (std::size_t i = 1; i <= names.size(); ++i)
            objects += R"({"item_id":)" + std::to_string(i + 9) + R"(,"itemType":"Subworkflow","workflowName":")"
                + names[i - 1] + R"(","itemAtOk":)" + std::to_string(i < names.size() ? i + 10 : 9) + "},";
        return objects + finalize;
    };
    // 5,000 items in 264 KB; one item behind 1 MiB of text.
    Write("wide.m3tson", SubWorkflowText("wide", finalizes(5000) + finalize));
    Write("padded.m3tson",
          R"({"padding":")" + std::string(1 << 20, 'p') + R"(",)" + SubWorkflowText("padded", finalize).substr(1));
    struct Row {
        const char* leaf;
        QString logged;
    };
    const Row rows[] = {
        { "wide", QStringLiteral("more than %1 items in the build of Root").arg(MainWorkflow::MaxItemsPerBuild) },
        { "padded",
          QStringLiteral("more than %1 bytes of workflow text in the build of Root")
              .arg(MainWorkflow::MaxTextBytesPerBuild) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.leaf);
        LogCapture log;
        const PeakMemory peak;
        QElapsedTimer clock;
        clock.start();
        Build(subItems(std::vector<std::string>(MainWorkflow::MaxSubWorkflowsPerBuild, row.leaf)));
        std::cout << row.leaf << ": refused after " << clock.elapsed() << " ms, peak " << peak.PeakMiB() << " MiB from "
                  << peak.StartMiB() << " MiB" << (peak.Reset() ? "" : " (peak of the whole process)") << std::endl;
        EXPECT_TRUE(root.HasError());
        EXPECT_EQ(root.GetErrorMessage(), QStringLiteral("Workflow '%1' couldn't be parsed!").arg(row.leaf));
        EXPECT_EQ(log.Count(row.logged), 1);
        EXPECT_EQ(root.GetItemCount(), 0u);
        // Unbounded, the first row held 5,000,000 items in 6.7 GB.
        EXPECT_LT(peak.PeakMiB() - peak.StartMiB(), 512);
    }

    // A large workflow of real shape: 40 steps of 400 items each, one of them padded, loads whole.
    Write("step.m3tson", SubWorkflowText("step", finalizes(400) + finalize));
    std::vector<std::string> steps(39, "step");
    steps.push_back("padded");
    Build(subItems(steps));
    EXPECT_FALSE(root.HasError()) << root.GetErrorMessage().toStdString();
    ASSERT_EQ(root.GetItemCount(), 42u);
    EXPECT_EQ(qobject_cast<SubWorkflow*>(root.GetItem(10).get())->GetItemCount(), 402u);
    EXPECT_EQ(qobject_cast<SubWorkflow*>(root.GetItem(49).get())->GetName(), "padded");
}

TEST_F(SubWorkflowTest, NamesAreCheckedWhenTheItemIsBuilt)
{
    ScriptedStep::Registration scripted;
    Write("self.m3tson", SubWorkflowText("ROOT", finalize));
    struct Row {
        std::string item;
        QString message;
    };
    const Row rows[] = {
        { R"({"item_id":1,"itemType":"Subworkflow"})", "'workflowName' cannot be empty!" },
        { R"({"item_id":1,"itemType":"Subworkflow","workflowName":")" + std::string(256, 'n') + R"("})",
          "'workflowName' is too long and exceeds the limit (255 characters)!" },
        { R"({"item_id":1,"itemType":"Subworkflow","workflowName":")" + std::string(255, 'n') + R"("})",
          QString("Workflow '%1' couldn't be found!").arg(QString(255, 'n')) },
        { R"({"item_id":1,"itemType":"Collect","workflowName":""})", "'workflowName' cannot be empty!" },
        { R"({"item_id":1,"itemType":"Collect","workflowName":")" + std::string(256, 'c') + R"("})",
          "'workflowName' is too long and exceeds the limit (255 characters)!" },
        { R"({"item_id":1,"itemType":"Subworkflow","workflowName":"self"})",
          "Workflow illegally references another workflow causing unwanted recursion!" },
    };
    for (const Row& row : rows) {
        Build(row.item + "," + finalize);
        EXPECT_TRUE(root.HasError()) << row.item.substr(0, 80);
        EXPECT_EQ(root.GetErrorMessage(), row.message) << row.item.substr(0, 80);
    }
    Build(R"({"item_id":1,"itemType":"Collect","workflowName":")" + std::string(255, 'c') + R"(","itemAtOk":9},)"
          + finalize);
    EXPECT_FALSE(root.HasError()) << root.GetErrorMessage().toStdString();
}

} // namespace

namespace {

// The family of a run through real copies: the root, a per-drive sub-workflow in it and
// its copies, which hang under the root.
TEST_F(SubWorkflowTest, PerDriveSubWorkflowCopiesKeepTheHomeRule)
{
    ScriptedStep::Registration scripted;
    Write("perdrive.m3tson",
          SubWorkflowText(
              "Per drive",
              R"({"item_id":1,"itemType":"Scripted step","succeed":true,"setVariable":"G_seen","itemAtOk":2},)"
              R"({"item_id":2,"itemType":"Scripted step","succeed":true,"setVariable":"own","itemAtOk":9},)"
                  + finalize,
              "Connected"));
    Build(R"({"item_id":1,"itemType":"Subworkflow","workflowName":"perdrive","itemAtOk":9,"itemAtFail":-1},)"
          + finalize);
    ASSERT_TRUE(root.IsValid()) << root.GetErrorMessage().toStdString();
    std::vector<std::shared_ptr<MemoryDevice>> drives;
    for (const char* uuid : { "DRIVE-A", "DRIVE-B" }) {
        drives.push_back(std::make_shared<MemoryDevice>(64));
        drives.back()->GetStorageDevice().UUID = uuid;
        root.OnDeviceUpdated(drives.back());
    }
    Run();
    EXPECT_EQ(root.GetState(), MainWorkflow::Succeeded) << root.GetErrorMessage().toStdString();
    const auto threads = ScriptedStep::RunThreads();
    ASSERT_EQ(threads.size(), 4u);
    EXPECT_EQ(std::set<QThread*>(threads.begin(), threads.end()).size(), 2u);
    // "G_" names of the copies live at the computer level, the root; the others in the copies.
    const QString seen = root.GetVariable("G_seen");
    EXPECT_TRUE(seen == "DRIVE-A" || seen == "DRIVE-B") << seen.toStdString();
    EXPECT_EQ(root.GetVariable("own"), "");
    auto* sub = qobject_cast<SubWorkflow*>(root.GetItem(1).get());
    EXPECT_EQ(sub->GetVariable("own"), "");
    EXPECT_EQ(sub->GetItemsByEntity().size(), 1u) << "both drives have no entity id yet";
}

} // namespace
