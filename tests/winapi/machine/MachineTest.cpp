/*
 * Tests how the process settles on a machine folder, which files in it are believed, and how
 * Windows paths map into it. A test changes files, permissions or the environment, calls
 * Machine::Reload, fetches Machine::Current() again and looks at the effect, often through a class
 * that reads the folder, such as StorageMachine or RootStore. The machine in force, the
 * environment and PathMap's attachments are shared by the whole process, so what a test changes
 * there has to be undone before the next one. Cases that involve a second user need root, because
 * they change owners or run scripts as user 65534.
 */
#include "winapi/battery/BatterySource.h"
#include "winapi/machine/Machine.h"
#include "winapi/machine/PathMap.h"
#include "winapi/process/ToolRunner.h"
#include "winapi/storage/StorageMachine.h"
#include "winapi/trust/RootStore.h"
#include "winapi/usb/UsbTopology.h"
#include "winapi/wlan/WlanApi.h"
#include "winapi/wmi/WmiProvider.h"

#include "support/LogCapture.h"
#include "support/SavedEnvironment.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using winapi::Machine;
using winapi::PathMap;

TEST(Machine, FollowsTheEnvironmentVariableAndReloads)
{
    int reloads = 0;
    // The hook holds a reference to the local counter, so it has to be removed before this
    // function returns.
    const int hook = Machine::AddReloadHook([&] {
        ++reloads;
    });
    {
        // The inner scope ends the TestMachine while the hook is still in place, so a reload made
        // as it goes away is counted too.
        TestMachine machine(
            QJsonObject { { "winpe", true }, { "withheldPrivileges", QJsonArray { "SeShutdownPrivilege" } } });
        auto current = Machine::Current();
        EXPECT_EQ(current->Root(), QDir(machine.Root()).absolutePath());
        EXPECT_TRUE(current->IsWinPE());
        // The description spells it SeShutdownPrivilege: privilege names match without regard to
        // case, as do the allowed actions further down ("Clock" and "clock").
        EXPECT_TRUE(current->IsPrivilegeWithheld("seshutdownprivilege"));
        EXPECT_FALSE(current->IsPrivilegeWithheld("SeTimeZonePrivilege"));
        // The description has no "allow" list, and without one a real action is denied.
        EXPECT_FALSE(current->AllowsRealAction("power"));

        machine.SetDescription(
            QJsonObject { { "firmware", "bios" }, { "s3", false }, { "allow", QJsonArray { "Clock" } } });
        // Fetched again to see the new description. "winpe" is absent from it, so IsWinPE turning
        // false shows that the old description is replaced, not merged.
        current = Machine::Current();
        EXPECT_FALSE(current->IsWinPE());
        EXPECT_FALSE(current->IsUefi());
        EXPECT_FALSE(current->SupportsS3());
        EXPECT_TRUE(current->AllowsRealAction("clock"));
    }
    Machine::RemoveReloadHook(hook);
    // A lower bound, since the test relies on the hook following the changes of machine and not on
    // an exact number of reloads.
    EXPECT_GE(reloads, 3);
}

TEST(Machine, DemoMachineIsCreatedWithoutTheVariable)
{
    QTemporaryDir temp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    const QByteArray oldMachine = qgetenv(Machine::EnvironmentVariable);
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    qunsetenv(Machine::EnvironmentVariable);
    Machine::Reload();

    auto demo = Machine::Current();
    EXPECT_TRUE(demo->Root().startsWith(QDir(temp.path()).absolutePath()));
    EXPECT_TRUE(QFile::exists(QDir(demo->Root()).filePath("machine.json")));
    EXPECT_TRUE(QDir(demo->Root()).exists("drives/C"));
    // A Windows boot folder with the EFI and BIOS files, for the builder's boot media.
    for (const char* file :
         { "EFI/bootmgfw.efi", "DVD/EFI/BCD", "PCAT/bootmgr", "DVD/PCAT/BCD", "Fonts/wgl4_boot.ttf" })
        EXPECT_TRUE(QFileInfo(QDir(demo->Root()).filePath(QString("drives/C/Windows/Boot/") + file)).isFile()) << file;
    EXPECT_EQ(demo->Name(), "demo");
    EXPECT_FALSE(demo->IsWinPE());

    qputenv("TMPDIR", oldTemp);
    // The variable was unset above, so if it had no value before there is nothing to put back.
    if (!oldMachine.isEmpty())
        qputenv(Machine::EnvironmentVariable, oldMachine);
    // Runs while temp still exists, so the process has moved to another machine before the demo
    // folder is deleted.
    Machine::Reload();
}

