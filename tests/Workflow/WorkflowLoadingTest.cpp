#include "Workflow/MainWorkflow.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include "Workflow/WorkflowTestSupport.h"
#include "support/LogCapture.h"
#include "support/ScriptedWorkflowHost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Workflows::MainWorkflow;
namespace Names = Common::OptionNames;

namespace {

std::string Workflow(const std::string& name, const std::string& more = {})
{
    return R"({"name":")" + name
        + R"(","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},)" + more
        + R"({"item_id":1,"itemType":"Finalize","itemAtOk":-1}]})";
}

std::string SubItem(const std::string& name)
{
    return R"({"item_id":5,"itemType":"Subworkflow","workflowName":")" + name + R"(","itemAtOk":1},)";
}

// Workflow files in folder/workflows, the workflow path's folder, and a file planted
// beside that folder that no name from a workflow file may reach.
class WorkflowLoadingTest : public ::testing::Test {
protected:
    WorkflowLoadingTest()
    {
        QDir(folder.path()).mkpath("workflows");
        workflows = folder.filePath("workflows");
        Write(folder.filePath("planted.m3tson"), Workflow("Planted"));
        Write(workflows + "/inner.m3tson", Workflow("Inner"));
        for (const char* name : { Names::ZkpWorkflowPath, Names::ZkpWorkflow, Names::ZkpWorkflowUseDefault })
            Options::Global().Remove(name);
    }
    ~WorkflowLoadingTest() override
    {
        for (const char* name : { Names::ZkpWorkflowPath, Names::ZkpWorkflow, Names::ZkpWorkflowUseDefault })
            Options::Global().Remove(name);
    }

    static void Write(const QString& path, const std::string& text)
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.data(), static_cast<qint64>(text.size()));
    }

    void Build()
    {
        OnPoolThread([this] {
            emit workflow.Build();
        });
    }

    QTemporaryDir folder;
    QString workflows;
    ScriptedWorkflowHost host;
    MainWorkflow workflow { &host };
};

TEST_F(WorkflowLoadingTest, RootFileByPathAndTheErrorsOfALoad)
{
    Write(workflows + "/root.m3tson", Workflow("Root", SubItem("inner")));
    Options::Global().SetString(Names::ZkpWorkflowPath, (workflows + "/root.m3tson").toStdString());
    Build();
    EXPECT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
    EXPECT_EQ(workflow.GetName(), "Root");
    EXPECT_FALSE(workflow.IsBuilding());

    struct Row {
        QString path;
        std::string content;
        QString message;
        bool error;
        bool notFound;
    };
    const Row rows[] = {
        { workflows + "/broken.m3tson", "{ not json", "Workflow '%1' couldn't be parsed!", true, false },
        { workflows + "/missing.m3tson", "", "Workflow '%1' couldn't be found!", false, true },
        // In capitals the extension is not a file name's: without a portal nothing is found.
        { workflows + "/capital.M3TSON", Workflow("Capital"), "Workflow '%1' couldn't be found!", false, true },
        { workflows + "/empty.m3tson", "", "Workflow '%1' couldn't be found!", false, true },
    };
    for (const Row& row : rows) {
        if (!row.content.empty() || row.path.endsWith("empty.m3tson"))
            Write(row.path, row.content);
        Options::Global().SetString(Names::ZkpWorkflowPath, row.path.toStdString());
        // A load that finds nothing leaves the error flag as it was: the back end clears it.
        workflow.ClearErrors();
        LogCapture log;
        Build();
        EXPECT_EQ(workflow.GetErrorMessage(), row.message.arg(row.path)) << row.path.toStdString();
        EXPECT_EQ(workflow.HasError(), row.error) << row.path.toStdString();
        EXPECT_EQ(workflow.IsNotFound(), row.notFound) << row.path.toStdString();
        EXPECT_FALSE(workflow.IsValid());
        EXPECT_TRUE(log.Contains(row.error ? "Parsing Workflow Failed" : "Workflow file couldn't be found"));
    }
}

