#include "Workflow/MainWorkflow.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include "Workflow/WorkflowTestSupport.h"
#include "support/LogCapture.h"
#include "support/ScriptedWorkflowHost.h"
#include "support/StandInPortal.h"
#include "support/TestMachine.h"
#include "support/TrustedPortalTest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using Workflows::MainWorkflow;
namespace Names = Common::OptionNames;

namespace {

// The smallest workflow used here: Booted, whose itemAtOk of 1 is the item_id of Finalize. The
// text in more is placed between the two objects, so it has to be empty or end with a comma.
std::string WorkflowFile(const std::string& name, const std::string& more = {})
{
    return R"({"name":")" + name
        + R"(","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},)" + more
        + R"({"item_id":1,"itemType":"Finalize","itemAtOk":-1}]})";
}

// Ends with the comma that WorkflowFile needs after its extra objects. The name goes into the JSON
// unescaped, so a caller has to pass a backslash already doubled.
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
        Write(folder.filePath("planted.m3tson"), WorkflowFile("Planted"));
        Write(workflows + "/inner.m3tson", WorkflowFile("Inner"));
        // Cleared before a test as well as after it, so an option left by another test in the same
        // process can't choose the workflow.
        for (const char* name : { Names::ZkpWorkflowPath, Names::ZkpWorkflow, Names::ZkpWorkflowUseDefault })
            Options::Global().Remove(name);
    }
    ~WorkflowLoadingTest() override
    {
        for (const char* name : { Names::ZkpWorkflowPath, Names::ZkpWorkflow, Names::ZkpWorkflowUseDefault })
            Options::Global().Remove(name);
    }

    // A failed ASSERT leaves this function alone: the test is marked as failed, but the caller
    // runs on. An existing file is truncated, so a test may write the same path twice.
    static void Write(const QString& path, const std::string& text)
    {
        // The file is closed when this object goes out of scope, so the text is on its way to disk
        // before the caller starts a build.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.data(), static_cast<qint64>(text.size()));
    }

    // The tests read the workflow's state right after this call, so they depend on OnPoolThread
    // returning only when the build has ended.
    void Build()
    {
        OnPoolThread([this] {
            emit workflow.Build();
        });
    }

    QTemporaryDir folder;
    QString workflows;
    // Declared before workflow, which is given a pointer to it: members are destroyed in reverse
    // order, so the host outlives the workflow.
    ScriptedWorkflowHost host;
    MainWorkflow workflow { &host };
};

// A root with a sub-workflow loads first, then four loads fail on the same object. Broken JSON
// sets the error flag; a missing file, an empty one and an extension in capitals set the not found
// flag. No row sets both.
TEST_F(WorkflowLoadingTest, RootFileByPathAndTheErrorsOfALoad)
{
    Write(workflows + "/root.m3tson", WorkflowFile("Root", SubItem("inner")));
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
        { workflows + "/capital.M3TSON", WorkflowFile("Capital"), "Workflow '%1' couldn't be found!", false, true },
        { workflows + "/empty.m3tson", "", "Workflow '%1' couldn't be found!", false, true },
    };
    for (const Row& row : rows) {
        // The missing and the empty file both have empty content in the table, so the name
        // decides: empty.m3tson is created with no bytes, missing.m3tson isn't created.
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
        // The object held a valid workflow from the first build, so this also shows that a failed
        // load doesn't leave the old one in force.
        EXPECT_FALSE(workflow.IsValid());
        EXPECT_TRUE(log.Contains(row.error ? "Parsing Workflow Failed" : "Workflow file couldn't be found"));
    }
}

TEST_F(WorkflowLoadingTest, AFileOver8MiBIsNotRead)
{
    std::string big = WorkflowFile("Big");
    // Put in before the closing brace, so the text remains valid JSON and its size is the one
    // thing wrong with it. The padding alone is 8 MiB, and the workflow around it takes the file
    // over the limit.
    big.insert(big.size() - 1, R"(,"padding":")" + std::string(8 * 1024 * 1024, 'p') + R"(")");
    Write(workflows + "/big.m3tson", big);
    Options::Global().SetString(Names::ZkpWorkflowPath, (workflows + "/big.m3tson").toStdString());
    Build();
    // A file over the limit is reported like one that can't be parsed, not like one that is
    // missing.
    EXPECT_TRUE(workflow.HasError());
    EXPECT_EQ(workflow.GetErrorMessage(), QString("Workflow '%1' couldn't be parsed!").arg(workflows + "/big.m3tson"));
}

