#include "startup/tasks/FormatDrives.h"

#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"

#include "StartupTasksTestSupport.h"
#include "support/LogCapture.h"
#include "support/PartitionTables.h"
#include "support/PlantedFiles.h"
#include "support/SavedEnvironment.h"
#include "support/StartupRunFolder.h"
#include "support/StartupTaskRun.h"
#include "support/TestMachine.h"
#include "support/ToolRun.h"

#include "winapi/com/Com.h"
#include "winapi/machine/Machine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Kind = StartupTaskRun::Signal::Kind;

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 DiskBytes = 64 * kMiB;

const QString noDevices = QStringLiteral("No storage devices available to format.");
const QString failedPrimary = QStringLiteral("Failed to format some/all additional storage devices");
const QString failedSecondary = QStringLiteral("Please either retry the task, or skip to the next task.");
// The partition each populated disk of the machine has, as its own table and drives.json say.
const QByteArray onePartition = "label: dos\nstart=2048, size=126976, type=7\n";

QJsonObject disk(int number, const QJsonArray& partitions = {})
{
    QJsonObject entry { { "number", number },
                        { "personality", "ata" },
                        { "bus", "sata" },
                        { "model", QStringLiteral("Disk %1").arg(number) },
                        { "serial", QStringLiteral("SN%1").arg(number) },
                        { "firmware", "1" },
                        { "sizeBytes", DiskBytes } };
    if (!partitions.isEmpty())
        entry.insert("partitions", partitions);
    return entry;
}

QJsonObject partition(const QJsonObject& extra)
{
    QJsonObject entry { { "offset", kMiB }, { "length", 62 * kMiB } };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        entry.insert(it.key(), it.value());
    return entry;
}

using StartupTasksTestSupport::Live;

class QuickFormatDrives : public FormatDrives {
public:
    QuickFormatDrives() { m_minimumDuration = 0; }
};

// A machine with the given drives, the partition table of each populated one on its medium,
// and a temporary folder of its own.
class DiskMachine {
public:
    DiskMachine(const QJsonArray& drives, const std::vector<int>& partitioned)
    {
        QDir().mkpath(temp());
        qputenv("TMPDIR", temp().toLocal8Bit());
        m_machine.WriteFile(QStringLiteral("drives.json"),
                            QJsonDocument(QJsonObject { { "drives", drives } }).toJson());
        winapi::Machine::Reload();
        for (const int number : partitioned)
            m_setUp += PartitionTables::Write(number, onePartition);
    }
    ~DiskMachine() { m_environment.Restore(); }

    TestMachine& machine() { return m_machine; }
    QString setUpError() const { return m_setUp; }
    QString temp() const { return m_machine.Path(QStringLiteral("tmp")); }
    QString scriptPath() const { return StartupRunFolder::Path(temp(), QLatin1String(FormatDrives::ScriptName)); }
    QStringList leftovers() const { return StartupRunFolder::LeftIn(temp()); }
    QStringList events(const QString& prefix) const
    {
        return m_machine.Events().filter(QRegularExpression("^" + prefix));
    }
    // A diskpart that keeps each script it is given in scripts/<n> and fails for the disks named.
    void addDiskPart(const QString& failingSelect = QString())
    {
        QString body = QStringLiteral("d=\"$(dirname \"$0\")/../scripts\"; mkdir -p \"$d\"\n"
                                      "n=$(ls \"$d\" | grep -c '^[0-9]*$'); cp \"$2\" \"$d/$n\"\n"
                                      "echo \"$@\" > \"$d/args-$n\"\n");
        if (!failingSelect.isEmpty())
            body += QStringLiteral("grep -qx '%1' \"$2\" && { echo 'DiskPart has encountered an error: Access is "
                                   "denied.'; echo 'failing disk' >&2; exit 5; }\n")
                        .arg(failingSelect);
        body += QStringLiteral("echo 'DiskPart successfully formatted the volume.'; exit 0");
        m_machine.AddTool(QStringLiteral("diskpart"), body);
    }
    QStringList scripts() const
    {
        QStringList texts;
        const QDir folder(m_machine.Path(QStringLiteral("scripts")));
        for (int n = 0; QFile::exists(folder.filePath(QString::number(n))); ++n)
            texts << QString::fromUtf8(m_machine.ReadFile(QStringLiteral("scripts/%1").arg(n)));
        return texts;
    }

private:
    TestMachine m_machine;
    SavedEnvironment m_environment { "TMPDIR" };
    QString m_setUp;
};

