#include "startup/tasks/PrepareNetwork.h"

#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"

#include "support/LogCapture.h"
#include "support/SavedEnvironment.h"
#include "support/PlantedFiles.h"
#include "support/StartupRunFolder.h"
#include "support/StartupTaskRun.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include "winapi/machine/DemoTools.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = StartupTaskRun::Signal::Kind;

// The script the restored Windows runs, as its reader expects it byte for byte.
const QByteArray ExpectedNetworkScript
    = "# Running with -Force to avoid user input\n"
      "Set-SmbClientConfiguration -RequireSecuritySignature $false -Force\n"
      "\n"
      "# Disable SMB client guest fallback protection in Group Policy\n"
      "$policyPath = \"HKLM:\\SOFTWARE\\Policies\\Microsoft\\Windows\\LanmanWorkstation\"\n"
      "if (-not (Test-Path $policyPath)) {\n"
      "    New-Item -Path $policyPath -Force\n"
      "}\n"
      "Set-ItemProperty -Path $policyPath -Name \"AllowInsecureGuestAuth\" -Value 1\n"
      "\n"
      "# Enable insecure guest logons in the LanmanWorkstation registry\n"
      "$lanmanPath = \"HKLM:\\SYSTEM\\CurrentControlSet\\Services\\LanmanWorkstation\\Parameters\"\n"
      "if (-not (Test-Path $lanmanPath)) {\n"
      "    New-Item -Path $lanmanPath -Force\n"
      "}\n"
      "Set-ItemProperty -Path $lanmanPath -Name \"AllowInsecureGuestAuth\" -Value 1\n"
      "\n"
      "# Enable network discovery and file and printer sharing\n"
      "$networkProfiles = Get-NetConnectionProfile\n"
      "foreach ($profile in $networkProfiles) {\n"
      "    # Enable network discovery\n"
      "    Set-NetFirewallRule -DisplayGroup \"Network Discovery\" -Enabled True\n"
      "    # Enable file and printer sharing\n"
      "    Set-NetFirewallRule -DisplayGroup \"File and Printer Sharing\" -Enabled True\n"
      "    # Set the network category to Private\n"
      "    $profile.NetworkCategory = \"Private\"\n"
      "    Set-NetConnectionProfile -InterfaceAlias $profile.InterfaceAlias -NetworkCategory "
      "$profile.NetworkCategory\n"
      "}\n"
      "\n"
      "Write-Host \"Configuration completed.\"\n";

const QString Adjusting = QStringLiteral("Adjusting network permissions...");
const QString Checking = QStringLiteral("Checking network connection...");

// The task with limits a test can wait out.
class ShortNetworkTask : public PrepareNetwork {
public:
    explicit ShortNetworkTask(qint64 connectionLimitMs = 300000, qint64 fixupLimitMs = 180000)
    {
        m_connectionLimitMs = connectionLimitMs;
        m_fixupLimitMs = fixupLimitMs;
        m_minimumDuration = 0;
    }
};

// The options of a live run, or of a dry run.
const StartupOptions& LiveOrDryRun(bool dryRun = false)
{
    static StartupOptions options[2];
    options[dryRun].setFlag(QLatin1String(StartupOptionNames::DryRun), dryRun);
    return options[dryRun];
}