// A FIFO where a workflow's file would be is passed over unread, by whichever name it is
// reached, so no writer (or none at all) decides the build and the build never waits on
// it. The writer offers a valid workflow; it is never built.
TEST_F(WorkflowLoadingTest, AFifoIsPassedOverUnread)
{
    const QString before = QDir::currentPath();
    const QString home = folder.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home));
    // HOME is pointed at an empty folder for the test, so a root named alone can't be found there
    // and the FIFO in the current folder is the candidate left.
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", home.toLocal8Bit());
    const struct {
        const char* label;
        QString fifo;
        const char* pathOption; // the root's path, else the root's name below
        const char* nameOption;
        std::string rootText; // written to workflows/root.m3tson when not empty
    } rows[] = {
        { "the root named by its path", workflows + "/fifo.m3tson", "fifo.m3tson", nullptr, {} },
        { "the root named alone, in the current folder", workflows + "/fifo.m3tson", nullptr, "fifo.m3tson", {} },
        { "a sub-workflow beside its root", workflows + "/fifo.m3tson", "root.m3tson", nullptr,
          WorkflowFile("Root", SubItem("fifo")) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // mkfifo fails on a path that exists, and the rows share one path, so the FIFO of the row
        // before has to go first.
        QFile::remove(row.fifo);
        ASSERT_EQ(::mkfifo(QFile::encodeName(row.fifo).constData(), 0600), 0);
        if (!row.rootText.empty())
            Write(workflows + "/root.m3tson", row.rootText);
        QProcess writer;
        // With sh -c the first argument after the command becomes $0, here the FIFO, and the
        // second $1, the text. The shell blocks while opening the FIFO until a reader opens it, so
        // the workflow is there for a loader that tries to read.
        writer.start(
            "sh",
            { "-c", "printf '%s' \"$1\" > \"$0\"", row.fifo, QString::fromStdString(WorkflowFile("From the FIFO")) });
        ASSERT_TRUE(writer.waitForStarted());
        // Each row sets one of the two options; the other has to be gone, or the row before would
        // still have a say in which root is loaded.
        Options::Global().Remove(Names::ZkpWorkflowPath);
        Options::Global().Remove(Names::ZkpWorkflow);
        if (row.pathOption)
            Options::Global().SetString(Names::ZkpWorkflowPath, (workflows + "/" + row.pathOption).toStdString());
        else
            Options::Global().SetString(Names::ZkpWorkflow, row.nameOption);
        ASSERT_TRUE(QDir::setCurrent(workflows));
        // A new workflow for each row, so no name, flag or message carries over from the last
        // build.
        MainWorkflow loaded { &host };
        LogCapture log;
        OnPoolThread([&loaded] {
            emit loaded.Build();
        });
        QDir::setCurrent(before);
        EXPECT_FALSE(loaded.IsValid());
        EXPECT_FALSE(log.Contains("Workflow created \"From the FIFO\""));
        // Exactly one line is expected: the file must be passed over, and not tried a second time
        // on another way through the search.
        EXPECT_EQ(log.Count("Workflow file passed over: " + row.fifo), 1) << log.Messages().join('\n').toStdString();
        EXPECT_TRUE(log.Contains("not a regular file"));
        // Nothing has read the FIFO, so the shell is still blocked on it and wouldn't end by
        // itself.
        writer.kill();
        writer.waitForFinished(30000);
    }
    qputenv("HOME", previousHome);
}

// A root workflow named by its path is the operator's choice, but only the operator's own
// file that no one else may write is built; the error names the file and why.
TEST_F(WorkflowLoadingTest, ANamedRootOthersMayWriteIsRefusedWithWhy)
{
    struct Row {
        const char* file;
        const char* why;
    };
    std::vector<Row> rows { { "shared.m3tson", "the file may be written by other users" } };
    Write(workflows + "/shared.m3tson", WorkflowFile("Shared"));
    // chmod isn't subject to the umask, so the file is writable by group and others whatever the
    // umask of the test run is.
    ASSERT_EQ(::chmod(QFile::encodeName(workflows + "/shared.m3tson").constData(), 0666), 0);
    // Giving a file to another user takes root, so this row is added only then; without root the
    // test still covers the shared file.
    if (::geteuid() == 0) {
        Write(workflows + "/foreign.m3tson", WorkflowFile("Foreign"));
        ASSERT_EQ(::chown(QFile::encodeName(workflows + "/foreign.m3tson").constData(), 65534, 65534), 0);
        rows.push_back({ "foreign.m3tson", "the file belongs to another user" });
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const QString path = workflows + "/" + row.file;
        Options::Global().SetString(Names::ZkpWorkflowPath, path.toStdString());
        Build();
        EXPECT_FALSE(workflow.IsValid());
        // A refusal counts as not found, but the message gives the reason in place of the usual
        // "couldn't be found".
        EXPECT_TRUE(workflow.IsNotFound());
        EXPECT_EQ(workflow.GetErrorMessage(), QString("Workflow '%1' is refused: %2.").arg(path, row.why));
    }
}

