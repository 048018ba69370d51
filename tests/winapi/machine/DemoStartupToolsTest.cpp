/*
 * Starts the machine's tool scripts as child processes and judges them by exit code, printed text
 * and the files they leave behind. The fixture installs the tools into a TestMachine, the tests
 * lay out files under its drives folder, and RunDemoTool starts a tool by its Windows name through
 * ToolRunner. Windows paths in the arguments therefore have to end up in the same folders that
 * ReadFile and WriteFile address. Drive letters attached through PathMap belong to the whole
 * process, so the fixture detaches the one used here.
 */
#include "winapi/machine/DemoTools.h"

#include "winapi/machine/PathMap.h"
#include "winapi/process/ToolRunner.h"

#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Ran {
    // Stays -1 when the tool does not start, crashes or overruns the wait, so such a run never
    // matches an expected 0, 1 or 4.
    int exitCode = -1;
    QByteArray output;
};

Ran RunDemoTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    winapi::ToolRunner::Start(process, program, arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    Ran ran;
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit)
        ran.exitCode = process.exitCode();
    // Both channels are joined, so a message is found whichever one the tool wrote it to.
    ran.output = process.readAllStandardOutput() + process.readAllStandardError();
    return ran;
}

class DemoStartupTools : public ::testing::Test {
protected:
    void SetUp() override { winapi::DemoTools::Install(machine.Path(QStringLiteral("tools"))); }
    // Done here as well as in the test body, because a failed ASSERT leaves the body early and
    // would keep L: attached for later tests.
    void TearDown() override { winapi::PathMap::DetachDriveLetter(QLatin1Char('L')); }
    TestMachine machine;
};

TEST_F(DemoStartupTools, XcopyCopiesTreesOntoDrivesAndNetworkDrives)
{
    ASSERT_TRUE(machine.WriteFile("drives/C/Drivers/a/net.inf", "inf"));
    ASSERT_TRUE(machine.WriteFile("drives/C/Drivers/a/b/net.sys", "sys"));
    ASSERT_TRUE(machine.WriteFile("drives/C/Drivers/.hidden", "h"));
    // The drive has to be there, but not Lib\Acme\x64: the tool makes the missing target folders
    // itself.
    QDir().mkpath(machine.Path("drives/D"));

    // The switches come as one clump. The expected count of 3 is net.inf, net.sys two folders down
    // and .hidden, so it holds only if both /s and /h are picked out of it.
    const Ran copied = RunDemoTool("xcopy.exe", { "C:\\Drivers\\*", "D:\\Lib\\Acme\\x64\\", "/chisrky" });
    EXPECT_EQ(copied.exitCode, 0) << copied.output.toStdString();
    EXPECT_TRUE(copied.output.contains("3 File(s) copied")) << copied.output.toStdString();
    EXPECT_EQ(machine.ReadFile("drives/D/Lib/Acme/x64/a/b/net.sys"), "sys");
    EXPECT_EQ(machine.ReadFile("drives/D/Lib/Acme/x64/.hidden"), "h");

    // Without /s nor /h: the top folder's visible files, of which there are none.
    EXPECT_EQ(RunDemoTool("xcopy.exe", { "C:\\Drivers\\*", "D:\\Flat\\", "/iy" }).exitCode, 1);

    // A network drive is the folder it is attached to, also for the tool.
    QTemporaryDir share;
    winapi::PathMap::AttachDriveLetter(QLatin1Char('L'), share.path());
    EXPECT_EQ(RunDemoTool("xcopy", { "C:\\Drivers\\*", "L:\\Lib\\", "/chisrky" }).exitCode, 0);
    EXPECT_TRUE(QFile::exists(share.path() + "/Lib/a/net.inf"));
    winapi::PathMap::DetachDriveLetter(QLatin1Char('L'));

    // The same command that just succeeded now fails, as nothing but the attachment has changed.
    const Ran noDrive = RunDemoTool("xcopy", { "C:\\Drivers\\*", "L:\\Lib\\", "/chisrky" });
    EXPECT_EQ(noDrive.exitCode, 4);
    EXPECT_TRUE(noDrive.output.contains("Invalid drive specification"));
    EXPECT_EQ(RunDemoTool("xcopy", { "C:\\Missing\\*", "D:\\X\\", "/chisrky" }).exitCode, 4);
    // Source and target drive both exist here, so the 4 can only come from the switches. Having
    // nothing to copy gave 1 above.
    EXPECT_EQ(RunDemoTool("xcopy", { "C:\\Drivers\\*", "D:\\X\\", "/q" }).exitCode, 4);
}

