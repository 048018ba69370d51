#include "startup/tasks/PrepareSystem.h"

#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"

#include "StartupTasksTestSupport.h"
#include "support/PlantedFiles.h"
#include "support/StartupRunFolder.h"
#include "support/LogCapture.h"
#include "support/SavedEnvironment.h"
#include "support/StartupTaskRun.h"
#include "support/TestMachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Kind = StartupTaskRun::Signal::Kind;

const QString started = QStringLiteral("Preparing system...");
const QString beginning = QStringLiteral(
    "Tasks will begin automatically. The entire process usually takes between 2-5 minutes to complete.");
const QString shortcutName = QStringLiteral("Re-Launch_CorvaneTovReimaging_Startup.lnk");
const QString reAgent = QStringLiteral("drives/C/Windows/System32/Recovery/ReAgent.xml");
const QString partitionGuid = QStringLiteral("{5c1ae5a4-8f2e-4b7a-9d3c-0a1b2c3d4e5f}");

const QString byTypeScript
    = QStringLiteral("$p = Get-Partition | Where-Object { $_.GptType -eq '{de94bba4-06d1-4d40-a16a-bfd50179d6ac}' -or "
                     "$_.MbrType -eq 27 } | Select-Object -First 1\n"
                     "if (-not $p) { exit 1 }\n"
                     "Add-PartitionAccessPath -DiskNumber $p.DiskNumber -PartitionNumber $p.PartitionNumber "
                     "-AccessPath 'R:\\'\n");
const QString byGuidScript
    = QStringLiteral("$p = Get-Partition | Where-Object { $_.Guid -eq '{5c1ae5a4-8f2e-4b7a-9d3c-0a1b2c3d4e5f}' } | "
                     "Select-Object -First 1\n"
                     "if (-not $p) { $p = Get-Partition | Where-Object { $_.GptType -eq "
                     "'{de94bba4-06d1-4d40-a16a-bfd50179d6ac}' -or $_.MbrType -eq 27 } | Select-Object -First 1 }\n"
                     "if (-not $p) { exit 1 }\n"
                     "Add-PartitionAccessPath -DiskNumber $p.DiskNumber -PartitionNumber $p.PartitionNumber "
                     "-AccessPath 'R:\\'\n");

QByteArray reAgentXml(const QString& path, const QString& guid)
{
    return QStringLiteral("<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n<WindowsRE version=\"2.0\">"
                          "<WinreBCD id=\"{00000000-0000-0000-0000-000000000000}\"/>"
                          "<WinreLocation path=\"%1\" id=\"0\" offset=\"0\" guid=\"%2\"/></WindowsRE>\n")
        .arg(path, guid)
        .toUtf8();
}

// The recovery location by an entity of a document type declaration, which is never read.
QByteArray reAgentWithEntity()
{
    return QStringLiteral("<?xml version='1.0'?>\n<!DOCTYPE WindowsRE [<!ENTITY g \"%1\"><!ENTITY p \"%2\">]>\n"
                          "<WindowsRE version=\"2.0\"><WinreLocation path=\"&p;\" id=\"0\" offset=\"0\" "
                          "guid=\"&g;\"/></WindowsRE>\n")
        .arg(partitionGuid, QStringLiteral("\\Recovery\\WindowsRE"))
        .toUtf8();
}

// Nested far deeper than any ReAgent.xml, around a valid location; element names may carry
// a prefix no namespace declares.
QByteArray reAgentDeep(const QByteArray& element = "a")
{
    constexpr int depth = 100000;
    QByteArray text = "<WindowsRE>";
    for (int i = 0; i < depth; ++i)
        text += "<" + element + ">";
    for (int i = 0; i < depth; ++i)
        text += "</" + element + ">";
    return text + "<WinreLocation path=\"\\Recovery\\WindowsRE\" guid=\"" + partitionGuid.toUtf8() + "\"/></WindowsRE>";
}

using StartupTasksTestSupport::Live;

// The task without its minimum duration, which the dry run shows.
class QuickPrepareSystem : public PrepareSystem {
public:
    QuickPrepareSystem() { m_minimumDuration = 0; }
};