// The system disk (C:), a disk whose one partition is RAW, one whose NTFS volume has no
// letter, and an empty disk.
QJsonArray fourDisks()
{
    return QJsonArray { disk(0, { partition({ { "letters", QJsonArray { "C" } }, { "label", "System" } }) }),
                        disk(1, { partition({ { "fileSystem", "RAW" } }) }),
                        disk(2, { partition({ { "label", "Data" } }) }), disk(3) };
}

QString blkid(const QString& path)
{
    return QString::fromUtf8(ToolRun::Of(QStringLiteral("blkid"), { QStringLiteral("-p"), path }).out);
}

} // namespace

TEST(FormatDrivesTest, OnlyTheDiskWithoutAnyFileSystemIsCleanedAndAnAssignedLetterShowsItAtOnce)
{
    DiskMachine machine(fourDisks(), { 0, 1, 2 });
    ASSERT_TRUE(machine.setUpError().isEmpty()) << machine.setUpError().toStdString();
    const QString dataTable = PartitionTables::Dump(2);

    LogCapture log;
    QuickFormatDrives task;
    EXPECT_EQ(task.listDisks(), QStringList { QStringLiteral("\\\\.\\PHYSICALDRIVE1") })
        << log.Messages().join('\n').toStdString();
    EXPECT_TRUE(log.Contains("PHYSICALDRIVE2\" holds a volume with a file system and is not formatted"))
        << log.Messages().join('\n').toStdString();
    {
        StartupTaskRun run(task, Live());
        ASSERT_TRUE(run.WaitReturned());
        ASSERT_EQ(run.Count(Kind::Finished), 1) << run.Describe() << log.Messages().join('\n').toStdString();
        EXPECT_EQ(run.Of(Kind::Started).at(0).Texts().at(0), "Formatting additional storage devices...");
        ASSERT_EQ(run.Count(Kind::Update), 1);
        EXPECT_EQ(run.Of(Kind::Update).at(0).Texts(),
                  QStringList({ QString(), QStringLiteral("\\\\.\\PHYSICALDRIVE1") }));
    }
    EXPECT_EQ(machine.events("diskpart select disk ").join('\n'), "diskpart select disk 1");
    EXPECT_EQ(machine.leftovers(), QStringList());

    // Read back by the raw calls: one partition, NTFS, labelled for disk 1.
    const QString table = PartitionTables::Dump(1);
    EXPECT_EQ(table.count(QRegularExpression(QStringLiteral("\\n\\S+ : start="))), 1) << table.toStdString();
    QTemporaryDir scratch;
    const QString image = scratch.filePath(QStringLiteral("partition.img"));
    const QRegularExpressionMatch start
        = QRegularExpression(QStringLiteral("start=\\s*(\\d+), size=\\s*(\\d+)")).match(table);
    ASSERT_TRUE(start.hasMatch()) << table.toStdString();
    ASSERT_TRUE(
        PartitionTables::Extract(1, start.captured(1).toLongLong() * 512, start.captured(2).toLongLong() * 512, image)
            .isEmpty());
    const QString probe = blkid(image);
    EXPECT_TRUE(probe.contains("TYPE=\"ntfs\"")) << probe.toStdString();
    EXPECT_TRUE(probe.contains("LABEL=\"Drive 2\"")) << probe.toStdString();
    // Nothing else was touched.
    EXPECT_EQ(PartitionTables::Dump(2), dataTable);

    // The new volume is in WMI already: a retry finds nothing to do and changes nothing.
    const QStringList before = machine.machine().Events();
    StartupTaskRun retry(task, Live());
    ASSERT_TRUE(retry.WaitReturned());
    EXPECT_EQ(retry.Count(Kind::Finished), 1) << retry.Describe();
    ASSERT_EQ(retry.Count(Kind::Update), 1);
    EXPECT_EQ(retry.Of(Kind::Update).at(0).Texts(), QStringList({ QString(), noDevices }));
    EXPECT_EQ(machine.machine().Events(), before);
    EXPECT_EQ(PartitionTables::Dump(1), table);
}

