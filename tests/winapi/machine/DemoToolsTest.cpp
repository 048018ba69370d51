/*
 * Checks the tools of the demo machine, which is made in the temporary folder when no machine is
 * named in the environment. The fixture points TMPDIR at a folder of its own, unsets the variable
 * and reloads, so Machine::Current() is that new machine. RunTool then starts the tools as child
 * processes, and the tests read their output, report file or event log. Machine::Reload is also
 * the step that puts the tools folder back in order, so tests that tamper with it reload before
 * looking.
 */
#include "winapi/machine/DemoTools.h"

#include "winapi/machine/Machine.h"
#include "winapi/process/ToolRunner.h"

#include "support/SavedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using winapi::Machine;

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray output;
};

// Returns standard output alone; what a tool prints to standard error cannot satisfy an
// expectation on output. The exit code stays -1 if the tool does not finish normally within a
// minute.
ToolRun RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    winapi::ToolRunner::Start(process, program, arguments);
    ToolRun run;
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput();
    return run;
}

// The demo machine, in a temporary folder of its own for the test's lifetime.
class DemoMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("TMPDIR", m_temp.path().toLocal8Bit());
        qunsetenv(Machine::EnvironmentVariable);
        // Has to follow the two changes above, since the environment is taken up on a reload.
        Machine::Reload();
    }
    void TearDown() override
    {
        // The old values come back before the reload, so the tests that follow do not inherit a
        // machine in this fixture's folder.
        m_environment.Restore();
        Machine::Reload();
    }

    // Deleted with the fixture, after TearDown has already switched Machine away from it.
    QTemporaryDir m_temp;
    // Constructed before SetUp touches the two variables, which lets TearDown bring back what the
    // process had.
    SavedEnvironment m_environment { "TMPDIR", Machine::EnvironmentVariable };
};

} // namespace

TEST_F(DemoMachine, ReportToolsPrintThisComputersFacts)
{
    const QString tools = Machine::Current()->ToolsFolder();
    // Stops the test if the tools belong to some other machine folder, as the results below would
    // then say nothing about the demo machine.
    ASSERT_TRUE(tools.startsWith(QDir(m_temp.path()).absolutePath()));
    for (const char* tool : { "msinfo32", "ipconfig", "driverquery", "sc" })
        EXPECT_EQ(winapi::ToolRunner::FindTool(QString::fromLatin1(tool) + ".exe"), QDir(tools).filePath(tool)) << tool;
    // bcdedit is the stand-in's own, which a machine tool of that name would hide.
    EXPECT_TRUE(winapi::ToolRunner::FindMachineTool("bcdedit").isEmpty());

    const auto ipconfig = RunTool("ipconfig", { "/all" });
    EXPECT_EQ(ipconfig.exitCode, 0);
    EXPECT_TRUE(ipconfig.output.startsWith("Windows IP Configuration"));
    EXPECT_TRUE(ipconfig.output.contains("lo")) << ipconfig.output.toStdString();

    const auto bcdedit = RunTool("bcdedit", { "/enum", "all" });
    EXPECT_EQ(bcdedit.exitCode, 0);
    EXPECT_TRUE(bcdedit.output.contains("Firmware Boot Manager")) << bcdedit.output.toStdString();

    EXPECT_EQ(RunTool("driverquery", { "/v", "/fo", "list" }).exitCode, 0);
    const auto sc = RunTool("sc", { "query" });
    EXPECT_EQ(sc.exitCode, 0);
    EXPECT_FALSE(sc.output.isEmpty());

    // msinfo32 writes its report itself; the target may be given with backslashes.
    QString report = QDir(m_temp.path()).filePath("system_info.txt");
    // The replacement works on a copy, because QString::replace changes the string itself and
    // report is still needed with forward slashes to open the file.
    const auto msinfo = RunTool("msinfo32", { "/report", QString(report).replace('/', '\\') });
    EXPECT_EQ(msinfo.exitCode, 0);
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(QSysInfo::machineHostName().toUtf8()));
}