// A machine whose C: holds the restored files, with a desktop and a temporary folder of
// its own, and tools that record what they were given.
class PreparedMachine {
public:
    PreparedMachine()
    {
        QDir().mkpath(temp());
        QDir().mkpath(m_machine.Path(QStringLiteral("drives/C/Windows/System32/Recovery")));
        qputenv("TMPDIR", temp().toLocal8Bit());
        setTaskkillExit(0);
        m_machine.AddTool(QStringLiteral("explorer"), QStringLiteral("exit 0"));
    }
    ~PreparedMachine() { m_environment.Restore(); }

    TestMachine& machine() { return m_machine; }
    // The audit account's, on the machine's C:.
    QString desktop() const { return m_machine.Path(QStringLiteral("drives/C/Users/Administrator/Desktop")); }
    QString shortcut() const { return desktop() + QLatin1Char('/') + shortcutName; }
    QString temp() const { return m_machine.Path(QStringLiteral("tmp")); }

    void setTaskkillExit(int code)
    {
        m_machine.AddTool(QStringLiteral("taskkill"), QStringLiteral("exit %1").arg(code));
    }
    // Keeps each script it is given; with mountsR the partition appears as R: holding the image.
    void addPowerShell(bool mountsR)
    {
        QString body = QStringLiteral("cp \"$4\" \"$(dirname \"$0\")/../ps-script\" || exit 9\n");
        if (mountsR)
            body += QStringLiteral("mkdir -p \"$(dirname \"$0\")/../drives/R/Recovery/WindowsRE\" && "
                                   ": > \"$(dirname \"$0\")/../drives/R/Recovery/WindowsRE/Winre.wim\"\n");
        else
            body += QStringLiteral("echo 'no recovery partition'; echo 'Get-Partition: none' >&2; exit 1\n");
        m_machine.AddTool(QStringLiteral("powershell"), body);
    }
    // rewrites: reagentc leaves an enabled location behind.
    void addReagentc(int exitCode, bool rewrites)
    {
        QString body;
        if (rewrites) {
            m_machine.WriteFile(QStringLiteral("enabled-ReAgent.xml"),
                                reAgentXml(QStringLiteral("\\Recovery\\WindowsRE"), partitionGuid));
            body = QStringLiteral("cp \"$(dirname \"$0\")/../enabled-ReAgent.xml\" \"$(dirname \"$0\")/../%1\"\n")
                       .arg(reAgent);
        }
        m_machine.AddTool(QStringLiteral("reagentc"), body + QStringLiteral("exit %1").arg(exitCode));
    }

    QStringList toolRuns() const { return m_machine.Events().filter(QRegularExpression(QStringLiteral("^tool "))); }

private:
    TestMachine m_machine;
    SavedEnvironment m_environment { "TMPDIR" };
};

QString lnkinfo(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("lnkinfo"), { path });
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString sysprepRun = QStringLiteral("tool taskkill [\"/IM\",\"sysprep.exe\"]");
const QString explorerKill = QStringLiteral("tool taskkill [\"/F\",\"/IM\",\"explorer.exe\"]");
const QString explorerRun = QStringLiteral("tool explorer []");

} // namespace

TEST(PrepareSystemTest, DryRunOnlyTellsAndFinishesAfterTheMinimumDuration)
{
    PreparedMachine prepared;
    PrepareSystem task;
    EXPECT_TRUE(task.isRetriable());
    EXPECT_TRUE(task.isSkippable());
    StartupTaskRun run(task, Live(false));
    ASSERT_TRUE(run.WaitReturned());

    const auto all = run.Signals();
    ASSERT_EQ(all.size(), 3u) << run.Describe();
    EXPECT_EQ(all.at(0).Texts(), QStringList { started });
    EXPECT_EQ(all.at(1).Texts(), QStringList({ QString(), beginning }));
    EXPECT_EQ(all.at(2).kind, Kind::Finished);
    EXPECT_GE(all.at(2).ms - all.at(0).ms, 2990);
    EXPECT_TRUE(prepared.toolRuns().isEmpty()) << prepared.toolRuns().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(prepared.shortcut()));
}

