#include "Workflow/MainWorkflow.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include "Workflow/WorkflowTestSupport.h"
#include "support/ScriptedWorkflowHost.h"

#include <gtest/gtest.h>

using Workflows::MainWorkflow;
namespace Name = Common::OptionNames;

namespace {

std::string ReportingDocument(const std::string& objects)
{
    return R"({"name":"Reporting","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},)"
        + objects + R"(,{"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})";
}

std::string ReportingItem(const char* type, const std::string& keys)
{
    return std::string(R"({"item_id":1,"itemType":")") + type + R"(","itemAtOk":9,"itemAtFail":-1)"
        + (keys.empty() ? "" : "," + keys) + "}";
}

class ReportItemsTest : public ::testing::Test {
protected:
    void SetUp() override { saved = Options::Global(); }
    void TearDown() override { Options::Global() = saved; }

    void ConfigurePortal()
    {
        Options::Global().SetString(Name::CorvaneUrl, "https://127.0.0.1:9");
        Options::Global().SetString(Name::CorvaneUsername, "user");
        Options::Global().SetString(Name::CorvanePassword, "secret");
    }

    bool Build(const std::string& objects)
    {
        workflow.BuildFromText(ReportingDocument(objects), QStringLiteral("Reporting"));
        return workflow.IsValid();
    }

    bool Run(const std::string& objects)
    {
        EXPECT_TRUE(Build(objects)) << workflow.GetErrorMessage().toStdString();
        workflow.SetState(MainWorkflow::PendingStart);
        OnPoolThread([this] {
            emit workflow.RunWorkflow();
        });
        return workflow.GetState() == MainWorkflow::Succeeded;
    }

    std::string Status(int id) { return workflow.GetItem(id)->GetBlob()->Result; }

    Options saved;
    ScriptedWorkflowHost host;
    MainWorkflow workflow { &host };
};

} // namespace

TEST_F(ReportItemsTest, ConstructionTable)
{
    const std::string longText(300, 'x');
    struct Row {
        const char* type;
        std::string keys;
        const char* error;
    };
    const Row rows[] = {
        { "Save Report", R"("destination":"USB")", "" },
        { "Save Report", R"("destination":"usb")", "'destination' is an invalid location!" },
        { "Save Report", "", "'destination' cannot be empty!" },
        { "Save Report", R"("destination":7)", "'destination' cannot be empty!" },
        { "Send Report", "", "" },
        { "Save Issue Report", R"("destination":"USB")", "" },
        { "Save Issue Report", R"("destination":"Network")", "'destination' is an invalid location!" },
        { "Send Issue Report", R"("customizedComment":false,"problemDescription":")" + longText + "\"", "" },
        { "Send Issue Report", R"("customizedComment":true,"problemDescription":")" + std::string(255, 'y') + "\"",
          "" },
        { "Send Issue Report", R"("customizedComment":true,"problemDescription":")" + std::string(256, 'y') + "\"",
          "'problemDescription' is too long and exceeds the limit (255 characters)!" },
        { "Send Issue Report", R"("customizedComment":true)", "'problemDescription' is missing!" },
        { "Send Issue Report", R"("customizedComment":"true")", "" },
        { "Save Issue Report", R"("customizedComment":true,"destination":"USB")", "'problemDescription' is missing!" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.keys.substr(0, 60));
        EXPECT_EQ(Build(ReportingItem(row.type, row.keys)), std::string(row.error).empty());
        EXPECT_EQ(workflow.GetErrorMessage().toStdString(), row.error);
    }
    // The description of a fixed comment is neither read nor recorded.
    ASSERT_TRUE(Build(ReportingItem("Send Issue Report", rows[7].keys)));
    for (const auto& parameter : workflow.GetItem(1)->GetBlob()->Parameters)
        EXPECT_NE(parameter.Key, "problemDescription");
}

TEST_F(ReportItemsTest, SaveReportGoesToOneRemovableDriveAndWaitsForItsOwnReport)
{
    // A report that already had destinations loses them.
    Reporting::ReportingOperation own(Options::Global(), true, 1, false);
    Reporting::DestinationInfo configured;
    configured.type = Reporting::DestinationType::NetworkShare;
    own.destinations.append(configured);
    ASSERT_TRUE(Build(ReportingItem("Save Report", R"("destination":"USB")")));
    workflow.SetReportingOperation(own);
    host.ScriptForeignReportFirst(true);
    workflow.SetState(MainWorkflow::PendingStart);
    OnPoolThread([this] {
        emit workflow.RunWorkflow();
    });
    EXPECT_EQ(workflow.GetState(), MainWorkflow::Succeeded);
    ASSERT_EQ(host.SavedReports().size(), 1u);
    const Reporting::ReportingOperation saved = host.SavedReports().front();
    EXPECT_EQ(saved.uuid, own.uuid);
    ASSERT_EQ(saved.destinations.size(), 1);
    EXPECT_EQ(saved.destinations.front().type, Reporting::DestinationType::RemovableDevice);
    EXPECT_TRUE(saved.destinations.front().removableTarget.isEmpty());
    EXPECT_TRUE(saved.destinations.front().target.isEmpty());
    EXPECT_EQ(saved.destinations.front().uuid, saved.destinations.front().uuid.toUpper());
    EXPECT_FALSE(saved.destinations.front().uuid.contains('{'));
    EXPECT_EQ(Status(1), "success");

    // A failed save fails the step without a message of its own.
    host.ScriptForeignReportFirst(false);
    host.ScriptSaveState(Common::DataStructs::ErrorCode::ReportingError);
    EXPECT_FALSE(Run(ReportingItem("Save Report", R"("destination":"USB")")));
    EXPECT_EQ(Status(1), "fail");
    EXPECT_TRUE(workflow.GetItem(1)->GetErrorMessage().isEmpty());
}