// Another user's link, file or FIFO under the script's name in a shared temporary folder is
// never opened: the script goes into a private folder, and only the disk it names is cleaned.
TEST(FormatDrivesTest, APlantedScriptInASharedTemporaryFolderIsNeverUsed)
{
    if (const QString reason = PlantedFiles::UnavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    for (const PlantedFiles::Kind kind : PlantedFiles::Kinds) {
        SCOPED_TRACE(PlantedFiles::Name(kind));
        DiskMachine machine(fourDisks(), { 0, 1, 2 });
        ASSERT_TRUE(machine.setUpError().isEmpty()) << machine.setUpError().toStdString();
        PlantedFiles planted;
        ASSERT_TRUE(planted.Ok());
        qputenv("TMPDIR", planted.Shared().toLocal8Bit());
        ASSERT_TRUE(planted.Plant(kind, QLatin1String(FormatDrives::ScriptName)));
        const QString plantedPath = QDir(planted.Shared()).filePath(QLatin1String(FormatDrives::ScriptName));
        const PlantedFiles::State before = PlantedFiles::StateOf(plantedPath);
        const QString systemTable = PartitionTables::Dump(0);

        LogCapture log;
        QuickFormatDrives task;
        StartupTaskRun run(task, Live());
        ASSERT_TRUE(run.WaitReturned());
        EXPECT_EQ(run.Count(Kind::Finished), 1) << run.Describe() << log.Messages().join('\n').toStdString();
        EXPECT_EQ(machine.events("diskpart select disk ").join('\n'), "diskpart select disk 1");
        EXPECT_EQ(PartitionTables::Dump(0), systemTable);
        EXPECT_TRUE(PlantedFiles::StateOf(plantedPath) == before);
        EXPECT_EQ(planted.VictimContent(), PlantedFiles::VictimText);
        EXPECT_EQ(StartupRunFolder::LeftIn(planted.Shared()), QStringList());
    }
}

// COM is uninitialised once for each initialisation that succeeded, whichever step of the
// WMI connection fails.
TEST(FormatDrivesTest, EveryFailedWmiConnectionLeavesComBalanced)
{
    using winapi::com::Call;
    const struct {
        const char* name;
        std::optional<Call> failing;
    } steps[] = {
        { "connected", std::nullopt },        { "initialise", Call::Initialize },
        { "security", Call::Security },       { "locator", Call::CreateInstance },
        { "namespace", Call::ConnectServer }, { "proxy security", Call::ProxyBlanket },
    };
    DiskMachine machine(fourDisks(), { 0, 1, 2 });
    ASSERT_TRUE(machine.setUpError().isEmpty()) << machine.setUpError().toStdString();
    QuickFormatDrives task;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        winapi::com::ResetThreadCounts();
        if (step.failing)
            winapi::com::FailNext(*step.failing, E_FAIL);
        const QStringList disks = task.listDisks();
        EXPECT_EQ(disks.isEmpty(), step.failing.has_value());
        const winapi::com::ApartmentCounts counts = winapi::com::ThreadCounts();
        EXPECT_EQ(counts.uninitialised, counts.initialised);
        EXPECT_EQ(counts.initialised, step.failing == Call::Initialize ? 0 : 1);
    }
}

TEST(FormatDrivesTest, DryRunQueriesNothingAndFinishesAfterTheMinimumDuration)
{
    DiskMachine machine(fourDisks(), { 0, 1, 2 });
    machine.addDiskPart();
    LogCapture log;
    FormatDrives task;
    StartupTaskRun run(task, Live(false));
    ASSERT_TRUE(run.WaitReturned());
    const auto all = run.Signals();
    ASSERT_EQ(all.size(), 3u) << run.Describe();
    EXPECT_EQ(all.at(1).Texts(), QStringList({ QString(), noDevices }));
    EXPECT_EQ(all.at(2).kind, Kind::Finished);
    EXPECT_GE(all.at(2).ms - all.at(0).ms, 2990);
    EXPECT_TRUE(machine.scripts().isEmpty());
    EXPECT_FALSE(log.Contains("needs to be formatted"));
}