TEST_F(WorkflowLoadingTest, TheDefaultWorkflowFallsBackToTheNamedOrTheFile)
{
    Write(workflows + "/root.m3tson", WorkflowFile("Root"));
    // The default workflow is looked for first. No portal is configured to supply one, so the
    // build goes on to the file given by its path.
    Options::Global().SetBool(Names::ZkpWorkflowUseDefault, true);
    Options::Global().SetString(Names::ZkpWorkflowPath, (workflows + "/root.m3tson").toStdString());
    Build();
    EXPECT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
    EXPECT_FALSE(workflow.IsNotFound());
    // A named workflow comes before the file; without a portal it is not found.
    Options::Global().SetString(Names::ZkpWorkflow, "On the portal");
    Build();
    // The path option is still set and its file loaded a moment ago, so this shows that a name
    // which isn't found ends the search and doesn't fall through to the path.
    EXPECT_TRUE(workflow.IsNotFound());
    EXPECT_EQ(workflow.GetErrorMessage(), "Workflow 'On the portal' couldn't be found!");
}

// With no portal the identifier can't be fetched. That is a not found without the error flag, and
// IsBuilding has to be false again on this way out too.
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

TEST_F(WorkflowLoadingTest, SubWorkflowFilesComeFromBesideTheRootNeverFromTheCurrentFolder)
{
    // The root itself is passed as text and root.m3tson isn't written here: the option serves to
    // tell which folder the sub-workflows are taken from.
    Options::Global().SetString(Names::ZkpWorkflowPath, (workflows + "/root.m3tson").toStdString());
    // A sub-workflow may be named with or without the extension; both lead to inner.m3tson.
    for (const std::string name : { "inner", "inner.m3tson" }) {
        workflow.BuildFromText(WorkflowFile("Root", SubItem(name)), "Root");
        EXPECT_TRUE(workflow.IsValid()) << name << ": " << workflow.GetErrorMessage().toStdString();
    }
    // Without a root's file or the option, the current folder is not searched.
    Options::Global().Remove(Names::ZkpWorkflowPath);
    const QString before = QDir::currentPath();
    // The current folder does hold inner.m3tson, so the not found below proves that it wasn't
    // searched.
    ASSERT_TRUE(QDir::setCurrent(workflows));
    workflow.BuildFromText(WorkflowFile("Root", SubItem("inner")), "Root");
    EXPECT_FALSE(workflow.IsValid());
    EXPECT_TRUE(workflow.GetErrorMessage().endsWith("couldn't be found!")) << workflow.GetErrorMessage().toStdString();

    // A root named alone and found in the home folder takes its sub-workflows from there,
    // not from the current folder that holds one of the same name.
    const QString home = folder.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home));
    Write(home + "/root.m3tson", WorkflowFile("Home root", SubItem("inner")));
    Write(home + "/inner.m3tson", WorkflowFile("Home inner"));
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", home.toLocal8Bit());
    Options::Global().SetString(Names::ZkpWorkflow, "root.m3tson");
    // Two files are called inner.m3tson, one in the current folder with the name Inner and one in
    // home with the name Home inner. The log line of the created workflow tells which was read.
    LogCapture log;
    Build();
    // The current folder and HOME are restored right after the build, before the checks are made.
    QDir::setCurrent(before);
    qputenv("HOME", previousHome);
    EXPECT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
    EXPECT_EQ(workflow.GetName(), "Home root");
    EXPECT_TRUE(log.Contains("Workflow created \"Home inner\""));
    EXPECT_FALSE(log.Contains("Workflow created \"Inner\""));
}