// Each test a machine whose check address is a loopback port of its own, a private
// temporary folder for the script, and a powershell that keeps each script it ran.
class PrepareNetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        qputenv("TMPDIR", m_temp.path().toUtf8());
        // A port nobody listens on until the test says so: taken, then let go.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
        probe.close();
        m_machine = std::make_unique<TestMachine>(
            QJsonObject { { "networkCheckAddress", QStringLiteral("127.0.0.1:%1").arg(m_port) } });
        powershell(QStringLiteral("exit 0"));
    }
    void TearDown() override
    {
        m_machine.reset();
        m_saved.Restore();
    }

    // A powershell that logs its arguments, keeps the script and then runs tail.
    void powershell(const QString& tail)
    {
        m_machine->AddTool(QStringLiteral("powershell"),
                           QStringLiteral("n=$(ls \"$WINAPI_MACHINE\"/ps-script-* 2>/dev/null | wc -l)\n"
                                          "echo \"$*\" >> \"$WINAPI_MACHINE/ps-args\"\n"
                                          "cp \"$4\" \"$WINAPI_MACHINE/ps-script-$n\"\n")
                               + tail);
    }
    QStringList scriptRuns() const
    {
        return QString::fromUtf8(m_machine->ReadFile(QStringLiteral("ps-args"))).split('\n', Qt::SkipEmptyParts);
    }
    bool listen() { return m_listener.listen(QHostAddress::LocalHost, m_port); }
    QString scriptPath() const { return StartupRunFolder::Path(m_temp.path(), QStringLiteral("networkingFixups.ps1")); }

    SavedEnvironment m_saved { "TMPDIR" };
    QTemporaryDir m_temp;
    std::unique_ptr<TestMachine> m_machine;
    QTcpServer m_listener;
    quint16 m_port = 0;
};

// Another user's link, file or FIFO under the script's name in a shared temporary folder is
// never opened; the script PowerShell runs is the task's own.
TEST_F(PrepareNetworkTest, APlantedScriptInASharedTemporaryFolderIsNeverUsed)
{
    if (const QString reason = PlantedFiles::UnavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    ASSERT_TRUE(listen());
    int run = 0;
    for (const PlantedFiles::Kind kind : PlantedFiles::Kinds) {
        SCOPED_TRACE(PlantedFiles::Name(kind));
        PlantedFiles planted;
        ASSERT_TRUE(planted.Ok());
        qputenv("TMPDIR", planted.Shared().toUtf8());
        ASSERT_TRUE(planted.Plant(kind, QStringLiteral("networkingFixups.ps1")));
        const QString plantedPath = QDir(planted.Shared()).filePath(QStringLiteral("networkingFixups.ps1"));
        const PlantedFiles::State before = PlantedFiles::StateOf(plantedPath);
        ShortNetworkTask task;
        StartupTaskRun taskRun(task);
        ASSERT_TRUE(taskRun.Run(LiveOrDryRun()));
        EXPECT_TRUE(taskRun.Has(Kind::Finished));
        EXPECT_EQ(m_machine->ReadFile(QStringLiteral("ps-script-%1").arg(run++)), ExpectedNetworkScript);
        EXPECT_TRUE(PlantedFiles::StateOf(plantedPath) == before);
        EXPECT_EQ(planted.VictimContent(), PlantedFiles::VictimText);
        EXPECT_EQ(StartupRunFolder::LeftIn(planted.Shared()), QStringList());
    }
}

TEST_F(PrepareNetworkTest, FixupScriptRunsOnceByteForByteThenTheCheckFinds)
{
    ASSERT_TRUE(listen());
    ShortNetworkTask task;
    StartupTaskRun run(task);
    ASSERT_TRUE(run.Run(LiveOrDryRun()));
    const auto seen = run.Signals();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, Kind::Started);
    EXPECT_EQ(seen[0].primary, Adjusting);
    EXPECT_EQ(seen[1].kind, Kind::Update);
    EXPECT_EQ(seen[1].primary, Checking);
    EXPECT_EQ(seen[1].secondary, QString());
    EXPECT_EQ(seen[2].kind, Kind::Finished);
    ASSERT_EQ(scriptRuns().size(), 1);
    EXPECT_EQ(StartupRunFolder::Masked(scriptRuns().first()),
              QStringLiteral("-ExecutionPolicy Bypass -File ") + scriptPath());
    EXPECT_EQ(m_machine->ReadFile(QStringLiteral("ps-script-0")), ExpectedNetworkScript);
    EXPECT_EQ(StartupRunFolder::LeftIn(m_temp.path()), QStringList()) << "the script is removed after its run";

    // Applied once per program run.
    ASSERT_TRUE(run.Run(LiveOrDryRun()));
    ASSERT_FALSE(run.Signals().empty());
    EXPECT_EQ(run.Signals().front().primary, Checking);
    EXPECT_EQ(run.Of(Kind::Update).size(), 0u);
    EXPECT_TRUE(run.Has(Kind::Finished));
    EXPECT_EQ(scriptRuns().size(), 1);
}

