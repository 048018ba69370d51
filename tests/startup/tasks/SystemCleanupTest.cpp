#include "startup/tasks/SystemCleanup.h"

#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"

#include "support/LogCapture.h"
#include "support/StartupTaskRun.h"
#include "support/TestMachine.h"

#include <gtest/gtest.h>

namespace {

using Kind = StartupTaskRun::Signal::Kind;

const QString unattend = QStringLiteral("drives/C/Windows/Panther/unattend.xml");
const QString firstBootScript = QStringLiteral("drives/C/TOV_script.cmd");
const QString wifiDryRunLine
    = QStringLiteral("DRY RUN: Would execute WiFi profile cleanup (netsh wlan delete profile name=* i=*)");

struct CleanupOptions : StartupOptions {
    explicit CleanupOptions(bool dryRun) { setFlag(QLatin1String(StartupOptionNames::DryRun), dryRun); }
};

// The ASSERT macros return from this helper alone, so a failed write is reported while the calling
// test still goes on.
void restoreLeftovers(const TestMachine& machine)
{
    ASSERT_TRUE(machine.WriteFile(unattend, "<unattend/>"));
    ASSERT_TRUE(machine.WriteFile(firstBootScript, "pnputil /add-driver C:\\Drivers\\*.inf /subdirs /install\r\n"));
}

// Joins the first two texts of each update with a bar, so one list comparison checks texts, count
// and order. value() yields an empty string for a text that is absent; an empty first text gives a
// leading bar, as in "|System cleanup completed".
QStringList updateTexts(const StartupTaskRun& run)
{
    QStringList texts;
    for (const auto& signal : run.Of(Kind::Update))
        texts << signal.Texts().value(0) + QLatin1Char('|') + signal.Texts().value(1);
    return texts;
}

const QStringList cleanupUpdates { QStringLiteral("|Cleaning up any temporary Corvane files..."),
                                   QStringLiteral("|Cleaning up WiFi profiles..."),
                                   QStringLiteral("|System cleanup completed") };

} // namespace

TEST(SystemCleanupTest, DryRunStillDeletesTheSetupFilesAndOnlyLogsTheWifiCleanup)
{
    TestMachine machine;
    restoreLeftovers(machine);
    machine.AddTool(QStringLiteral("netsh"), QStringLiteral("echo \"$@\" >> \"$(dirname \"$0\")/../netsh-runs\""));
    LogCapture log;
    SystemCleanup task;
    StartupTaskRun run(task, CleanupOptions(true));
    ASSERT_TRUE(run.WaitReturned());

    // A dry run spares the WiFi profiles but not these two files, which are really deleted.
    EXPECT_FALSE(QFile::exists(machine.Path(unattend)));
    EXPECT_FALSE(QFile::exists(machine.Path(firstBootScript)));
    EXPECT_TRUE(log.Contains(wifiDryRunLine));
    EXPECT_FALSE(QFile::exists(machine.Path(QStringLiteral("netsh-runs"))));
    EXPECT_TRUE(machine.Events().filter(QStringLiteral("netsh")).isEmpty())
        << machine.Events().join('\n').toStdString();
    EXPECT_EQ(run.Of(Kind::Started).at(0).Texts().at(0), "Performing system cleanup...");
    EXPECT_EQ(updateTexts(run), cleanupUpdates);
    EXPECT_EQ(run.Count(Kind::Finished), 1) << run.Describe();
    EXPECT_EQ(run.Count(Kind::Error), 0);
}

TEST(SystemCleanupTest, LiveRunDeletesEveryWifiProfileAndLogsTheOutcome)
{
    TestMachine machine;
    restoreLeftovers(machine);
    // Writes one argument per line, so the comparison below shows how the command was split as
    // well as its words. It also prints to both output streams and exits with 3, to show that the
    // task logs all three results.
    machine.AddTool(QStringLiteral("netsh"),
                    QStringLiteral("printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/../netsh-runs\"\n"
                                   "echo 'Profile \"Office\" is deleted from interface \"Wi-Fi\".'\n"
                                   "echo 'one profile was busy' >&2\nexit 3"));
    LogCapture log;
    SystemCleanup task;
    StartupTaskRun run(task, CleanupOptions(false));
    ASSERT_TRUE(run.WaitReturned());

    EXPECT_EQ(machine.ReadFile(QStringLiteral("netsh-runs")), "wlan\ndelete\nprofile\nname=*\ni=*\n");
    EXPECT_TRUE(log.Contains("WiFi profile cleanup completed with exit code: 3"))
        << log.Messages().join('\n').toStdString();
    EXPECT_TRUE(log.Contains("is deleted from interface"));
    EXPECT_TRUE(log.Contains("one profile was busy"));
    EXPECT_FALSE(log.Contains(wifiDryRunLine));
    EXPECT_FALSE(QFile::exists(machine.Path(unattend)));
    // A failing netsh is no failure of the task.
    EXPECT_EQ(updateTexts(run), cleanupUpdates);
    EXPECT_EQ(run.Count(Kind::Finished), 1) << run.Describe();
    EXPECT_EQ(run.Count(Kind::Error), 0);
}

TEST(SystemCleanupTest, FilesAlreadyGoneAndNoNetshAreOnlyLogged)
{
    TestMachine machine;
    LogCapture log;
    SystemCleanup task;
    StartupTaskRun run(task, CleanupOptions(false));
    ASSERT_TRUE(run.WaitReturned());

    EXPECT_TRUE(log.Contains("Failed to remove the unattend.xml file"));
    EXPECT_TRUE(log.Contains("Failed to remove the TOV_script.cmd file"));
    EXPECT_EQ(run.Count(Kind::Finished), 1) << run.Describe();
    EXPECT_EQ(run.Count(Kind::Error), 0);
    // No minimum duration: this task is done as soon as its work is.
    EXPECT_LT(run.Of(Kind::Finished).at(0).ms, 3000);
}