// What another user may have written never steers a build: a root named alone is not taken
// from a current folder others may write, ahead of or instead of the user's own in the home
// folder, and a sub-workflow beside its root is taken only as this user's own file, from a
// folder no one else may write. Each file passed over is logged with why.
TEST_F(WorkflowLoadingTest, FilesOthersMayWriteNeverSteerTheBuild)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's files need root to make";
    const QString home = folder.filePath("home");
    const QString shared = folder.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(shared));
    // Everyone may create files in this folder, as in a shared temporary folder, so a file found
    // there may have been put there by someone else.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString before = QDir::currentPath();
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", home.toLocal8Bit());
    // Both helpers return whether the call worked, so a row whose file couldn't be prepared stops
    // the test and doesn't pass for the wrong reason.
    const auto theirs = [](const QString& path) {
        return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
    };
    const auto writable = [](const QString& path) {
        return ::chmod(QFile::encodeName(path).constData(), 0666) == 0;
    };
    // Says how the root is chosen: by its name alone, which is searched for, or by its full path.
    enum class By { Name, Path };
    const struct {
        const char* label;
        By by;
        QString root;                             // the root's file, named by path or found by its name
        QString planted;                          // another user's workflow
        std::function<bool(const QString&)> make; // what makes it another user's
        const char* built;                        // the root's name, empty: not valid
        const char* why;                          // in the line that passes the planted file over
    } rows[] = {
        // The home folder comes first: theirs is not even looked at.
        { "their root in the shared current folder, the user's in home", By::Name, home + "/check.m3tson",
          shared + "/check.m3tson", theirs, "Own check", nullptr },
        { "their root in the shared current folder alone", By::Name, QString(), shared + "/check.m3tson", theirs, "",
          "its folder may be written by other users" },
        { "their sub-workflow in the shared current folder", By::Path, workflows + "/root.m3tson",
          shared + "/sub.m3tson", theirs, "", nullptr },
        { "their sub-workflow beside the root", By::Path, workflows + "/root.m3tson", workflows + "/sub.m3tson", theirs,
          "", "the file belongs to another user" },
        { "a sub-workflow beside the root that others may write", By::Path, workflows + "/root.m3tson",
          workflows + "/sub.m3tson", writable, "", "the file may be written by other users" },
        { "a sub-workflow beside a root in the shared folder", By::Path, shared + "/root.m3tson",
          shared + "/sub.m3tson",
          [](const QString&) {
              // Nothing is changed, so the file stays this user's own and the shared folder is the
              // reason under test.
              return true;
          },
          "", "its folder may be written by other users" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Files of earlier rows could be found in place of this row's. The check.m3tson left in
        // home by the first row, for one, would make the second row valid.
        for (const QString& path : { home + "/check.m3tson", shared + "/check.m3tson", shared + "/sub.m3tson",
                                     shared + "/root.m3tson", workflows + "/root.m3tson", workflows + "/sub.m3tson" })
            QFile::remove(path);
        // An empty root means that the user has none and the planted file stands alone. A root
        // given by path names the sub-workflow "sub", which is the planted file in those rows.
        if (!row.root.isEmpty())
            Write(row.root, row.by == By::Name ? WorkflowFile("Own check") : WorkflowFile("Own root", SubItem("sub")));
        Write(row.planted, WorkflowFile("Planted by another user"));
        // Comes after the write, because Write creates the file as the user running the test.
        ASSERT_TRUE(row.make(row.planted));
        Options::Global().Remove(Names::ZkpWorkflowPath);
        Options::Global().Remove(Names::ZkpWorkflow);
        if (row.by == By::Name)
            Options::Global().SetString(Names::ZkpWorkflow, "check.m3tson");
        else
            Options::Global().SetString(Names::ZkpWorkflowPath, row.root.toStdString());
        // Each row builds from inside the shared folder, so a search of the current folder would
        // meet whatever is planted there.
        ASSERT_TRUE(QDir::setCurrent(shared));
        MainWorkflow loaded { &host };
        LogCapture log;
        OnPoolThread([&loaded] {
            emit loaded.Build();
        });
        QDir::setCurrent(before);
        // A workflow that gets created is logged with its name, so the planted name must not turn
        // up at all.
        EXPECT_FALSE(log.Contains("Planted by another user"));
        // An empty text in built, not null, stands for no valid workflow, so its first character
        // decides.
        EXPECT_EQ(loaded.IsValid(), row.built[0] != 0) << loaded.GetErrorMessage().toStdString();
        if (row.built[0]) {
            EXPECT_EQ(loaded.GetName().toStdString(), row.built);
        }
        // Without a reason, the planted file must not come up at all: the search ended earlier or
        // never went to that folder. With one, it is logged exactly once, with the path and the
        // reason.
        if (row.why) {
            EXPECT_EQ(log.Count("Workflow file passed over: " + row.planted + " - " + row.why), 1)
                << log.Messages().join('\n').toStdString();
        } else {
            EXPECT_FALSE(log.Contains("Workflow file passed over"));
        }
    }
    qputenv("HOME", previousHome);
}