TEST_F(PrepareNetworkTest, DryRunWritesNoScriptButStillChecks)
{
    ASSERT_TRUE(listen());
    ShortNetworkTask task;
    StartupTaskRun run(task);
    LogCapture log;
    ASSERT_TRUE(run.Run(LiveOrDryRun(true)));
    ASSERT_EQ(run.Signals().size(), 2u);
    EXPECT_EQ(run.Signals().front().primary, Checking);
    EXPECT_TRUE(run.Has(Kind::Finished));
    EXPECT_TRUE(scriptRuns().isEmpty());
    EXPECT_TRUE(log.Contains("An established network connection was successfully verified"));
}

TEST_F(PrepareNetworkTest, FailedScriptIsLoggedAndRunsAgainNextTime)
{
    struct Case {
        const char* what;
        const char* tail;
        const char* expected; // a log line the failure leaves
    };
    const Case cases[] = {
        { "non-zero exit", "echo out; echo err >&2; exit 3", "Networking fixups script failed with exit code: 3" },
        { "no powershell", nullptr, "Powershell failed to start, network fixups weren't applied." },
    };
    ASSERT_TRUE(listen());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.tail)
            powershell(QString::fromLatin1(c.tail));
        else
            QFile::remove(m_machine->Path(QStringLiteral("tools/powershell")));
        ShortNetworkTask task;
        StartupTaskRun run(task);
        for (int attempt = 0; attempt < 2; ++attempt) {
            LogCapture log;
            ASSERT_TRUE(run.Run(LiveOrDryRun()));
            EXPECT_EQ(run.Signals().front().primary, Adjusting) << "attempt " << attempt;
            EXPECT_TRUE(run.Has(Kind::Finished)) << "the check still runs";
            EXPECT_TRUE(log.Contains(QString::fromLatin1(c.expected))) << log.Messages().join('\n').toStdString();
            if (c.tail) {
                EXPECT_TRUE(log.Contains("Output: \"out\\n\""));
                EXPECT_TRUE(log.Contains("Error: \"err\\n\""));
            }
            EXPECT_EQ(StartupRunFolder::LeftIn(m_temp.path()), QStringList());
        }
    }
}

TEST_F(PrepareNetworkTest, ScriptOverItsLimitIsTerminated)
{
    ASSERT_TRUE(listen());
    powershell(QStringLiteral("trap 'echo terminated >> \"$WINAPI_MACHINE/ps-ends\"; exit 143' TERM\n"
                              "while :; do sleep 0.1; done"));
    ShortNetworkTask task(300000, 1500);
    StartupTaskRun run(task);
    LogCapture log;
    ASSERT_TRUE(run.Run(LiveOrDryRun()));
    EXPECT_TRUE(log.Contains("Network fixups are taking longer than usual, terminating process..."));
    EXPECT_TRUE(log.Contains("Network fixups weren't applied."));
    EXPECT_FALSE(log.Contains("Network fixups have been applied."));
    EXPECT_EQ(m_machine->ReadFile(QStringLiteral("ps-ends")), "terminated\n");
    EXPECT_TRUE(run.Has(Kind::Finished));
    EXPECT_EQ(StartupRunFolder::LeftIn(m_temp.path()), QStringList());
}

TEST_F(PrepareNetworkTest, CancelDuringTheScriptKillsItSilently)
{
    powershell(QStringLiteral("touch \"$WINAPI_MACHINE/ps-running\"; while :; do sleep 0.1; done"));
    ShortNetworkTask task;
    StartupTaskRun run(task);
    run.Start(LiveOrDryRun());
    ASSERT_TRUE(WaitUntil([&] {
        return QFile::exists(m_machine->Path(QStringLiteral("ps-running")));
    }));
    // Directly, as at teardown: the script wait lets no queued call in.
    task.cancel();
    ASSERT_TRUE(run.WaitReturned());
    run.Stop();
    EXPECT_FALSE(run.Has(Kind::Finished));
    EXPECT_FALSE(run.Has(Kind::Error));
    EXPECT_EQ(StartupRunFolder::LeftIn(m_temp.path()), QStringList());
}

