#include "startup/tasks/DriverCapture.h"

#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"

#include "support/PlantedFiles.h"
#include "support/StartupRunFolder.h"
#include "support/LogCapture.h"
#include "support/SambaServer.h"
#include "support/SavedEnvironment.h"
#include "support/StartupTaskRun.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include "winapi/machine/DemoTools.h"
#include "winapi/machine/PathMap.h"
#include "winapi/net/NetConnections.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using Kind = StartupTaskRun::Signal::Kind;

const QByteArray ExpectedScript = "Get-WindowsDriver -Online | Out-File \"$env:SystemDrive\\Relax\\driver.log\"\n"
                                  "Export-WindowsDriver -Online -destination \"$env:SystemDrive\\Drivers\"\n";
const QString Primary = QStringLiteral(
    "An error occurred while capturing device drivers for the system: Acme Corp. Model 7 (serial: SN-1).");
const QString Preparation = QStringLiteral(
    "Preparation for the driver capture failed, please check driver destination path before retrying.");
const QString Upload = QStringLiteral("Unable to save the captured drivers to the provided destination, please check "
                                      "driver destination path before retrying.");
const QString Store = QStringLiteral("drives/C/Windows/System32/DriverStore/FileRepository");

SystemInfo Acme(const QString& architecture = QStringLiteral("x64"))
{
    return { QStringLiteral("Acme Corp."), QStringLiteral("Model 7"), QStringLiteral("SN-1"), architecture };
}

class QuickCapture : public DriverCapture {
public:
    explicit QuickCapture(const SystemInfo& system)
        : DriverCapture(system)
    {
        m_minimumDuration = 0;
    }
};

// Every file under a folder, by its relative path, with its bytes.
std::map<QString, QByteArray> FilesUnder(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files[QDir(folder).relativeFilePath(path)] = file.readAll();
    }
    return files;
}

QStringList ToolsRun(const TestMachine& machine)
{
    QStringList tools;
    for (const QString& line : machine.Events().filter(QRegularExpression(QStringLiteral("^tool "))))
        tools << line.section(QLatin1Char(' '), 1, 1);
    return tools;
}

// A machine with the demo tools, two drivers in its store and a D: drive; its temporary
// folder is the test's own.
class DriverCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        qputenv("TMPDIR", m_temp.path().toUtf8());
        m_machine = std::make_unique<TestMachine>(QJsonObject { { "hardwareSource", "fixtures" } });
        winapi::DemoTools::Install(m_machine->Path(QStringLiteral("tools")));
        ASSERT_TRUE(m_machine->WriteFile(Store + "/acmenet.inf_amd64_1f2e/acmenet.inf", "[Version]\nClass=Net\n"));
        ASSERT_TRUE(m_machine->WriteFile(Store + "/acmenet.inf_amd64_1f2e/acmenet.sys", QByteArray(3000, '\x5a')));
        ASSERT_TRUE(m_machine->WriteFile(Store + "/acmegfx.inf_amd64_77aa/sub/acmegfx.cat", "catalog"));
        QDir().mkpath(m_machine->Path(QStringLiteral("drives/D")));
    }
    void TearDown() override
    {
        winapi::net::NetConnections::Instance().CancelAll();
        m_machine.reset();
        m_saved.Restore();
    }

    const StartupOptions& Options(const QString& path, const QString& user = {}, const QString& password = {},
                                  bool dryRun = false)
    {
        m_options = std::make_unique<StartupOptions>();
        m_options->setFlag(QLatin1String(StartupOptionNames::DryRun), dryRun);
        m_options->setValue(QLatin1String(StartupOptionNames::DriverCapturePath), path);
        m_options->setValue(QLatin1String(StartupOptionNames::DriverCaptureShareUser), user);
        m_options->setValue(QLatin1String(StartupOptionNames::DriverCaptureSharePassword), password);
        return *m_options;
    }
    void ProblemDevices(const QJsonArray& devices) const
    {
        ASSERT_TRUE(m_machine->WriteFile(QStringLiteral("wmi/Win32_PnPEntity.json"), QJsonDocument(devices).toJson()));
    }
    bool Exists(const QString& relative) const { return QFileInfo::exists(m_machine->Path(relative)); }
    // The exported drivers as the library should hold them: each driver's folder.
    std::map<QString, QByteArray> Exported() const { return FilesUnder(m_machine->Path(Store)); }

    SavedEnvironment m_saved { "TMPDIR" };
    QTemporaryDir m_temp;
    std::unique_ptr<TestMachine> m_machine;
    std::unique_ptr<StartupOptions> m_options;
};