TEST_F(WorkflowLoadingTest, NamesFromWorkflowFilesNeverLeaveTheirFolder)
{
    Options::Global().SetString(Names::ZkpWorkflowPath, (workflows + "/root.m3tson").toStdString());
    // Planted where each name would lead if it were taken as a path.
    Write(folder.filePath("x.m3tson"), WorkflowFile("Outside x"));
    QDir(folder.path()).mkpath("workflows/a");
    Write(workflows + "/a/b.m3tson", WorkflowFile("Below"));
    // On this platform a backslash is an ordinary character in a file name, so this is a single
    // file inside workflows and not a path leading out of it. The drive name below is a plain file
    // name in the same way.
    Write(workflows + "/..\\x.m3tson", WorkflowFile("Backslash"));
    Write(workflows + "/C:\\x.m3tson", WorkflowFile("Drive"));
    // The link's name stays inside the folder but its target, planted.m3tson, lies outside, so
    // checking the name alone wouldn't be enough.
    ASSERT_TRUE(QFile::link(folder.filePath("planted.m3tson"), workflows + "/link.m3tson"));
    // Written as they stand in the JSON: the doubled backslash becomes a single one when parsed.
    // The last name becomes "inner" followed by a NUL character; if it were cut at the NUL, it
    // would match the existing inner.m3tson.
    const std::string names[]
        = { "../x", "a/b", "..\\\\x", "/etc/passwd", "C:\\\\x", "..", "../planted", "link", "inner\\u0000" };
    for (const std::string& name : names) {
        LogCapture log;
        workflow.BuildFromText(WorkflowFile("Root", SubItem(name)), "Root");
        EXPECT_FALSE(workflow.IsValid()) << name;
        // A sub-workflow that can't be found is an error of the workflow that holds it, whereas a
        // missing root sets the not found flag without an error.
        EXPECT_TRUE(workflow.HasError()) << name;
        EXPECT_TRUE(workflow.GetErrorMessage().endsWith("couldn't be found!"))
            << name << ": " << workflow.GetErrorMessage().toStdString();
        EXPECT_FALSE(log.Contains("Workflow created \"Outside x\"") || log.Contains("Workflow created \"Below\"")
                     || log.Contains("Workflow created \"Planted\"") || log.Contains("Workflow created \"Backslash\"")
                     || log.Contains("Workflow created \"Drive\""))
            << name;
    }
}

// The same loads with the stand-in portal configured over TLS: names the file phase
// does not find, or never takes, are asked of the portal.
class WorkflowLoadingPortalTest : public TrustedPortalTest<WorkflowLoadingTest> {
protected:
    void SetUp() override
    {
        // A fatal failure inside StartPortal would return from that function alone; the macro ends
        // the set-up here too, so the portal isn't used half started.
        ASSERT_NO_FATAL_FAILURE(StartPortal(QStringLiteral("loader"), QStringLiteral("load-Secret")));
        UseAsConsole("loader", "load-Secret");
        before = QDir::currentPath();
        // Root names given alone are then looked up among the files that the tests write to
        // workflows.
        ASSERT_TRUE(QDir::setCurrent(workflows));
    }
    void TearDown() override
    {
        // Moves out of the temporary folder before the fixture deletes it.
        QDir::setCurrent(before);
        TrustedPortalTest::TearDown();
    }

    // The names the portal was asked for, decoded, in order.
    QStringList AskedNames() const
    {
        QStringList names;
        for (const StandInPortal::Request& request : portal->RequestsTo(QStringLiteral("/api/workflow"))) {
            // Decoding fully turns percent-encoded characters back, so a name with slashes or
            // backslashes can be compared as plain text.
            const QUrlQuery query(request.query);
            names << query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
        }
        return names;
    }

    QString before;
};