TEST(PrepareSystemTest, LiveRunRestartsExplorerAndPutsTheReLaunchShortcutOnTheDesktop)
{
    for (const int taskkillExit : { 0, 1 }) {
        SCOPED_TRACE(taskkillExit);
        PreparedMachine prepared;
        prepared.setTaskkillExit(taskkillExit);
        // Not a shortcut, whatever its name says: replaced.
        ASSERT_TRUE(prepared.machine().WriteFile(QStringLiteral("drives/C/Users/Administrator/Desktop/") + shortcutName,
                                                 QByteArray("L\0\0\0 not a shell link at all", 28).repeated(4)));
        LogCapture log;
        QuickPrepareSystem task;
        StartupTaskRun run(task, Live());
        ASSERT_TRUE(run.WaitReturned());
        EXPECT_EQ(run.Count(Kind::Finished), 1) << run.Describe();
        EXPECT_EQ(run.Count(Kind::Error), 0);

        const QStringList runs = prepared.toolRuns();
        ASSERT_GE(runs.size(), 3) << runs.join('\n').toStdString();
        EXPECT_EQ(runs.mid(0, 3), QStringList({ sysprepRun, explorerKill, explorerRun }))
            << runs.join('\n').toStdString();
        EXPECT_EQ(log.Contains("Taskkill failed to stop existing Explorer process"), taskkillExit == 1);

        ASSERT_TRUE(PrepareSystem::isShortcut(prepared.shortcut()));
        const QString info = lnkinfo(prepared.shortcut());
        const QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Local path\\s*:\\s*")
                                                     + QRegularExpression::escape(folder + "/TovStartup.exe") + "\n")))
            << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Working directory\\s*:\\s*")
                                                     + QRegularExpression::escape(folder) + "\n")))
            << info.toStdString();
        EXPECT_TRUE(log.Contains("Desktop shortcut created"));
    }
}

TEST(PrepareSystemTest, AShortcutAlreadyThereIsKept)
{
    PreparedMachine prepared;
    {
        QuickPrepareSystem task;
        StartupTaskRun run(task, Live());
        ASSERT_TRUE(run.WaitReturned());
    }
    ASSERT_TRUE(PrepareSystem::isShortcut(prepared.shortcut()));
    // Someone's own shortcut of that name: its header makes it one, whatever follows.
    QFile file(prepared.shortcut());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("kept");
    file.close();
    const QByteArray before = readAll(prepared.shortcut());

    LogCapture log;
    QuickPrepareSystem task;
    StartupTaskRun run(task, Live());
    ASSERT_TRUE(run.WaitReturned());
    EXPECT_EQ(readAll(prepared.shortcut()), before);
    EXPECT_FALSE(log.Contains("Attempting to create a Desktop shortcut"));
}

