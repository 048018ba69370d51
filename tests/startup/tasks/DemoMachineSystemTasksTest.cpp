/*
 * Runs start-up tasks, and then the demo tools on their own, against a demo machine rooted in a
 * temporary folder. The fixture moves the machine there before a test body and reloads it
 * afterwards. The task tests wait for the task to return, then judge it by its signals, the files
 * on the C drive and the tool lines in the event log. The last test starts tools directly and
 * checks exit codes and output.
 */
#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"
#include "startup/tasks/FormatDrives.h"
#include "startup/tasks/PrepareSystem.h"
#include "startup/tasks/SystemCleanup.h"
#include "startup/utils/System.h"

#include "StartupTasksTestSupport.h"
#include "support/StartupRunFolder.h"
#include "support/SavedEnvironment.h"
#include "support/StartupTaskRun.h"

#include "winapi/machine/Machine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using winapi::Machine;

namespace {

using Kind = StartupTaskRun::Signal::Kind;

using StartupTasksTestSupport::Live;

// Zero is set before StartupTaskRun is handed the task. The member needs this-> because the base
// class depends on the template parameter, where an unqualified name is not looked up.
template <class Task>
class Quick : public Task {
public:
    Quick() { this->m_minimumDuration = 0; }
};

// The built-in demo machine with its demo tools, in a temporary folder of its own.
class DemoMachineSystemTasksTest : public ::testing::Test {
protected:
    // The environment has to change before Reload. The assertion keeps a test body from running
    // with a root elsewhere, since the bodies create files below it.
    void SetUp() override
    {
        qputenv("TMPDIR", m_temp.path().toLocal8Bit());
        qunsetenv(Machine::EnvironmentVariable);
        Machine::Reload();
        ASSERT_TRUE(Machine::Current()->Root().startsWith(QDir(m_temp.path()).absolutePath()));
    }
    void TearDown() override
    {
        // Restored before the reload, so that the machine does not stay bound to the folder m_temp
        // removes when the fixture is destroyed.
        m_environment.Restore();
        Machine::Reload();
    }