TEST_F(DriverCaptureTest, DemoMachineCapturesIntoALocalLibrary)
{
    QuickCapture task(Acme());
    StartupTaskRun run(task);
    LogCapture log;
    ASSERT_TRUE(run.Run(Options(QStringLiteral("D:\\Lib"))));
    const auto seen = run.Signals();
    ASSERT_EQ(seen.size(), 3u) << log.Messages().join('\n').toStdString();
    EXPECT_EQ(seen[0].primary, "Capturing drivers...");
    EXPECT_EQ(seen[1].secondary, "System: Acme Corp. Model 7 (Serial: SN-1)");
    EXPECT_EQ(seen[2].kind, Kind::Finished);
    EXPECT_EQ(FilesUnder(m_machine->Path(QStringLiteral("drives/D/Lib/AcmeCorp/Model7/x64"))), Exported());
    EXPECT_EQ(ToolsRun(*m_machine), QStringList({ "powershell", "xcopy" }));
    EXPECT_FALSE(Exists(QStringLiteral("drives/C/Relax")));
    EXPECT_FALSE(Exists(QStringLiteral("drives/C/Drivers")));
    EXPECT_TRUE(log.Contains("0 missing driver(s) found"));
    EXPECT_EQ(StartupRunFolder::LeftIn(m_temp.path()), QStringList());
}

// Another user's link, file or FIFO under the capture script's name in a shared temporary
// folder is never opened; PowerShell runs the task's own script.
TEST_F(DriverCaptureTest, APlantedScriptInASharedTemporaryFolderIsNeverUsed)
{
    if (const QString reason = PlantedFiles::UnavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    m_machine->AddTool(QStringLiteral("powershell"),
                       QStringLiteral("cp \"$4\" \"$WINAPI_MACHINE/ps-script\"\n"
                                      "echo exported > \"$WINAPI_MACHINE/drives/C/Drivers/one.inf\""));
    for (const PlantedFiles::Kind kind : PlantedFiles::Kinds) {
        SCOPED_TRACE(PlantedFiles::Name(kind));
        PlantedFiles planted;
        ASSERT_TRUE(planted.Ok());
        qputenv("TMPDIR", planted.Shared().toUtf8());
        ASSERT_TRUE(planted.Plant(kind, QStringLiteral("driverCapture.ps1")));
        const QString path = QDir(planted.Shared()).filePath(QStringLiteral("driverCapture.ps1"));
        const PlantedFiles::State before = PlantedFiles::StateOf(path);
        QuickCapture task(Acme());
        StartupTaskRun run(task);
        ASSERT_TRUE(run.Run(Options(QStringLiteral("D:\\Lib"))));
        EXPECT_TRUE(run.Has(Kind::Finished)) << run.Describe();
        EXPECT_EQ(m_machine->ReadFile(QStringLiteral("ps-script")), ExpectedScript);
        EXPECT_TRUE(PlantedFiles::StateOf(path) == before);
        EXPECT_EQ(planted.VictimContent(), PlantedFiles::VictimText);
        EXPECT_EQ(StartupRunFolder::LeftIn(planted.Shared()), QStringList());
    }
}

TEST_F(DriverCaptureTest, CaptureScriptIsTheContractAndItsFailureIsReported)
{
    // A PowerShell that keeps the script it ran and exports one driver, or fails.
    const auto powershell = [&](int exitCode) {
        m_machine->AddTool(QStringLiteral("powershell"),
                           QStringLiteral("echo \"$*\" > \"$WINAPI_MACHINE/ps-args\"\n"
                                          "cp \"$4\" \"$WINAPI_MACHINE/ps-script\"\n"
                                          "echo exported > \"$WINAPI_MACHINE/drives/C/Drivers/one.inf\"\n"
                                          "echo ' done '; echo ' broken ' >&2; exit %1")
                               .arg(exitCode));
    };
    powershell(0);
    QuickCapture task(Acme());
    StartupTaskRun run(task);
    ASSERT_TRUE(run.Run(Options(QStringLiteral("D:\\Lib"))));
    EXPECT_TRUE(run.Has(Kind::Finished));
    EXPECT_EQ(StartupRunFolder::Masked(QString::fromUtf8(m_machine->ReadFile(QStringLiteral("ps-args")))),
              "-ExecutionPolicy ByPass -File " + StartupRunFolder::Path(m_temp.path(), "driverCapture.ps1") + "\n");
    EXPECT_EQ(m_machine->ReadFile(QStringLiteral("ps-script")), ExpectedScript);
    EXPECT_EQ(m_machine->ReadFile(QStringLiteral("drives/D/Lib/AcmeCorp/Model7/x64/one.inf")), "exported\n");

    powershell(2);
    LogCapture log;
    ASSERT_TRUE(run.Run(Options(QStringLiteral("D:\\Other"))));
    const auto errors = run.Of(Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].primary, Primary);
    EXPECT_EQ(errors[0].secondary, "Failed capturing device drivers from the system.");
    EXPECT_TRUE(errors[0].retriable);
    EXPECT_TRUE(errors[0].skippable);
    EXPECT_FALSE(errors[0].configurable);
    EXPECT_TRUE(log.Contains("Capture drivers script failed with exit code: 2"));
    EXPECT_TRUE(log.Contains("Error: \"broken\""));
    EXPECT_TRUE(log.Contains("Output: \"done\""));
    EXPECT_FALSE(Exists(QStringLiteral("drives/D/Other")));
    EXPECT_FALSE(Exists(QStringLiteral("drives/C/Drivers"))) << "the attempt's folders go";
}