namespace {

struct RecoveryCase {
    const char* name;
    std::optional<QByteArray> reAgent; // none: the file is missing
    bool imageOnC = false;
    bool recoveryDrivePresent = false; // R: exists before the run
    bool powerShellMounts = true;      // the script makes R: appear
    std::optional<QString> script;     // the script PowerShell got; none: not run
    std::optional<int> reagentcExit;   // none: reagentc must not run
    bool reagentcRewrites = false;
    QStringList logged;
    QStringList notLogged;
};

void PrintTo(const RecoveryCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrepareSystemRecoveryTest : public ::testing::TestWithParam<RecoveryCase> {};

const QString verified = QStringLiteral("Recovery environment successfully verified");
const QString enabled = QStringLiteral("Recovery environment successfully enabled");
const QString winreLocation = QStringLiteral("\\Recovery\\WindowsRE");

} // namespace

// Another user's link, file or FIFO under the mount script's name in a shared temporary
// folder is never opened; PowerShell runs the task's own script.
TEST(PrepareSystemTest, APlantedMountScriptInASharedTemporaryFolderIsNeverUsed)
{
    if (const QString reason = PlantedFiles::UnavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    for (const PlantedFiles::Kind kind : PlantedFiles::Kinds) {
        SCOPED_TRACE(PlantedFiles::Name(kind));
        PreparedMachine prepared;
        ASSERT_TRUE(prepared.machine().WriteFile(reAgent, reAgentXml(winreLocation, partitionGuid)));
        prepared.addPowerShell(true);
        prepared.addReagentc(0, false);
        PlantedFiles planted;
        ASSERT_TRUE(planted.Ok());
        qputenv("TMPDIR", planted.Shared().toLocal8Bit());
        const QString name = QLatin1String(PrepareSystem::MountScriptName);
        ASSERT_TRUE(planted.Plant(kind, name));
        const PlantedFiles::State before = PlantedFiles::StateOf(QDir(planted.Shared()).filePath(name));
        QuickPrepareSystem task;
        StartupTaskRun run(task, Live());
        ASSERT_TRUE(run.WaitReturned());
        EXPECT_EQ(run.Count(Kind::Finished), 1) << run.Describe();
        EXPECT_EQ(QString::fromUtf8(prepared.machine().ReadFile(QStringLiteral("ps-script"))), byGuidScript);
        EXPECT_TRUE(PlantedFiles::StateOf(QDir(planted.Shared()).filePath(name)) == before);
        EXPECT_EQ(planted.VictimContent(), PlantedFiles::VictimText);
        EXPECT_EQ(StartupRunFolder::LeftIn(planted.Shared()), QStringList());
    }
}

TEST_P(PrepareSystemRecoveryTest, ReAgentConfigurationDecidesTheMountAndTheEnabling)
{
    const RecoveryCase& c = GetParam();
    PreparedMachine prepared;
    if (c.reAgent) {
        ASSERT_TRUE(prepared.machine().WriteFile(reAgent, *c.reAgent));
    }
    if (c.imageOnC) {
        ASSERT_TRUE(prepared.machine().WriteFile(QStringLiteral("drives/C/Recovery/WindowsRE/Winre.wim"), "WIM"));
    }
    if (c.recoveryDrivePresent) {
        ASSERT_TRUE(prepared.machine().WriteFile(QStringLiteral("drives/R/Recovery/WindowsRE/Winre.wim"), "WIM"));
    }
    prepared.addPowerShell(c.powerShellMounts);
    prepared.addReagentc(c.reagentcExit.value_or(0), c.reagentcRewrites);

    LogCapture log;
    QuickPrepareSystem task;
    StartupTaskRun run(task, Live());
    ASSERT_TRUE(run.WaitReturned());
    EXPECT_EQ(run.Count(Kind::Finished), 1) << run.Describe();
    EXPECT_EQ(run.Count(Kind::Error), 0);

    const QStringList runs = prepared.toolRuns();
    const QString all = runs.join('\n') + QStringLiteral("\n--\n") + log.Messages().join('\n');
    EXPECT_EQ(runs.filter(QStringLiteral("tool powershell ")).size(), c.script ? 1 : 0) << all.toStdString();
    if (c.script) {
        EXPECT_EQ(QString::fromUtf8(prepared.machine().ReadFile(QStringLiteral("ps-script"))), *c.script);
        const QString scriptPath = StartupRunFolder::Path(prepared.temp(), QStringLiteral("mount_recovery.ps1"));
        EXPECT_TRUE(StartupRunFolder::Masked(runs).contains(
            QStringLiteral("tool powershell [\"-ExecutionPolicy\",\"Bypass\",\"-File\",\"%1\"]").arg(scriptPath)))
            << all.toStdString();
        EXPECT_EQ(StartupRunFolder::LeftIn(prepared.temp()), QStringList());
    }
    EXPECT_EQ(runs.filter(QStringLiteral("tool reagentc [\"/enable\",\"/auditmode\"]")).size(), c.reagentcExit ? 1 : 0)
        << all.toStdString();
    for (const QString& text : c.logged)
        EXPECT_TRUE(log.Contains(text)) << text.toStdString() << "\n" << all.toStdString();
    for (const QString& text : c.notLogged)
        EXPECT_FALSE(log.Contains(text)) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    ReAgentXml, PrepareSystemRecoveryTest,
    ::testing::Values(
        RecoveryCase { "ImageOnC",
                       reAgentXml(winreLocation, partitionGuid),
                       true,
                       false,
                       true,
                       std::nullopt,
                       std::nullopt,
                       false,
                       { verified },
                       { QStringLiteral("Attempting to mount") } },
        RecoveryCase { "OnlyOnRecoveryPartition",
                       reAgentXml(winreLocation, partitionGuid),
                       false,
                       false,
                       true,
                       byGuidScript,
                       std::nullopt,
                       false,
                       { verified },
                       {} },
        RecoveryCase { "RecoveryDriveAlreadyThere",
                       reAgentXml(winreLocation, partitionGuid),
                       false,
                       true,
                       true,
                       std::nullopt,
                       std::nullopt,
                       false,
                       { QStringLiteral("Recovery partition already mounted at R:"), verified },
                       {} },
        RecoveryCase { "NoRecoveryPartition",
                       reAgentXml(winreLocation, partitionGuid),
                       false,
                       false,
                       false,
                       byGuidScript,
                       std::nullopt,
                       false,
                       { QStringLiteral("Recovery partition mount script exited with code 1"),
                         QStringLiteral("no recovery partition"), QStringLiteral("Get-Partition: none"),
                         QStringLiteral("skipping recovery environment setup") },
                       { verified } },
        RecoveryCase { "EmptyBraces",
                       reAgentXml(winreLocation, QStringLiteral("{}")),
                       false,
                       false,
                       true,
                       byTypeScript,
                       0,
                       true,
                       { enabled },
                       {} },
        RecoveryCase { "ZeroGuidAndReagentcFails",
                       reAgentXml(winreLocation, QStringLiteral("{00000000-0000-0000-0000-000000000000}")),
                       false,
                       false,
                       true,
                       byTypeScript,
                       1,
                       false,
                       { QStringLiteral("'reagentc /enable /auditmode' exited with code 1") },
                       { enabled } },
        RecoveryCase { "Missing",
                       std::nullopt,
                       false,
                       false,
                       true,
                       byTypeScript,
                       0,
                       false,
                       { QStringLiteral("succeeded but ReAgent.xml does not show WinRE as enabled") },
                       { enabled } },
        RecoveryCase { "EmptyPath",
                       reAgentXml(QString(), partitionGuid),
                       false,
                       false,
                       true,
                       byTypeScript,
                       0,
                       true,
                       { enabled },
                       {} },
        RecoveryCase { "DocumentTypeIsRefused",
                       reAgentWithEntity(),
                       false,
                       false,
                       true,
                       byTypeScript,
                       0,
                       false,
                       { QStringLiteral("ReAgent.xml refused: a document type declaration"),
                         QStringLiteral("succeeded but ReAgent.xml does not show WinRE as enabled") },
                       { enabled } },
        RecoveryCase { "DeepNestingIsRefused",
                       reAgentDeep(),
                       false,
                       false,
                       true,
                       byTypeScript,
                       0,
                       false,
                       { QStringLiteral("ReAgent.xml refused: elements nested deeper than 64") },
                       { enabled } },
        RecoveryCase { "DeepNestingBehindAnUndeclaredPrefixIsRefused",
                       reAgentDeep("x:report"),
                       false,
                       false,
                       true,
                       byTypeScript,
                       0,
                       false,
                       { QStringLiteral("ReAgent.xml refused: elements nested deeper than 64") },
                       { enabled } },
        RecoveryCase { "GuidHoldingAQuote",
                       reAgentXml(winreLocation, QStringLiteral("{1' } ; Remove-Item C:\\ -Recurse ; $x = { '1}")),
                       false,
                       false,
                       true,
                       byTypeScript,
                       std::nullopt,
                       false,
                       { QStringLiteral("searching by recovery type only"), verified },
                       {} }),
    [](const ::testing::TestParamInfo<RecoveryCase>& info) {
        return std::string(info.param.name);
    });

TEST(PrepareSystemTest, MountScriptQuotesOnlyAPlainGuid)
{
    EXPECT_EQ(PrepareSystem::mountScript(QString()), byTypeScript);
    EXPECT_EQ(PrepareSystem::mountScript(partitionGuid), byGuidScript);
    EXPECT_TRUE(PrepareSystem::isPartitionGuid(partitionGuid));
    EXPECT_TRUE(PrepareSystem::isPartitionGuid(partitionGuid.toUpper()));
    for (const char* text : { "{}", "5c1ae5a4-8f2e-4b7a-9d3c-0a1b2c3d4e5f", "{5c1ae5a4-8f2e-4b7a-9d3c-0a1b2c3d4e5f",
                              "{5c1ae5a4-8f2e-4b7a-9d3c-0a1b2c3d4e5g}", "{5c1ae5a4-8f2e-4b7a-9d3c-0a1b2c3d4e5f}'",
                              "{5c1ae5a4-8f2e-4b7a-9d3c-0a1b2c3d4e5f}\n" })
        EXPECT_FALSE(PrepareSystem::isPartitionGuid(QString::fromLatin1(text))) << text;
}