TEST_F(ReportItemsTest, SendReportNeedsThePortalInTheReportsOptions)
{
    ConfigurePortal();
    EXPECT_TRUE(Run(ReportingItem("Send Report", "")));
    ASSERT_EQ(host.SavedReports().size(), 1u);
    const auto destination = host.SavedReports().front().destinations.front();
    EXPECT_EQ(destination.type, Reporting::DestinationType::ManagementConsole);
    EXPECT_EQ(destination.target, "https://127.0.0.1:9");

    // The report's own options decide, not the global ones.
    ASSERT_TRUE(Build(ReportingItem("Send Report", "")));
    workflow.SetReportingOperation(Reporting::ReportingOperation(Options(), true, 1, false));
    workflow.SetState(MainWorkflow::PendingStart);
    OnPoolThread([this] {
        emit workflow.RunWorkflow();
    });
    EXPECT_EQ(workflow.GetState(), MainWorkflow::Failed);
    EXPECT_EQ(workflow.GetErrorMessage(),
              "A connection to the Corvane Management Portal hasn't been configured, "
              "therefore reports cannot be saved!");
    EXPECT_EQ(host.SavedReports().size(), 1u);
}

TEST_F(ReportItemsTest, IssueReports)
{
    // Save: every removable drive, the fixed comment naming the previous item's type.
    EXPECT_TRUE(Run(ReportingItem("Save Issue Report", R"("destination":"USB")")));
    ASSERT_EQ(host.IssueReports().size(), 1u);
    const auto destination = host.IssueReports().front().destinations.front();
    EXPECT_EQ(destination.type, Reporting::DestinationType::RemovableDevice);
    EXPECT_EQ(destination.removableTarget, "all");
    EXPECT_TRUE(host.IssueReports().front().report.Jobs.empty());
    EXPECT_EQ(host.IssueComments().back(), "Workflow name: Reporting, previous action name: Booted");
    EXPECT_TRUE(host.Calls().contains("CreateIssueReport 1||0"));

    // Send needs the portal in the global options.
    EXPECT_FALSE(Run(ReportingItem("Send Issue Report", "")));
    EXPECT_EQ(workflow.GetErrorMessage(),
              "A connection to the Corvane Management Portal hasn't been configured, "
              "therefore an issue report cannot be sent!");
    ConfigurePortal();
    const std::string set
        = R"({"item_id":2,"itemType":"Set value","setValueExp":"<VARIABLE where> = \"bay 4\"","itemAtOk":1},)";
    workflow.BuildFromText(
        R"({"name":"Reporting","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":2},)" + set
            + R"({"item_id":1,"itemType":"Send Issue Report","customizedComment":true,)"
              R"("problemDescription":"Fan noise in <VARIABLE where>","itemAtOk":9,"itemAtFail":-1},)"
              R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1}]})",
        "Reporting");
    workflow.SetState(MainWorkflow::PendingStart);
    OnPoolThread([this] {
        emit workflow.RunWorkflow();
    });
    EXPECT_EQ(workflow.GetState(), MainWorkflow::Succeeded);
    EXPECT_EQ(host.IssueComments().back(), "Fan noise in bay 4");
    const auto sent = host.IssueReports().back().destinations.front();
    EXPECT_EQ(sent.type, Reporting::DestinationType::ManagementConsole);
    EXPECT_EQ(sent.target, "https://127.0.0.1:9");

    // The back end's failure text becomes the step's.
    host.ScriptIssueReportAnswer(false, "No removable drive was found");
    EXPECT_FALSE(Run(ReportingItem("Save Issue Report", R"("destination":"USB")")));
    EXPECT_EQ(workflow.GetErrorMessage(), "No removable drive was found");
    EXPECT_EQ(Status(1), "fail");
}

TEST_F(ReportItemsTest, ABackEndThatCannotSaveNeverLeavesTheStepWaiting)
{
    Workflows::WorkflowHost* plain = nullptr;
    class PlainHost : public ScriptedWorkflowHost {
    public:
        void SaveReportingOperation(const Reporting::ReportingOperation& report) override
        {
            WorkflowHost::SaveReportingOperation(report);
        }
    } fallback;
    plain = &fallback;
    MainWorkflow other(plain);
    other.BuildFromText(ReportingDocument(ReportingItem("Save Report", R"("destination":"USB")")), "Reporting");
    ASSERT_TRUE(other.IsValid());
    other.SetState(MainWorkflow::PendingStart);
    OnPoolThread([&other] {
        emit other.RunWorkflow();
    });
    EXPECT_EQ(other.GetState(), MainWorkflow::Failed);
    EXPECT_EQ(other.GetItem(1)->GetBlob()->Result, "fail");
}