TEST(Machine, EventsAreAppendedOneLineEach)
{
    TestMachine machine;
    Machine::Current()->AppendEvent("power", "suspend");
    Machine::Current()->AppendEvent("tool", "echo a\nb");
    // The line break inside the second text comes back as a backslash and an n. Written raw, it
    // would split one event into two lines and the list would have three entries.
    EXPECT_EQ(machine.Events(), (QStringList { "power suspend", "tool echo a\\nb" }));
}

// A state file, or the drive list, that is not this user's own or that others may write
// says nothing: whoever rewrote it would choose what the stand-in reports and which host
// disk a drive stands for.
TEST(Machine, FilesOthersMayWriteAreNotRead)
{
    TestMachine machine;
    StorageDrives::Set(
        machine,
        QJsonArray { QJsonObject {
            { "number", 1 }, { "model", "Listed" }, { "serial", "L1" }, { "sizeBytes", 8 * 1024 * 1024 } } });
    // Shows that the file is read while its mode is fine; without this the empty list below would
    // prove nothing.
    ASSERT_EQ(winapi::storage::StorageMachine::Current()->Drives().size(), 1u);
    // 0666 differs from the accepted 0644 only in the write bits for group and others.
    ASSERT_EQ(::chmod(QFile::encodeName(machine.Path("drives.json")).constData(), 0666), 0);
    Machine::Reload();
    EXPECT_TRUE(winapi::storage::StorageMachine::Current()->Drives().empty());
    ASSERT_EQ(::chmod(QFile::encodeName(machine.Path("drives.json")).constData(), 0644), 0);
    Machine::Reload();
    EXPECT_EQ(winapi::storage::StorageMachine::Current()->Drives().size(), 1u);

    const auto current = Machine::Current();
    ASSERT_TRUE(current->WriteState(QStringLiteral("diskpart"), QJsonObject { { "kept", true } }));
    const QByteArray path = QFile::encodeName(QDir(current->StateFolder()).filePath("diskpart.json"));
    EXPECT_TRUE(current->ReadState(QStringLiteral("diskpart")).value("kept").toBool());
    ASSERT_EQ(::chmod(path.constData(), 0666), 0);
    // No reload comes in between: ReadState on the same machine object judges the file's mode anew
    // when it is called.
    EXPECT_TRUE(current->ReadState(QStringLiteral("diskpart")).isEmpty());
    ASSERT_EQ(::chmod(path.constData(), 0644), 0);
    // Only root may give a file away. The mode is back at 0644 by now, so the owner is the one
    // thing left to object to.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
        EXPECT_TRUE(current->ReadState(QStringLiteral("diskpart")).isEmpty());
    }
}