TEST_F(WorkflowLoadingPortalTest, FileFirstThenThePortalUnderTheNameWithoutTheExtension)
{
    Write(workflows + "/Local.m3tson", WorkflowFile("Local file"));
    Write(workflows + "/Remote.m3tson", WorkflowFile("Remote file"));
    Write(workflows + "/Caps.M3TSON", WorkflowFile("Caps file"));
    // File and portal give the same name different contents, "Remote file" and "Remote portal", so
    // the name of the built workflow tells which of them was taken.
    portal->AddWorkflow(7, QStringLiteral("Remote"), QByteArray::fromStdString(WorkflowFile("Remote portal")));
    portal->AddWorkflow(8, QStringLiteral("Missing"), QByteArray::fromStdString(WorkflowFile("Missing portal")));
    portal->AddWorkflow(9, QStringLiteral("Caps.M3TSON"), QByteArray::fromStdString(WorkflowFile("Caps portal")));
    const struct {
        const char* name;
        const char* built; // empty: not found
        std::uint32_t id;  // the portal's id, 0 for a file
        const char* asked; // the name asked of the portal, empty: not asked
    } rows[] = {
        { "Local.m3tson", "Local file", 0, "" },
        { "Missing.m3tson", "Missing portal", 8, "Missing" },
        // Without the extension only the portal is asked, even with a file of that name.
        { "Remote", "Remote portal", 7, "Remote" },
        // The extension in capitals is no file name.
        { "Caps.M3TSON", "Caps portal", 9, "Caps.M3TSON" },
        { "Nowhere.m3tson", "", 0, "Nowhere" },
    };
    for (const auto& row : rows) {
        // Forgets the requests of the row before, so the names compared below belong to this build
        // alone.
        portal->ClearRequests();
        Options::Global().SetString(Names::ZkpWorkflow, row.name);
        MainWorkflow loaded { &host };
        OnPoolThread([&loaded] {
            emit loaded.Build();
        });
        // The whole list is compared: a file that was found must cause no request by name, and a
        // name sent to the portal must be asked exactly once.
        EXPECT_EQ(AskedNames(), row.asked[0] ? QStringList { QString::fromUtf8(row.asked) } : QStringList {})
            << row.name;
        if (row.built[0]) {
            EXPECT_TRUE(loaded.IsValid()) << row.name << ": " << loaded.GetErrorMessage().toStdString();
            EXPECT_EQ(loaded.GetName().toStdString(), row.built) << row.name;
            // A workflow read from a file has the id 0; one from the portal carries the portal's
            // id.
            EXPECT_EQ(loaded.GetId(), row.id) << row.name;
        } else {
            EXPECT_TRUE(loaded.IsNotFound()) << row.name;
            EXPECT_FALSE(loaded.HasError()) << row.name;
            // The message keeps the name as the option gave it, though the portal was asked for
            // "Nowhere" without the extension.
            EXPECT_EQ(loaded.GetErrorMessage().toStdString(), "Workflow 'Nowhere.m3tson' couldn't be found!");
        }
    }
    // Every portal request went over TLS with the account.
    for (const StandInPortal::Request& request : portal->Requests()) {
        EXPECT_TRUE(request.tls);
        EXPECT_FALSE(request.Header("Authorization").isEmpty());
    }
}

TEST_F(WorkflowLoadingPortalTest, TheDefaultWorkflowAndItsFallBacks)
{
    portal->AddWorkflow(3, QStringLiteral("Named"), QByteArray::fromStdString(WorkflowFile("Named portal")));
    portal->AddWorkflow(4, QStringLiteral("Default"), QByteArray::fromStdString(WorkflowFile("Default portal")));
    Write(workflows + "/path.m3tson", WorkflowFile("Path file"));
    // All three sources are set at once, the default, a name and a path, and then taken away one
    // by one, so each build shows which comes next.
    Options::Global().SetBool(Names::ZkpWorkflowUseDefault, true);
    Options::Global().SetString(Names::ZkpWorkflowPath, (workflows + "/path.m3tson").toStdString());
    Options::Global().SetString(Names::ZkpWorkflow, "Named");

    portal->SetDefaultWorkflow(4);
    Build();
    EXPECT_EQ(workflow.GetName(), QStringLiteral("Default portal"));
    EXPECT_EQ(workflow.GetId(), 4u);
    // The default workflow is fetched without a lookup by name, so the name option isn't tried
    // while the portal has a default.
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/api/workflow")).size(), 0);

    // No default on the portal: the named one, then the file.
    portal->SetDefaultWorkflow(0);
    Build();
    EXPECT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
    EXPECT_EQ(workflow.GetName(), QStringLiteral("Named portal"));
    EXPECT_EQ(workflow.GetId(), 3u);
    // With no default and no name left, the path is the last source.
    Options::Global().Remove(Names::ZkpWorkflow);
    Build();
    EXPECT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
    EXPECT_EQ(workflow.GetName(), QStringLiteral("Path file"));
}