TEST(FormatDrivesTest, TheFirstOfTwoFailingStillFormatsTheSecondThenOffersRetryAndSkip)
{
    DiskMachine machine(QJsonArray { disk(0, { partition({ { "letters", QJsonArray { "C" } } }) }),
                                     disk(1, { partition({ { "fileSystem", "RAW" } }) }),
                                     disk(2, { partition({ { "fileSystem", "RAW" } }) }) },
                        { 0, 1, 2 });
    ASSERT_TRUE(machine.setUpError().isEmpty()) << machine.setUpError().toStdString();
    machine.addDiskPart(QStringLiteral("select disk 1"));
    LogCapture log;
    QuickFormatDrives task;
    StartupTaskRun run(task, Live());
    ASSERT_TRUE(run.WaitReturned());

    EXPECT_EQ(run.Of(Kind::Update).at(0).Texts().at(1), "\\\\.\\PHYSICALDRIVE1, \\\\.\\PHYSICALDRIVE2");
    const QStringList scripts = machine.scripts();
    ASSERT_EQ(scripts.size(), 2);
    EXPECT_EQ(scripts.at(0), FormatDrives::diskPartScript(1));
    EXPECT_EQ(scripts.at(1), FormatDrives::diskPartScript(2));
    EXPECT_EQ(StartupRunFolder::Masked(
                  QString::fromUtf8(machine.machine().ReadFile(QStringLiteral("scripts/args-1"))).trimmed()),
              "/s " + machine.scriptPath());
    EXPECT_TRUE(log.Contains("Device formatting script failed with exit code: 5"));
    EXPECT_TRUE(log.Contains("Access is denied."));
    EXPECT_TRUE(log.Contains("failing disk"));
    EXPECT_EQ(log.Count("Device has been formatted"), 1);
    EXPECT_EQ(run.Count(Kind::Finished), 0);
    ASSERT_EQ(run.Count(Kind::Error), 1) << run.Describe();
    EXPECT_EQ(run.Of(Kind::Error).at(0).Texts(), QStringList({ failedPrimary, failedSecondary, "1", "1", "0" }));
    EXPECT_EQ(machine.leftovers(), QStringList());
}

TEST(FormatDrivesTest, DiskNumbersComeFromTheDeviceNameAndABadNameFailsOnlyItself)
{
    DiskMachine machine(QJsonArray {}, {});
    machine.addDiskPart();
    EXPECT_EQ(FormatDrives::diskPartScript(10),
              "select disk 10\nclean\ncreate partition primary\nformat fs=ntfs label=\"Drive 11\" quick\nassign\nexit");

    const FormatDrives task;
    EXPECT_TRUE(task.formatDisk({}));
    EXPECT_TRUE(task.formatDisk({ QStringLiteral("\\\\.\\PHYSICALDRIVE10") }));
    for (const char* bad : { "\\\\.\\PhysicalDrive", "\\\\.\\PhysicalDrive1x", "\\\\.\\CdRom0", "PhysicalDrive1",
                             "\\\\.\\PhysicalDrive99999999999" }) {
        LogCapture log;
        EXPECT_FALSE(task.formatDisk({ QString::fromLatin1(bad) })) << bad;
        EXPECT_TRUE(log.Contains("invalid device name")) << bad;
    }
    // A bad name among good ones: the others are still formatted.
    EXPECT_FALSE(task.formatDisk({ QStringLiteral("\\\\.\\PhysicalDriveX"), QStringLiteral("\\\\.\\physicaldrive3") }));
    EXPECT_EQ(machine.scripts(), QStringList({ FormatDrives::diskPartScript(10), FormatDrives::diskPartScript(3) }));
}

TEST(FormatDrivesTest, ADiskPartThatCannotStartFailsThatDiskAtOnce)
{
    DiskMachine machine(QJsonArray {}, {});
    machine.machine().WriteFile(QStringLiteral("tools/diskpart"), "#!/nonexistent/interpreter\n");
    QFile::setPermissions(machine.machine().Path(QStringLiteral("tools/diskpart")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    LogCapture log;
    const FormatDrives task;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(task.formatDisk({ QStringLiteral("\\\\.\\PHYSICALDRIVE1") }, [] {
        return false;
    }));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(log.Contains("Device formatting script could not be started:"));
    EXPECT_EQ(machine.leftovers(), QStringList());
}

TEST(FormatDrivesTest, CancelKillsDiskPartRemovesTheScriptAndSignalsNothing)
{
    DiskMachine machine(QJsonArray { disk(0, { partition({ { "letters", QJsonArray { "C" } } }) }),
                                     disk(1, { partition({ { "fileSystem", "RAW" } }) }) },
                        { 0, 1 });
    ASSERT_TRUE(machine.setUpError().isEmpty()) << machine.setUpError().toStdString();
    machine.machine().AddTool(
        QStringLiteral("diskpart"),
        QStringLiteral("echo running > \"$(dirname \"$0\")/../diskpart-running\"\nexec sleep 60"));
    QuickFormatDrives task;
    StartupTaskRun run(task, Live());
    ASSERT_TRUE(WaitUntil(
        [&] {
            return QFile::exists(machine.machine().Path(QStringLiteral("diskpart-running")));
        },
        std::chrono::seconds(30)));
    // As the application object does at teardown; a queued cancel waits for diskpart.
    task.cancel();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(run.WaitReturned(std::chrono::seconds(20)));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(machine.leftovers(), QStringList());
    EXPECT_EQ(run.Count(Kind::Error), 0) << run.Describe();
    EXPECT_EQ(run.Count(Kind::Finished), 0);
}