TEST_F(DemoStartupTools, PowerShellRunsOnlyTheTasksScripts)
{
    QTemporaryDir scripts;
    // Returns the full path for use after -File. The QFile closes when the lambda returns, so the
    // text is on disk before a tool reads it.
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(QDir(scripts.path()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    const QString fixups = write("networkingFixups.ps1",
                                 "Set-SmbClientConfiguration -RequireSecuritySignature "
                                 "$false -Force\n");
    const Ran network = RunDemoTool("powershell.exe", { "-ExecutionPolicy", "Bypass", "-File", fixups });
    EXPECT_EQ(network.exitCode, 0);
    EXPECT_TRUE(network.output.contains("Configuration completed."));

    const QString capture = write("driverCapture.ps1",
                                  "Get-WindowsDriver -Online | Out-File \"$env:SystemDrive\\Relax\\driver.log\"\n"
                                  "Export-WindowsDriver -Online -destination \"$env:SystemDrive\\Drivers\"\n");
    // Used for two runs: the first fails with 1 while Relax and Drivers are missing, the second
    // gives 0 once they exist.
    const QStringList captureArguments { "-ExecutionPolicy", "ByPass", "-File", capture };
    EXPECT_EQ(RunDemoTool("powershell", captureArguments).exitCode, 1) << "the working folders are the task's to make";
    // The export keeps the package's folder name: FileRepository/x.inf_amd64_1/x.inf has to arrive
    // as Drivers/x.inf_amd64_1/x.inf.
    ASSERT_TRUE(machine.WriteFile("drives/C/Windows/System32/DriverStore/FileRepository/x.inf_amd64_1/x.inf", "x"));
    QDir().mkpath(machine.Path("drives/C/Relax"));
    QDir().mkpath(machine.Path("drives/C/Drivers"));
    EXPECT_EQ(RunDemoTool("powershell", captureArguments).exitCode, 0);
    EXPECT_EQ(machine.ReadFile("drives/C/Drivers/x.inf_amd64_1/x.inf"), "x");
    EXPECT_TRUE(machine.ReadFile("drives/C/Relax/driver.log").contains("x.inf_amd64_1"));

    EXPECT_EQ(
        RunDemoTool("powershell", { "-ExecutionPolicy", "Bypass", "-File", write("other.ps1", "Remove-Item C:\\") })
            .exitCode,
        1);
    EXPECT_EQ(RunDemoTool("powershell", { "-Command", "Get-Date" }).exitCode, 1);

    // The start-up program's elevated sysprep start is recorded, never carried out; another
    // program or other arguments are refused.
    const QStringList sysprep { "-Command",      "Start-Process",
                                "-FilePath",     "C:\\Windows\\System32\\sysprep\\sysprep.exe",
                                "-ArgumentList", "\"/shutdown /oobe\"",
                                "-Verb",         "RunAs" };
    QStringList otherProgram = sysprep;
    // Index 3 is the value after -FilePath and index 5, below, the one after -ArgumentList; both
    // go wrong if the list above is reordered.
    otherProgram[3] = "C:\\Windows\\System32\\cmd.exe";
    QStringList otherArguments = sysprep;
    otherArguments[5] = "\"/reboot /oobe\"";
    EXPECT_EQ(RunDemoTool("powershell", otherProgram).exitCode, 1);
    EXPECT_EQ(RunDemoTool("powershell", otherArguments).exitCode, 1);
    // Has to come before the accepted run, which records this very line. The count of 1 afterwards
    // then belongs to that run alone.
    EXPECT_FALSE(machine.Events().contains("sysprep /shutdown /oobe"));
    EXPECT_EQ(RunDemoTool("powershell.exe", sysprep).exitCode, 0);
    EXPECT_EQ(machine.Events().count("sysprep /shutdown /oobe"), 1);
}

TEST_F(DemoStartupTools, NetshDeletesWifiProfilesAndMmcOpensTheDeviceManager)
{
    // The machine has no wlan.json yet, which the tool reports as a missing wlansvc service.
    const Ran noWlan = RunDemoTool("netsh.exe", { "wlan", "delete", "profile", "name=*", "i=*" });
    EXPECT_EQ(noWlan.exitCode, 1);
    EXPECT_TRUE(noWlan.output.contains("wlansvc"));

    // The two profiles sit on different interfaces, so i=* has to reach beyond the first one.
    const QJsonObject wlan { { "profiles",
                               QJsonArray { QJsonObject { { "name", "Home" }, { "interface", "Wi-Fi" } },
                                            QJsonObject { { "name", "Office" }, { "interface", "Wi-Fi 2" } } } } };
    ASSERT_TRUE(machine.WriteFile("wlan.json", QJsonDocument(wlan).toJson()));
    const Ran deleted = RunDemoTool("netsh.exe", { "wlan", "delete", "profile", "name=*", "i=*" });
    EXPECT_EQ(deleted.exitCode, 0) << deleted.output.toStdString();
    EXPECT_TRUE(deleted.output.contains("Profile \"Office\" is deleted from interface \"Wi-Fi 2\"."));
    // The deletion is written back to the file, which is why the same command finds nothing and
    // returns 1 on the next line.
    EXPECT_TRUE(QJsonDocument::fromJson(machine.ReadFile("wlan.json")).object().value("profiles").toArray().isEmpty());
    EXPECT_EQ(RunDemoTool("netsh.exe", { "wlan", "delete", "profile", "name=*", "i=*" }).exitCode, 1);

    EXPECT_EQ(RunDemoTool("mmc.exe", { "devmgmt.msc" }).exitCode, 0);
    EXPECT_EQ(RunDemoTool("mmc.exe", { "C:\\other.msc" }).exitCode, 1);
}

} // namespace