namespace {

// What the process writes to standard error while it lives.
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        // Text buffered before the capture still goes to the real standard error and not into the
        // file.
        std::fflush(stderr);
        // Keeps the real standard error reachable; the dup2 below replaces descriptor 2 itself, so
        // writes that bypass stdio are caught as well.
        m_saved = ::dup(STDERR_FILENO);
        if (m_file.open())
            ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() { Restore(); }
    QString Text()
    {
        // Asking for the text ends the capture. Later output, including a failed expectation's
        // message, goes to the real standard error again.
        Restore();
        // Opened a second time to read from the start: descriptor 2 shared m_file's position,
        // which now stands after the last text written.
        QFile read(m_file.fileName());
        return read.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(read.readAll()) : QString();
    }

private:
    void Restore()
    {
        // Already restored, or dup failed in the constructor. This makes the destructor harmless
        // after Text().
        if (m_saved < 0)
            return;
        // Has to happen before descriptor 2 is switched back, or text still in the buffer would
        // miss the file.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// Counts the interfaces through the public WLAN calls. A handle that cannot be opened or a failed
// listing counts as 0, the same as no interfaces.
DWORD WlanInterfaces()
{
    DWORD version = 0;
    HANDLE client = nullptr;
    if (WlanOpenHandle(2, nullptr, &version, &client) != ERROR_SUCCESS)
        return 0;
    PWLAN_INTERFACE_INFO_LIST list = nullptr;
    DWORD count = 0;
    if (WlanEnumInterfaces(client, nullptr, &list) == ERROR_SUCCESS && list)
        count = list->dwNumberOfItems;
    // The count has been copied out by now; the list is memory of the WLAN API and goes back
    // through its own call.
    WlanFreeMemory(list);
    WlanCloseHandle(client, nullptr);
    return count;
}

} // namespace

// Every file of a machine folder that steers the stand-in, certificates and tools included,
// is used only while it is this user's own and no one else may write it; one passed over is
// said in the log and, once, on standard error, naming the file and why.
TEST(Machine, EveryMachineFileOthersMayWriteIsPassedOverAndSaid)
{
    // A real certificate is needed for the trust case, because the file has to parse before it can
    // count as installed. The check below guards the call to first() on the list.
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    ASSERT_FALSE(system.isEmpty());
    struct Case {
        QString relative;
        QByteArray content;
        // Tells whether the file's content shows up in the class that reads it, not merely whether
        // the file exists.
        std::function<bool()> taken;
        // The mode that is too open for this file. Tools override it with 0777, since a script
        // also needs its execute bits.
        mode_t wide = 0666;
    };
    // Each file describes exactly one item, so a size of 1 means the file was used.
    const std::vector<Case> cases {
        { "trust/planted.pem", system.first().toPem(),
          [] {
              return winapi::RootStore::Installed().size() == 1;
          } },
        { "wlan.json", R"({"interfaces":[{"guid":"{0A1B2C3D-0000-1111-2222-333344445555}","name":"Wi-Fi"}]})",
          [] {
              return WlanInterfaces() == 1;
          } },
        { "wmi/Win32_BaseBoard.json", R"([{"Product":"Planted"}])",
          [] {
              return winapi::wmi::WmiProvider::Rows(winapi::wmi::WmiProvider::DefaultNamespace, "Win32_BaseBoard")
                         .rows.size()
                  == 1;
          } },
        { "batteries.json", R"([{"type":"Battery","name":"BAT0"}])",
          [] {
              return winapi::battery::BatterySource::Supplies().size() == 1;
          } },
        { "usb.json", R"({"hubs":[{"devInst":5,"ports":[]}]})",
          [] {
              return winapi::usb::UsbTopology::Hubs().size() == 1;
          } },
        { "drives.json",
          QJsonDocument(
              QJsonArray { QJsonObject {
                  { "number", 1 }, { "model", "Listed" }, { "serial", "L1" }, { "sizeBytes", 8 * 1024 * 1024 } } })
              .toJson(),
          [] {
              return winapi::storage::StorageMachine::Current()->Drives().size() == 1;
          } },
        { "tools/planted", "#!/bin/sh\necho planted\n",
          [] {
              return !winapi::ToolRunner::FindMachineTool("planted").isEmpty();
          },
          0777 },
    };
    for (const Case& c : cases) {
        TestMachine machine;
        ASSERT_TRUE(machine.WriteFile(c.relative, c.content)) << c.relative.toStdString();
        const QByteArray path = QFile::encodeName(machine.Path(c.relative));
        // Masking with 0755 drops the write bits of group and others: 0666 becomes 0644, and a
        // tool's 0777 becomes 0755.
        ASSERT_EQ(::chmod(path.constData(), c.wide & 0755), 0);
        Machine::Reload();
        EXPECT_TRUE(c.taken()) << c.relative.toStdString();

        // One way to spoil the file, with the reason that the message has to give for it.
        struct Refusal {
            mode_t mode;
            bool otherOwner;
            QString why;
        };
        // The number is printed in base 8 after a literal 0, so 0666 reads "mode 0666" and a
        // tool's 0777 reads "mode 0777".
        std::vector<Refusal> refusals {
            { c.wide, false, QStringLiteral("other users can write to it (mode 0%1)").arg(c.wide, 0, 8) }
        };
        // Uses the accepted mode, so that only the foreign owner can be the reason.
        if (::geteuid() == 0)
            refusals.push_back({ mode_t(c.wide & 0755), true, QStringLiteral("it belongs to user 65534") });
        for (const Refusal& refusal : refusals) {
            // The second round also needs this to take back the wide mode that the first one left.
            ASSERT_EQ(::chmod(path.constData(), refusal.mode), 0);
            if (refusal.otherOwner) {
                ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
            }
            const QString said
                = QStringLiteral("Machine file %1 not used: %2").arg(machine.Path(c.relative), refusal.why);
            // Both captures start before the reload, as the message may be written from there on.
            LogCapture log;
            StandardErrorCapture standardError;
            Machine::Reload();
            EXPECT_FALSE(c.taken()) << c.relative.toStdString();
            // Refused a second time on purpose: the log may repeat the message, but standard error
            // has to carry it once, which the count of 1 below checks.
            Machine::Reload();
            EXPECT_FALSE(c.taken()) << c.relative.toStdString();
            EXPECT_TRUE(log.Contains(said)) << log.Messages().join('\n').toStdString();
            const QStringList lines = standardError.Text().split('\n');
            // Compares whole lines, so the message has to stand on a line of its own without a
            // prefix.
            EXPECT_EQ(lines.count(said), 1) << said.toStdString() << "\n" << lines.join('\n').toStdString();
        }
    }
}

TEST(Machine, StateFilesRoundTrip)
{
    TestMachine machine;
    // A state never written reads as an empty object, so callers need no separate case for a first
    // start.
    EXPECT_TRUE(Machine::Current()->ReadState("clock").isEmpty());
    ASSERT_TRUE(Machine::Current()->WriteState("clock", QJsonObject { { "offset", 42 } }));
    EXPECT_EQ(Machine::Current()->ReadState("clock").value("offset").toInt(), 42);
}

TEST(PathMap, MapsWindowsPathsIntoTheMachine)
{
    TestMachine machine;
    machine.WriteFile("drives/C/Windows/System32/config.txt", "x");
    const QString drives = QDir(machine.Root()).absolutePath() + "/drives";

    struct Case {
        const char* windows;
        // Empty for Windows paths with no file in the machine, such as devices and shares that are
        // not attached.
        QString native;
    };
    const Case cases[] = {
        { "C:\\Windows\\System32\\config.txt", drives + "/C/Windows/System32/config.txt" },
        { "c:/windows/system32/CONFIG.TXT", drives + "/C/Windows/System32/config.txt" },
        { "C:\\Windows\\New Folder\\file.log", drives + "/C/Windows/New Folder/file.log" },
        { "D:\\", drives + "/D" },
        { "C:\\Windows\\..\\boot.ini", drives + "/C/boot.ini" },
        { "C:\\..\\..\\..\\etc\\passwd", drives + "/C/etc/passwd" },
        { "C:/Windows/../../machine.json", drives + "/C/machine.json" },
        // Relative to the drive's current folder, its root here.
        { "W:temp", drives + "/W/temp" },
        { "c:windows\\..\\..\\x", drives + "/C/x" },
        { "/tmp/native\\file", "/tmp/native/file" },
        { "relative\\dir", "relative/dir" },
        // Long forms of file paths map as their short ones; other \\?\ paths are devices.
        { "\\\\?\\C:\\Windows\\System32\\config.txt", drives + "/C/Windows/System32/config.txt" },
        { "\\\\?\\c:\\windows\\..\\..\\x", drives + "/C/x" },
        { "\\\\?\\C:", QString() },
        { "\\\\?\\C:/Windows", QString() },
        { "\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\", QString() },
        { "\\\\?\\UNC\\server\\share\\a.txt", QString() },
        { "\\\\.\\PhysicalDrive0", QString() },
        { "\\\\server\\share\\a.txt", QString() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathMap::NativePath(c.windows), c.native) << c.windows;
}

TEST(PathMap, AttachedRootsAndLetters)
{
    TestMachine machine;
    QTemporaryDir shareFolder;
    // Server and share are attached in mixed case and looked up in lower and upper case below, so
    // both parts match regardless of case.
    PathMap::AttachUncRoot("Server", "Reports", shareFolder.path());
    EXPECT_EQ(PathMap::NativePath("\\\\server\\reports\\2024\\r.xml"), shareFolder.path() + "/2024/r.xml");
    EXPECT_EQ(PathMap::NativePath("\\\\SERVER\\REPORTS"), shareFolder.path());
    // The share is the root here: both ".." are swallowed and x lands directly in the folder, not
    // above it.
    EXPECT_EQ(PathMap::NativePath("\\\\server\\reports\\..\\..\\x"), shareFolder.path() + "/x");
    // The long UNC form maps once its share is attached; with no share attached it gives an empty
    // path.
    EXPECT_EQ(PathMap::NativePath("\\\\?\\UNC\\server\\reports\\2024\\r.xml"), shareFolder.path() + "/2024/r.xml");
    EXPECT_TRUE(PathMap::DetachUncRoot("server", "reports"));
    // The result tells whether something was attached, so a second detach returns false.
    EXPECT_FALSE(PathMap::DetachUncRoot("server", "reports"));
    EXPECT_TRUE(PathMap::NativePath("\\\\server\\reports\\2024\\r.xml").isEmpty());

    // Attached as z and found as Z; the way back through WindowsPath gives the capital letter.
    PathMap::AttachDriveLetter('z', shareFolder.path());
    EXPECT_EQ(PathMap::NativePath("Z:\\out\\r.xml"), shareFolder.path() + "/out/r.xml");
    EXPECT_EQ(PathMap::WindowsPath(shareFolder.path() + "/out/r.xml"), "Z:\\out\\r.xml");
    EXPECT_TRUE(PathMap::DetachDriveLetter('Z'));
    EXPECT_TRUE(PathMap::AttachedDriveLetter('Z').isEmpty());
}

TEST(PathMap, WindowsFormOfDriveFolders)
{
    TestMachine machine;
    const QString drives = QDir(machine.Root()).absolutePath() + "/drives";
    EXPECT_EQ(PathMap::WindowsPath(drives + "/C/Windows/Panther/unattend.xml"), "C:\\Windows\\Panther\\unattend.xml");
    // A drive's own folder keeps the final backslash, because E: alone would mean the current
    // folder on that drive.
    EXPECT_EQ(PathMap::WindowsPath(drives + "/E"), "E:\\");
    // A path outside the drives has no Windows form and comes back unchanged.
    EXPECT_EQ(PathMap::WindowsPath("/var/tmp/x"), "/var/tmp/x");
}

namespace {

// Runs a shell script as the unprivileged user 65534; false when this process may not
// change users (the cases need root).
bool RunAsNobody(const QString& script, const QStringList& environment = {})
{
    QProcess process;
    // The script keeps this process's whole environment, PATH included; the assignments only add
    // to it or override it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& assignment : environment)
        env.insert(assignment.section('=', 0, 0), assignment.section('=', 1));
    process.setProcessEnvironment(env);
    // Clearing the groups matters because root's extra groups would otherwise still open files to
    // the script. The -e makes sh stop with an error at a failed command.
    process.start("setpriv", { "--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-ec", script });
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A private folder holding a sticky, world-writable temporary folder (as /tmp is), made
// the temporary folder of this process; the demo machine's place is inside it.
class SharedTemp : public ::testing::Test {
public:
    void SetUp() override
    {
        // TearDown still runs after a skip, so it must cope with a SetUp that changed nothing.
        if (::geteuid() != 0)
            GTEST_SKIP() << "planting as another user needs root";
        // QTemporaryDir makes its folder for the owner alone; the other user has to pass through
        // it to reach shared.
        ASSERT_EQ(::chmod(QFile::encodeName(m_base.path()).constData(), 0755), 0);
        ASSERT_TRUE(QDir(m_base.path()).mkdir("shared"));
        // Anyone may create entries here, but the sticky bit keeps users from removing each
        // other's.
        ASSERT_EQ(::chmod(QFile::encodeName(Shared()).constData(), 01777), 0);
        // A drive only root may read, and the mark a planted tool would leave.
        QFile secret(Path("root-only.img"));
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        // One MiB of data, so that a drive on this image would have something to show if it were
        // taken.
        secret.write(QByteArray(1 << 20, 'S'));
        secret.close();
        ASSERT_EQ(::chmod(QFile::encodeName(secret.fileName()).constData(), 0600), 0);
        // No reload follows on purpose. It would make the demo folder for this user first, and the
        // tests need to put their own in its place before the machine is looked up.
        qputenv("TMPDIR", Shared().toLocal8Bit());
        qunsetenv(Machine::EnvironmentVariable);
    }
    void TearDown() override
    {
        m_environment.Restore();
        Machine::Reload();
    }

    QString Path(const QString& relative) const { return QDir(m_base.path()).filePath(relative); }
    QString Shared() const { return Path("shared"); }
    QString DemoFolder() const
    {
        // Has to agree with the name Machine itself uses. DemoFolderIsMadeForItsUserAlone compares
        // the two, and without that match the other tests would plant in a folder nobody looks at.
        return QDir(Shared()).filePath(QStringLiteral("winapi-demo-machine-%1").arg(::getuid()));
    }
    // Lies in the base folder, which user 65534 cannot write to, so the mark can only come from a
    // planted tool run by this process.
    QString Mark() const { return Path("planted-tool-ran"); }

    // What another user leaves in folder: a description, a real drive on the root-only
    // image, and tools that leave the mark when run.
    QString PlantScript() const
    {
        // %1 and %2 are filled in by arg, while $D and $t are left for the shell. In the raw
        // string \n stays two characters, which printf turns into line breaks.
        return QStringLiteral(R"(mkdir -p "$D/tools" "$D/trust" "$D/drives/C"
printf '{"name": "planted"}' > "$D/machine.json"
printf '{"drives": [{"number": 0, "kind": "real", "path": "%1", "model": "PLANTED", "serial": "PLANTED-1"}]}' > "$D/drives.json"
for t in arcconf storcli64 ipconfig; do printf '#!/bin/sh\ntouch %2\n' > "$D/tools/$t"; chmod 755 "$D/tools/$t"; done
)")
            .arg(Path("root-only.img"), Mark());
    }
    bool Plant(const QString& folder) const { return RunAsNobody(PlantScript(), { "D=" + folder }); }

    // The machine in force lists no planted drive and runs no planted tool.
    void ExpectNothingPlantedIsUsed(const QString& folder)
    {
        // Makes the process look at the folder as it is now, after the planting.
        Machine::Reload();
        const auto machine = Machine::Current();
        EXPECT_TRUE(machine->Problem().contains(folder)) << machine->Problem().toStdString();
        EXPECT_NE(QDir(machine->Root()), QDir(folder));
        EXPECT_NE(machine->Name(), "planted");
        EXPECT_TRUE(winapi::storage::StorageMachine::Current()->Drives().empty());
        // The lookup must not lead into the folder, and the tool is then started anyway: the
        // missing mark at the end is what shows that no planted script ran. How the start itself
        // ends does not matter, as the host may have no such tool.
        for (const char* tool : { "arcconf", "storcli64", "ipconfig" }) {
            EXPECT_FALSE(winapi::ToolRunner::FindTool(tool).startsWith(folder)) << tool;
            QProcess process;
            winapi::ToolRunner::Start(process, tool, {});
            process.waitForFinished(60000);
        }
        EXPECT_FALSE(QFile::exists(Mark()));
    }

    // Under /tmp itself: the other user must be able to reach the shared folder, and this
    // process's temporary folder may be private.
    QTemporaryDir m_base { QStringLiteral("/tmp/qm-machine-test-XXXXXX") };
    SavedEnvironment m_environment { "TMPDIR", Machine::EnvironmentVariable };
};

} // namespace

TEST_F(SharedTemp, DemoFolderMadeByAnotherUserIsRefused)
{
    ASSERT_TRUE(Plant(DemoFolder()));
    ExpectNothingPlantedIsUsed(DemoFolder());
    EXPECT_TRUE(Machine::Current()->Problem().contains("belongs to user 65534"));
    // Refused, not taken over: the planted folder is as it was.
    EXPECT_EQ(QFileInfo(DemoFolder()).ownerId(), 65534u);
}

TEST_F(SharedTemp, DemoFolderThatOthersMayWriteIsRefused)
{
    struct Case {
        const char* label;
        // Sets the scene and returns false if a step fails, so a case that was never arranged is
        // not taken for a pass. These functions reach the fixture from outside, which is why its
        // members are public.
        std::function<bool(const SharedTemp&)> prepare;
        const char* reason;
    };
    const Case cases[] = {
        { "our folder, world-writable",
          [](const SharedTemp& t) {
              // The mode is set separately because the umask would trim it at creation. Planting
              // works only since the folder is open to all.
              return QDir().mkdir(t.DemoFolder()) && ::chmod(QFile::encodeName(t.DemoFolder()).constData(), 0777) == 0
                  && t.Plant(t.DemoFolder());
          },
          "other users can write to" },
        { "our folder, tools of another user",
          [](const SharedTemp& t) {
              const QString tools = QDir(t.DemoFolder()).filePath("tools");
              // The demo folder itself stays ours and only tools changes hands, so a check of the
              // top folder alone would miss it.
              return QDir().mkpath(tools) && ::chown(QFile::encodeName(tools).constData(), 65534, 65534) == 0
                  && RunAsNobody(
                         QStringLiteral("printf '#!/bin/sh\\ntouch %1\\n' > \"$D/ipconfig\"; chmod 755 \"$D/ipconfig\"")
                             .arg(t.Mark()),
                         { "D=" + tools });
          },
          "belongs to user 65534" },
        { "our folder, trust that others may write",
          [](const SharedTemp& t) {
              const QString trust = QDir(t.DemoFolder()).filePath("trust");
              // Nothing is planted here: the open mode alone is reason enough.
              return QDir().mkpath(trust) && ::chmod(QFile::encodeName(trust).constData(), 0777) == 0;
          },
          "other users can write to" },
        // Folders the stand-in reads its state from or writes into, however deep.
        { "our folder, state that others may write",
          [](const SharedTemp& t) {
              const QString state = QDir(t.DemoFolder()).filePath("state");
              return QDir().mkpath(state) && ::chmod(QFile::encodeName(state).constData(), 0777) == 0
                  && RunAsNobody("printf '{\"planted\": true}' > \"$D/diskpart.json\"", { "D=" + state });
          },
          "other users can write to" },
        { "our folder, images that others may write",
          [](const SharedTemp& t) {
              const QString images = QDir(t.DemoFolder()).filePath("images");
              // Write access for the group is enough; 0775 gives other users none.
              return QDir().mkpath(images) && ::chmod(QFile::encodeName(images).constData(), 0775) == 0;
          },
          "other users can write to" },
        { "our folder, a drive's folder deep inside that others may write",
          [](const SharedTemp& t) {
              const QString reports = QDir(t.DemoFolder()).filePath("drives/E/reports");
              // The sticky bit does not excuse a folder that everyone may write, and this one lies
              // three levels down.
              return QDir().mkpath(reports) && ::chmod(QFile::encodeName(reports).constData(), 01777) == 0;
          },
          "other users can write to" },
        { "our folder, a link inside to another user's folder",
          [](const SharedTemp& t) {
              // The link is made by this user and only its target belongs to the other one, so the
              // check has to look at what the link leads to.
              return QDir().mkpath(t.DemoFolder()) && t.Plant(t.Path("shared/elsewhere"))
                  && QFile::link(t.Path("shared/elsewhere"), QDir(t.DemoFolder()).filePath("drives"));
          },
          "belongs to user 65534" },
        { "a link to another user's folder",
          [](const SharedTemp& t) {
              // Here the demo folder's own place is taken by a link, which is refused for being
              // one, whatever it points to.
              return t.Plant(t.Path("shared/elsewhere"))
                  && RunAsNobody("ln -s \"$T\" \"$D\"", { "T=" + t.Path("shared/elsewhere"), "D=" + t.DemoFolder() });
          },
          "is a symbolic link" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts each case without the leftovers of the last. Removing a link does not remove its
        // target, so elsewhere is named as well.
        QProcess::execute("rm", { "-rf", DemoFolder(), Path("shared/elsewhere") });
        ASSERT_TRUE(c.prepare(*this));
        ExpectNothingPlantedIsUsed(DemoFolder());
        EXPECT_TRUE(Machine::Current()->Problem().contains(c.reason)) << Machine::Current()->Problem().toStdString();
    }
}

TEST_F(SharedTemp, NamedMachineFolderIsCheckedTheSameWay)
{
    const QString planted = Path("shared/planted-machine");
    ASSERT_TRUE(Plant(planted));
    // Set after the planting; the reload that takes it up is the first step of the check below.
    // The fixture puts the variable back.
    qputenv(Machine::EnvironmentVariable, planted.toLocal8Bit());
    ExpectNothingPlantedIsUsed(planted);
    EXPECT_TRUE(Machine::Current()->Problem().contains("WINAPI_MACHINE"));
}

TEST_F(SharedTemp, DemoFolderIsMadeForItsUserAlone)
{
    Machine::Reload();
    const auto machine = Machine::Current();
    EXPECT_TRUE(machine->Problem().isEmpty()) << machine->Problem().toStdString();
    EXPECT_EQ(QDir(machine->Root()), QDir(DemoFolder()));
    struct stat info {};
    // lstat describes the entry itself, so a link in this place would not pass for the folder it
    // points to.
    ASSERT_EQ(::lstat(QFile::encodeName(DemoFolder()).constData(), &info), 0);
    // The mask keeps the setuid, setgid and sticky bits too, so the mode has to be exactly 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    // Used again on the next start.
    Machine::Reload();
    // The folder now exists already, so this goes through the checks for a found folder and has to
    // pass them.
    EXPECT_TRUE(Machine::Current()->Problem().isEmpty());
    EXPECT_EQ(QDir(Machine::Current()->Root()), QDir(DemoFolder()));
}

TEST(Machine, MissingNamedFolderIsAnErrorAndNotMade)
{
    QTemporaryDir temp;
    const QString missing = QDir(temp.path()).filePath("no-such-machine");
    const QByteArray old = qgetenv(Machine::EnvironmentVariable);
    qputenv(Machine::EnvironmentVariable, missing.toLocal8Bit());
    Machine::Reload();
    const auto machine = Machine::Current();
    EXPECT_TRUE(machine->Problem().contains(missing)) << machine->Problem().toStdString();
    EXPECT_TRUE(machine->Problem().contains("does not exist"));
    // This call and the next are made for their side effects: both deal with files inside the
    // machine folder, and neither may create it.
    machine->ToolsFolder();
    machine->AppendEvent("power", "suspend");
    EXPECT_FALSE(QFileInfo::exists(missing));
    // qgetenv gives an empty array for an unset variable, so empty is put back as unset and not as
    // an empty name.
    if (old.isEmpty())
        qunsetenv(Machine::EnvironmentVariable);
    else
        qputenv(Machine::EnvironmentVariable, old);
    Machine::Reload();
}
