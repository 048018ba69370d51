#include "winapi/machine/Machine.h"
#include "winapi/machine/PathMap.h"

#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using winapi::Machine;
using winapi::PathMap;

TEST(Machine, FollowsTheEnvironmentVariableAndReloads)
{
    int reloads = 0;
    const int hook = Machine::AddReloadHook([&] {
        ++reloads;
    });
    {
        TestMachine machine(
            QJsonObject { { "winpe", true }, { "withheldPrivileges", QJsonArray { "SeShutdownPrivilege" } } });
        auto current = Machine::Current();
        EXPECT_EQ(current->Root(), QDir(machine.Root()).absolutePath());
        EXPECT_TRUE(current->IsWinPE());
        EXPECT_TRUE(current->IsPrivilegeWithheld("seshutdownprivilege"));
        EXPECT_FALSE(current->IsPrivilegeWithheld("SeTimeZonePrivilege"));
        EXPECT_FALSE(current->AllowsRealAction("power"));

        machine.SetDescription(
            QJsonObject { { "firmware", "bios" }, { "s3", false }, { "allow", QJsonArray { "Clock" } } });
        current = Machine::Current();
        EXPECT_FALSE(current->IsWinPE());
        EXPECT_FALSE(current->IsUefi());
        EXPECT_FALSE(current->SupportsS3());
        EXPECT_TRUE(current->AllowsRealAction("clock"));
    }
    Machine::RemoveReloadHook(hook);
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
    EXPECT_EQ(demo->Name(), "demo");
    EXPECT_FALSE(demo->IsWinPE());

    qputenv("TMPDIR", oldTemp);
    if (!oldMachine.isEmpty())
        qputenv(Machine::EnvironmentVariable, oldMachine);
    Machine::Reload();
}

TEST(Machine, EventsAreAppendedOneLineEach)
{
    TestMachine machine;
    Machine::Current()->AppendEvent("power", "suspend");
    Machine::Current()->AppendEvent("tool", "echo a\nb");
    EXPECT_EQ(machine.Events(), (QStringList { "power suspend", "tool echo a\\nb" }));
}

TEST(Machine, StateFilesRoundTrip)
{
    TestMachine machine;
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
        { "/tmp/native\\file", "/tmp/native/file" },
        { "relative\\dir", "relative/dir" },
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
    PathMap::AttachUncRoot("Server", "Reports", shareFolder.path());
    EXPECT_EQ(PathMap::NativePath("\\\\server\\reports\\2024\\r.xml"), shareFolder.path() + "/2024/r.xml");
    EXPECT_EQ(PathMap::NativePath("\\\\SERVER\\REPORTS"), shareFolder.path());
    EXPECT_EQ(PathMap::NativePath("\\\\server\\reports\\..\\..\\x"), shareFolder.path() + "/x");
    EXPECT_TRUE(PathMap::DetachUncRoot("server", "reports"));
    EXPECT_FALSE(PathMap::DetachUncRoot("server", "reports"));
    EXPECT_TRUE(PathMap::NativePath("\\\\server\\reports\\2024\\r.xml").isEmpty());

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
    EXPECT_EQ(PathMap::WindowsPath(drives + "/E"), "E:\\");
    EXPECT_EQ(PathMap::WindowsPath("/var/tmp/x"), "/var/tmp/x");
}