TEST_F(WorkflowLoadingTest, AFileOver8MiBIsNotRead)
{
    std::string big = Workflow("Big");
    big.insert(big.size() - 1, R"(,"padding":")" + std::string(8 * 1024 * 1024, 'p') + R"(")");
    Write(workflows + "/big.m3tson", big);
    Options::Global().SetString(Names::ZkpWorkflowPath, (workflows + "/big.m3tson").toStdString());
    Build();
    EXPECT_TRUE(workflow.HasError());
    EXPECT_EQ(workflow.GetErrorMessage(), QString("Workflow '%1' couldn't be parsed!").arg(workflows + "/big.m3tson"));
}

TEST_F(WorkflowLoadingTest, TheDefaultWorkflowFallsBackToTheNamedOrTheFile)
{
    Write(workflows + "/root.m3tson", Workflow("Root"));
    Options::Global().SetBool(Names::ZkpWorkflowUseDefault, true);
    Options::Global().SetString(Names::ZkpWorkflowPath, (workflows + "/root.m3tson").toStdString());
    Build();
    EXPECT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
    EXPECT_FALSE(workflow.IsNotFound());
    // A named workflow comes before the file; without a portal it is not found.
    Options::Global().SetString(Names::ZkpWorkflow, "On the portal");
    Build();
    EXPECT_TRUE(workflow.IsNotFound());
    EXPECT_EQ(workflow.GetErrorMessage(), "Workflow 'On the portal' couldn't be found!");
}

TEST_F(WorkflowLoadingTest, ByIdentifierWithoutAPortal)
{
    OnPoolThread([this] {
        emit workflow.BuildById(42);
    });
    EXPECT_TRUE(workflow.IsNotFound());
    EXPECT_FALSE(workflow.HasError());
    EXPECT_EQ(workflow.GetErrorMessage(), "Workflow ID '42' couldn't be fetched!");
    EXPECT_FALSE(workflow.IsBuilding());
}

TEST_F(WorkflowLoadingTest, SubWorkflowFilesComeFromTheWorkflowFolderOrTheCurrentOne)
{
    Options::Global().SetString(Names::ZkpWorkflowPath, (workflows + "/root.m3tson").toStdString());
    for (const std::string name : { "inner", "inner.m3tson" }) {
        workflow.BuildFromText(Workflow("Root", SubItem(name)), "Root");
        EXPECT_TRUE(workflow.IsValid()) << name << ": " << workflow.GetErrorMessage().toStdString();
    }
    // Without the option the current folder is searched.
    Options::Global().Remove(Names::ZkpWorkflowPath);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(workflows));
    workflow.BuildFromText(Workflow("Root", SubItem("inner")), "Root");
    EXPECT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
    QDir::setCurrent(before);
    workflow.BuildFromText(Workflow("Root", SubItem("inner")), "Root");
    EXPECT_FALSE(workflow.IsValid());
}

TEST_F(WorkflowLoadingTest, NamesFromWorkflowFilesNeverLeaveTheirFolder)
{
    Options::Global().SetString(Names::ZkpWorkflowPath, (workflows + "/root.m3tson").toStdString());
    // Planted where each name would lead if it were taken as a path.
    Write(folder.filePath("x.m3tson"), Workflow("Outside x"));
    QDir(folder.path()).mkpath("workflows/a");
    Write(workflows + "/a/b.m3tson", Workflow("Below"));
    Write(workflows + "/..\\x.m3tson", Workflow("Backslash"));
    Write(workflows + "/C:\\x.m3tson", Workflow("Drive"));
    ASSERT_TRUE(QFile::link(folder.filePath("planted.m3tson"), workflows + "/link.m3tson"));
    const std::string names[]
        = { "../x", "a/b", "..\\\\x", "/etc/passwd", "C:\\\\x", "..", "../planted", "link", "inner\\u0000" };
    for (const std::string& name : names) {
        LogCapture log;
        workflow.BuildFromText(Workflow("Root", SubItem(name)), "Root");
        EXPECT_FALSE(workflow.IsValid()) << name;
        EXPECT_TRUE(workflow.HasError()) << name;
        EXPECT_TRUE(workflow.GetErrorMessage().endsWith("couldn't be found!"))
            << name << ": " << workflow.GetErrorMessage().toStdString();
        EXPECT_FALSE(log.Contains("Workflow created \"Outside x\"") || log.Contains("Workflow created \"Below\"")
                     || log.Contains("Workflow created \"Planted\"") || log.Contains("Workflow created \"Backslash\"")
                     || log.Contains("Workflow created \"Drive\""))
            << name;
    }
}

} // namespace