TEST_F(DriverCaptureTest, ProblemDevicesOpenTheDeviceManagerAndTouchNothing)
{
    struct Case {
        const char* what;
        QJsonArray devices;
        int counted;
    };
    const QString date = QStringLiteral("20250101000000.000000+000");
    const std::vector<Case> cases = {
        { "the basic display adapter counts with a date",
          { QJsonObject { { "Name", "Microsoft Basic Display Adapter" },
                          { "InstallDate", date },
                          { "ConfigManagerErrorCode", 28 } } },
          1 },
        { "no install date counts",
          { QJsonObject { { "Name", "Acme NIC" }, { "ConfigManagerErrorCode", 28 } },
            QJsonObject { { "InstallDate", date }, { "ConfigManagerErrorCode", 1 } } },
          2 },
        { "a named dated device does not count, nor one without a problem",
          { QJsonObject { { "Name", "Acme NIC" }, { "InstallDate", date }, { "ConfigManagerErrorCode", 28 } },
            QJsonObject { { "Name", "Microsoft Basic Display Adapter" }, { "ConfigManagerErrorCode", 0 } } },
          0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProblemDevices(c.devices);
        QFile::remove(m_machine->Path(QStringLiteral("events.log")));
        QuickCapture task(Acme());
        StartupTaskRun run(task);
        LogCapture log;
        ASSERT_TRUE(run.Run(Options(QStringLiteral("D:\\Lib"))));
        EXPECT_TRUE(log.Contains(QStringLiteral("%1 missing driver(s) found").arg(c.counted)));
        if (c.counted == 0) {
            EXPECT_TRUE(run.Has(Kind::Finished));
            continue;
        }
        const auto errors = run.Of(Kind::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].secondary,
                  "Driver(s) seem to be missing, please install any missing drivers before retrying.");
        EXPECT_EQ(log.Count("Problematic driver found:"), c.counted);
        EXPECT_EQ(m_machine->Events().filter(QStringLiteral("tool ")),
                  QStringList({ QStringLiteral("tool mmc [\"devmgmt.msc\"]") }));
        EXPECT_FALSE(Exists(QStringLiteral("drives/C/Relax")));
        EXPECT_FALSE(Exists(QStringLiteral("drives/C/Drivers")));
        EXPECT_FALSE(Exists(QStringLiteral("drives/D/Lib")));
    }
}

TEST_F(DriverCaptureTest, DryRunAndAnEmptyDestinationDoNothing)
{
    {
        SCOPED_TRACE("dry run");
        QuickCapture task(Acme());
        StartupTaskRun run(task);
        ASSERT_TRUE(run.Run(Options(QStringLiteral("D:\\Lib"), {}, {}, true)));
        const auto errors = run.Of(Kind::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].secondary, "Drivers can't be captured during a dry run!");
        EXPECT_TRUE(errors[0].retriable && errors[0].skippable && errors[0].configurable);
        EXPECT_EQ(run.Of(Kind::Update).size(), 1u);
    }
    {
        SCOPED_TRACE("empty destination");
        QuickCapture task(Acme());
        StartupTaskRun run(task);
        ASSERT_TRUE(run.Run(Options(QString())));
        const auto errors = run.Of(Kind::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].secondary, Preparation);
    }
    EXPECT_TRUE(ToolsRun(*m_machine).isEmpty());
    EXPECT_FALSE(Exists(QStringLiteral("drives/C/Relax")));
    EXPECT_FALSE(Exists(QStringLiteral("drives/C/Drivers")));
    EXPECT_TRUE(QDir(m_machine->Path(QStringLiteral("drives/C"))).entryList(QDir::Files).isEmpty());
}