TEST_F(PrepareNetworkTest, CheckWaitsForAListenerThatComesLater)
{
    ShortNetworkTask task;
    StartupTaskRun run(task);
    LogCapture log;
    run.Start(LiveOrDryRun(true));
    // Four refused tries, a second apart, before anything listens: up after 3 s.
    ASSERT_TRUE(log.WaitFor(QStringLiteral("Network connection check failed:"), 4, std::chrono::seconds(30)));
    const qint64 listening = run.Elapsed();
    ASSERT_TRUE(listen());
    ASSERT_TRUE(run.WaitReturned());
    run.Stop();
    const auto finished = run.Of(Kind::Finished);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_GE(listening, 3000);
    EXPECT_GE(finished.front().ms, listening);
    EXPECT_LT(finished.front().ms - listening, 3000) << "found at the next try";
    EXPECT_FALSE(run.Has(Kind::Error));
}

TEST_F(PrepareNetworkTest, CheckGivesUpAtItsLimitWithoutChoices)
{
    ShortNetworkTask task(1500);
    StartupTaskRun run(task);
    LogCapture log;
    ASSERT_TRUE(run.Run(LiveOrDryRun(true)));
    const auto errors = run.Of(Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].primary, "A network connection couldn't be established!");
    EXPECT_EQ(errors[0].secondary, QString());
    EXPECT_FALSE(errors[0].retriable);
    EXPECT_FALSE(errors[0].skippable);
    EXPECT_FALSE(errors[0].configurable);
    EXPECT_FALSE(run.Has(Kind::Finished));
    EXPECT_TRUE(log.Contains("An established network connection couldn't be verified before it timed out"));
}

TEST_F(PrepareNetworkTest, CancelBetweenTriesIsSilent)
{
    ShortNetworkTask task;
    StartupTaskRun run(task);
    LogCapture log;
    run.Start(LiveOrDryRun(true));
    ASSERT_TRUE(log.WaitFor(QStringLiteral("Network connection check failed:"), 1, std::chrono::seconds(30)));
    run.CancelQueued();
    ASSERT_TRUE(run.WaitReturned(std::chrono::seconds(30)));
    run.Stop();
    EXPECT_FALSE(run.Has(Kind::Finished));
    EXPECT_FALSE(run.Has(Kind::Error));
    EXPECT_TRUE(log.Contains("An established network connection couldn't be verified before it timed out"));
}

TEST_F(PrepareNetworkTest, DemoMachineRunsTheScriptAndFinishes)
{
    winapi::DemoTools::Install(m_machine->Path(QStringLiteral("tools")));
    ASSERT_TRUE(listen());
    ShortNetworkTask task;
    StartupTaskRun run(task);
    LogCapture log;
    ASSERT_TRUE(run.Run(LiveOrDryRun()));
    EXPECT_TRUE(run.Has(Kind::Finished));
    EXPECT_TRUE(log.Contains("Network fixups have been applied.")) << log.Messages().join('\n').toStdString();
    EXPECT_EQ(StartupRunFolder::Masked(m_machine->Events().filter(QRegularExpression(QStringLiteral("^tool ")))),
              QStringList({ QStringLiteral("tool powershell [\"-ExecutionPolicy\",\"Bypass\",\"-File\",\"%1\"]")
                                .arg(scriptPath()) }));
}

TEST(PrepareNetworkAddressTest, MachineNamesTheCheckAddressElseTheBuildDoes)
{
    {
        TestMachine machine(QJsonObject { { "networkCheckAddress", "127.0.0.9:8443" } });
        EXPECT_EQ(PrepareNetwork::checkAddress(), "127.0.0.9:8443");
    }
    TestMachine plain;
    const QString built = PrepareNetwork::checkAddress();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^(\d+\.\d+\.\d+\.\d+|\[[0-9A-Fa-f:.]+\]):\d+$)")).match(built).hasMatch())
        << built.toStdString();
}

} // namespace