TEST_F(DemoMachine, OtherCommandLinesAreRefused)
{
    // Several cases are one step from an accepted line: /enum takes all but not sideways, and /ipk
    // takes a key of five groups but not ABCDE-/upk, where a switch stands in place of the later
    // groups.
    const std::pair<const char*, QStringList> cases[] = {
        { "bcdedit", { "/set", "{default}", "testsigning", "on" } },
        { "bcdedit", { "/enum", "sideways" } },
        { "sc", { "stop", "spooler" } },
        { "ipconfig", { "/release" } },
        { "msinfo32", {} },
        { "oa3tool", {} },
        { "oa3tool", { "/Assemble", "/ConfigFile=/no/such.cfg" } },
        { "oa3tool", { "/Inject", "/ConfigFile=/no/such.cfg" } },
        { "cscript", { "C:\\Windows\\System32\\other.vbs", "/ipk", "ABCDE-FGHIJ-KLMNO-PQRST-UVWXY" } },
        { "cscript", { "C:\\Windows\\System32\\SLMGR.vbs", "/upk" } },
        { "cscript", { "C:\\Windows\\System32\\SLMGR.vbs", "/ipk", "ABCDE-/upk" } },
    };
    for (const auto& [tool, arguments] : cases)
        EXPECT_NE(RunTool(tool, arguments).exitCode, 0) << tool << " " << arguments.join(' ').toStdString();
}

TEST_F(DemoMachine, ToolsWithOtherContentAreReplaced)
{
    const QString path = QDir(Machine::Current()->ToolsFolder()).filePath("ipconfig");
    QFile file(path);
    // Truncating keeps the file's permissions, so the replaced script can still be run and would
    // print "mine" if the reload left it alone.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\necho mine\n");
    file.close();
    Machine::Reload();
    EXPECT_TRUE(RunTool("ipconfig", {}).output.startsWith("Windows IP Configuration"));

    // The second case is a missing tool: the reload has to write it anew, not just correct one
    // with other content.
    QFile::remove(path);
    Machine::Reload();
    EXPECT_TRUE(RunTool("ipconfig", {}).output.startsWith("Windows IP Configuration"));

    // An earlier demo machine's bcdedit script goes, so the stand-in's own answers; a
    // bcdedit of the user's stays.
    const QString bcdedit = QDir(Machine::Current()->ToolsFolder()).filePath("bcdedit");
    // Each pair holds a script and whether it outlives the reload. Only the first carries the "#
    // bcdedit /enum [all]" line.
    for (const auto& [content, kept] : { std::pair<QByteArray, bool> { "#!/bin/sh\n# bcdedit /enum [all]\nexit 0\n", false },
                                         std::pair<QByteArray, bool> { "#!/bin/sh\necho mine\n", true } }) {
        QFile tool(bcdedit);
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly | QIODevice::Truncate));
        tool.write(content);
        tool.close();
        Machine::Reload();
        EXPECT_EQ(QFile::exists(bcdedit), kept) << content.toStdString();
    }
}

TEST_F(DemoMachine, LicensingScriptRecordsTheInstalledKey)
{
    const QString events = QDir(Machine::Current()->Root()).filePath(Machine::EventsFile);
    const auto run
        = RunTool("cscript", { "C:\\Windows\\System32\\SLMGR.vbs", "/ipk", "ABCDE-FGHIJ-KLMNO-PQRST-UVWX1" });
    EXPECT_EQ(run.exitCode, 0);
    QFile file(events);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The line breaks make this a match on a whole line, and the one in front also needs something
    // written before it. The event names the script without its folder.
    EXPECT_TRUE(file.readAll().contains("\ncscript SLMGR.vbs /ipk ABCDE-FGHIJ-KLMNO-PQRST-UVWX1\n"));
}