TEST_F(DriverCaptureTest, FoldersThatWereThereBeforeSurvive)
{
    ASSERT_TRUE(m_machine->WriteFile(QStringLiteral("drives/C/Drivers/kept.inf"), "mine"));
    ASSERT_TRUE(m_machine->WriteFile(QStringLiteral("drives/C/Relax/notes.txt"), "mine too"));
    {
        SCOPED_TRACE("a capture");
        QuickCapture task(Acme());
        StartupTaskRun run(task);
        ASSERT_TRUE(run.Run(Options(QStringLiteral("D:\\Lib"))));
        EXPECT_TRUE(run.Has(Kind::Finished));
    }
    {
        SCOPED_TRACE("a share that does not answer");
        QuickCapture task(Acme());
        StartupTaskRun run(task);
        ASSERT_TRUE(run.Run(Options(QStringLiteral("\\\\%1\\%2\\lib").arg(SambaServer::DownAddress, SambaServer::Share),
                                    QStringLiteral("user"), QStringLiteral("pass"))));
        const auto errors = run.Of(Kind::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].secondary, Preparation);
    }
    EXPECT_EQ(m_machine->ReadFile(QStringLiteral("drives/C/Drivers/kept.inf")), "mine");
    EXPECT_EQ(m_machine->ReadFile(QStringLiteral("drives/C/Relax/notes.txt")), "mine too");
}

TEST_F(DriverCaptureTest, UnknownMachineOrFailedCopyFailsTheUpload)
{
    struct Case {
        const char* what;
        SystemInfo system;
        const char* xcopy; // a replacement tool's body, or null for the demo's
        const char* logged;
    };
    const Case cases[] = {
        { "no architecture", Acme(QString()), nullptr,
          "Unable to determine upload directory because one or more fields are missing: CPU Architecture" },
        { "no maker or model",
          { {}, {}, "SN-1", "x64" },
          nullptr,
          "Unable to determine upload directory because one or more fields are missing: Computer Manufacturer, "
          "Computer Model" },
        { "xcopy fails", Acme(), "exit 4", "Driver uploaded process exited with error: 4" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.xcopy)
            m_machine->AddTool(QStringLiteral("xcopy"), QLatin1String(c.xcopy));
        QuickCapture task(c.system);
        StartupTaskRun run(task);
        LogCapture log;
        ASSERT_TRUE(run.Run(Options(QStringLiteral("D:\\Lib"))));
        const auto errors = run.Of(Kind::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].secondary, Upload);
        EXPECT_TRUE(log.Contains(QLatin1String(c.logged))) << log.Messages().join('\n').toStdString();
        EXPECT_FALSE(Exists(QStringLiteral("drives/C/Drivers")));
    }
}

TEST_F(DriverCaptureTest, CancelKillsTheExportAndCleansUp)
{
    m_machine->AddTool(QStringLiteral("powershell"),
                       QStringLiteral("touch \"$WINAPI_MACHINE/ps-running\"; while :; do sleep 0.1; done"));
    QuickCapture task(Acme());
    StartupTaskRun run(task);
    run.Start(Options(QStringLiteral("D:\\Lib")));
    ASSERT_TRUE(WaitUntil([&] {
        return Exists(QStringLiteral("ps-running"));
    }));
    task.cancel();
    ASSERT_TRUE(run.WaitReturned());
    run.Stop();
    EXPECT_FALSE(run.Has(Kind::Finished));
    const auto errors = run.Of(Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].secondary, "Failed capturing device drivers from the system.");
    EXPECT_FALSE(Exists(QStringLiteral("drives/C/Drivers")));
    EXPECT_FALSE(Exists(QStringLiteral("drives/D/Lib")));
    EXPECT_EQ(StartupRunFolder::LeftIn(m_temp.path()), QStringList());
    EXPECT_EQ(ToolsRun(*m_machine), QStringList({ "powershell" }));
}

TEST_F(DriverCaptureTest, ShareDestinationIsMountedOnLAndUnmounted)
{
    if (const QString fuse = SambaServer::FuseUnavailableReason(); !fuse.isEmpty())
        GTEST_SKIP() << "FUSE unavailable: " << fuse.toStdString();
    SambaServer server;
    if (!server.Start())
        GTEST_SKIP() << "Samba server unavailable: " << server.Error().toStdString();
    ASSERT_TRUE(QDir(server.SharePath()).mkpath(QStringLiteral("DriverLibrary")));
    QuickCapture task(Acme());
    StartupTaskRun run(task);
    LogCapture log;
    ASSERT_TRUE(
        run.Run(Options(QStringLiteral("\\\\%1\\%2\\DriverLibrary").arg(SambaServer::Address, SambaServer::Share),
                        QLatin1String(SambaServer::User), QLatin1String(SambaServer::Password))));
    EXPECT_TRUE(run.Has(Kind::Finished)) << log.Messages().join('\n').toStdString();
    EXPECT_EQ(FilesUnder(QDir(server.SharePath()).filePath(QStringLiteral("DriverLibrary/AcmeCorp/Model7/x64"))),
              Exported());
    EXPECT_EQ(log.Count("Network drive \"L:\" unmounted successfully."), 1);
    EXPECT_TRUE(winapi::PathMap::AttachedDriveLetter(QLatin1Char('L')).isEmpty());
    EXPECT_FALSE(log.Contains(SambaServer::Password));
    EXPECT_FALSE(Exists(QStringLiteral("drives/C/Drivers")));
}

} // namespace