TEST_F(WorkflowLoadingPortalTest, ByIdentifier)
{
    portal->AddWorkflow(42, QStringLiteral("Console"), QByteArray::fromStdString(WorkflowFile("Console portal")));
    OnPoolThread([this] {
        emit workflow.BuildById(42);
    });
    EXPECT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
    EXPECT_EQ(workflow.GetName(), QStringLiteral("Console portal"));
    EXPECT_EQ(workflow.GetId(), 42u);
    EXPECT_FALSE(workflow.IsBuilding());
    // An identifier is asked for on its own address, and a single request has to do.
    ASSERT_EQ(portal->RequestsTo(QStringLiteral("/api/workflow/42")).size(), 1);

    // The portal has no workflow 43. The same object held a valid one just before, so the state of
    // that build has to give way to the not found.
    OnPoolThread([this] {
        emit workflow.BuildById(43);
    });
    EXPECT_TRUE(workflow.IsNotFound());
    EXPECT_EQ(workflow.GetErrorMessage(), "Workflow ID '43' couldn't be fetched!");
    EXPECT_FALSE(workflow.IsBuilding());
}

TEST_F(WorkflowLoadingPortalTest, SubWorkflowNamesThatNeverReachTheDiskAreAskedOfThePortal)
{
    Options::Global().SetString(Names::ZkpWorkflowPath, (workflows + "/root.m3tson").toStdString());
    // These two files lie where ../x and a/b would lead if they were taken as paths, so a lookup
    // on disk would show up in the log as "Outside x" or "Below".
    Write(folder.filePath("x.m3tson"), WorkflowFile("Outside x"));
    QDir(folder.path()).mkpath("workflows/a");
    Write(workflows + "/a/b.m3tson", WorkflowFile("Below"));
    // The two columns differ where JSON escapes: C:\\x in the workflow file is the name C:\x, and
    // that is what the portal has to be asked for.
    const struct {
        std::string name; // as written in the workflow file (JSON)
        QString asked;
    } rows[] = {
        { "remote-only", QStringLiteral("remote-only") },
        { "../x", QStringLiteral("../x") },
        { "a/b", QStringLiteral("a/b") },
        { "/etc/passwd", QStringLiteral("/etc/passwd") },
        { "C:\\\\x", QStringLiteral("C:\\x") },
    };
    // Ids are handed out from 100 in the order of the rows, so "Portal 100" belongs to the first.
    // The second loop starts at 100 again to match them.
    int id = 100;
    for (const auto& row : rows) {
        portal->AddWorkflow(id, row.asked, QByteArray::fromStdString(WorkflowFile("Portal " + std::to_string(id))));
        ++id;
    }
    id = 100;
    for (const auto& row : rows) {
        portal->ClearRequests();
        LogCapture log;
        workflow.BuildFromText(WorkflowFile("Root", SubItem(row.name)), "Root");
        EXPECT_TRUE(workflow.IsValid()) << row.name << ": " << workflow.GetErrorMessage().toStdString();
        // The name reaches the portal unchanged, with its dots and slashes, and is asked once.
        EXPECT_EQ(AskedNames(), QStringList { row.asked }) << row.name;
        // The increment moves on to the next row's id; EXPECT_TRUE evaluates its condition once,
        // so it counts one step for each row.
        EXPECT_TRUE(log.Contains(QStringLiteral("Workflow created \"Portal %1\"").arg(id++))) << row.name;
        EXPECT_FALSE(log.Contains("Workflow created \"Outside x\"") || log.Contains("Workflow created \"Below\""))
            << row.name;
    }
    // The folder's own file is read before the portal is asked.
    portal->ClearRequests();
    workflow.BuildFromText(WorkflowFile("Root", SubItem("inner")), "Root");
    EXPECT_TRUE(workflow.IsValid());
    // An empty list shows that inner.m3tson beside the root was enough and the portal wasn't
    // asked.
    EXPECT_TRUE(AskedNames().isEmpty());
}

} // namespace