    QStringList events() const
    {
        QFile file(QDir(Machine::Current()->Root()).filePath(QStringLiteral("events.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Lines such as "explorer shell started" do not begin with "tool " and are left out; look for
    // those in events().
    QStringList toolRuns() const { return events().filter(QRegularExpression(QStringLiteral("^tool "))); }
    QString drivePath(const QString& relative) const
    {
        return QDir(Machine::Current()->Root()).filePath(QStringLiteral("drives/C/") + relative);
    }

    QTemporaryDir m_temp;
    // Names the two variables SetUp changes; another one changed there belongs here as well.
    SavedEnvironment m_environment { "TMPDIR", Machine::EnvironmentVariable };
};

} // namespace

TEST_F(DemoMachineSystemTasksTest, PreparingRunsTheDemoToolsInOrderAndFinishes)
{
    Quick<PrepareSystem> task;
    StartupTaskRun run(task, Live());
    ASSERT_TRUE(run.WaitReturned());
    EXPECT_EQ(run.Count(Kind::Finished), 1) << run.Describe();

    const QString script = StartupRunFolder::Path(m_temp.path(), QStringLiteral("mount_recovery.ps1"));
    // The whole list is compared, so an extra tool, a missing one or a different order fails.
    EXPECT_EQ(
        StartupRunFolder::Masked(toolRuns()),
        QStringList(
            { QStringLiteral("tool taskkill [\"/IM\",\"sysprep.exe\"]"),
              QStringLiteral("tool taskkill [\"/F\",\"/IM\",\"explorer.exe\"]"), QStringLiteral("tool explorer []"),
              QStringLiteral("tool powershell [\"-ExecutionPolicy\",\"Bypass\",\"-File\",\"%1\"]").arg(script) }))
        << events().join('\n').toStdString();
    EXPECT_TRUE(events().contains(QStringLiteral("explorer shell started")));
    EXPECT_TRUE(
        PrepareSystem::isShortcut(drivePath("Users/Administrator/Desktop/Re-Launch_CorvaneTovReimaging_Startup.lnk")));
}

TEST_F(DemoMachineSystemTasksTest, FormattingFindsNothingToFormatOnTheDemoDisks)
{
    Quick<FormatDrives> task;
    StartupTaskRun run(task, Live());
    ASSERT_TRUE(run.WaitReturned());
    EXPECT_EQ(run.Count(Kind::Finished), 1) << run.Describe();
    EXPECT_EQ(run.Of(Kind::Update).at(0).Texts().at(1), "No storage devices available to format.");
    EXPECT_TRUE(toolRuns().isEmpty()) << toolRuns().join('\n').toStdString();
}

TEST_F(DemoMachineSystemTasksTest, CleaningDeletesTheSetupFilesAndRunsNetsh)
{
    QDir().mkpath(drivePath("Windows/Panther"));
    for (const char* name : { "Windows/Panther/unattend.xml", "TOV_script.cmd" }) {
        QFile file(drivePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    SystemCleanup task;
    StartupTaskRun run(task, Live());
    ASSERT_TRUE(run.WaitReturned());
    EXPECT_EQ(run.Count(Kind::Finished), 1) << run.Describe();
    EXPECT_FALSE(QFile::exists(drivePath("Windows/Panther/unattend.xml")));
    EXPECT_FALSE(QFile::exists(drivePath("TOV_script.cmd")));
    const QStringList runs = toolRuns();
    // Stops on an empty list, because first() below needs an element.
    ASSERT_EQ(runs.size(), 1) << runs.join('\n').toStdString();
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^tool netsh(\\.exe)? \\[\"wlan\",\"delete\",\"profile\",\"name=\\*\",\"i=\\*\"\\]$"))
            .match(runs.first())
            .hasMatch())
        << runs.first().toStdString();
}

namespace {

struct DemoToolRun {
    // Stays -1 unless the process ended normally, which keeps it apart from the codes expected
    // below: 0, 1, 2, 87 and 128.
    int exitCode = -1;
    QString output;
};

DemoToolRun runTool(const QString& program, const QStringList& arguments)
{
    std::atomic<bool> never { false };
    const std::unique_ptr<QProcess> process(Utils::System::execProcess(program, arguments, true));
    DemoToolRun run;
    if (Utils::System::waitForProcess(process.get(), never) && process->exitStatus() == QProcess::NormalExit)
        run.exitCode = process->exitCode();
    // Error output follows standard output whatever order they were written in.
    run.output = QString::fromUtf8(process->readAllStandardOutput() + process->readAllStandardError());
    return run;
}

} // namespace

TEST_F(DemoMachineSystemTasksTest, PreparationToolsAnswerAsTheirWindowsCounterpartsDo)
{
    const DemoToolRun kill = runTool(QStringLiteral("taskkill.exe"), { "/F", "/IM", "explorer.exe" });
    EXPECT_EQ(kill.exitCode, 128);
    EXPECT_TRUE(kill.output.contains("The process \"explorer.exe\" not found.")) << kill.output.toStdString();
    EXPECT_EQ(runTool(QStringLiteral("taskkill.exe"), { "/PID", "4" }).exitCode, 1);
    EXPECT_EQ(runTool(QStringLiteral("explorer.exe"), { "C:\\" }).exitCode, 1);

    // The mount script finds no recovery partition; other scripts are not the demo's.
    const QString mount = QDir(m_temp.path()).filePath(QStringLiteral("mount_recovery.ps1"));
    QFile script(mount);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(PrepareSystem::mountScript(QString()).toUtf8());
    // Closing flushes the buffered text, so that the tool process and the copy below read the
    // whole script.
    script.close();
    const QStringList bypass { "-ExecutionPolicy", "Bypass", "-File" };
    EXPECT_EQ(runTool(QStringLiteral("powershell.exe"), bypass + QStringList { mount }).exitCode, 1);
    const QString other = QDir(m_temp.path()).filePath(QStringLiteral("other.ps1"));
    ASSERT_TRUE(QFile::copy(mount, other));
    // The copy has the mount script's contents and folder but another name, so the refusal hangs
    // on the file name. Both runs exit with 1, and the output is what tells them apart.
    const DemoToolRun unknown = runTool(QStringLiteral("powershell.exe"), bypass + QStringList { other });
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.output.contains("knows only the start-up tasks' scripts")) << unknown.output.toStdString();

    // reagentc needs the image on R:, then leaves an enabled location behind.
    const QString reagentc = QStringLiteral("C:\\Windows\\System32\\reagentc.exe");
    // This has to run before the image is created: the same arguments give 2 here and 0 once
    // Winre.wim exists.
    EXPECT_EQ(runTool(reagentc, { "/enable", "/auditmode" }).exitCode, 2);
    EXPECT_EQ(runTool(reagentc, { "/disable" }).exitCode, 87);
    const QString image = QDir(Machine::Current()->Root()).filePath(QStringLiteral("drives/R/Recovery/WindowsRE"));
    ASSERT_TRUE(QDir().mkpath(image));
    QFile(image + QStringLiteral("/Winre.wim")).open(QIODevice::WriteOnly);
    EXPECT_EQ(runTool(reagentc, { "/enable", "/auditmode" }).exitCode, 0);
    QFile config(drivePath("Windows/System32/Recovery/ReAgent.xml"));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    // Four backslashes in the source match a single one, so the path sought is
    // \Recovery\WindowsRE. The guid is 36 lower-case hex digits or dashes in braces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("<WinreLocation path=\"\\\\Recovery\\\\WindowsRE\" id=\"0\" "
                                                  "offset=\"0\" guid=\"\\{[0-9a-f-]{36}\\}\"/>"))
                    .match(QString::fromUtf8(config.readAll()))
                    .hasMatch());
}
