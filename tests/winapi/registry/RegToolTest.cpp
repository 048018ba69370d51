/*
 * Runs the reg command through the tool runner against a loaded offline hive, then checks its exit
 * code, its text and which keys remain. The fixture loads the hive and fills it with two services,
 * and small helpers create and probe keys below HKEY_LOCAL_MACHINE. Two further tests call the
 * registry functions directly, one for deleting keys by path and one for a write failure injected
 * through a file.
 */
#include "winapi/base/HandleApi.h"
#include "winapi/process/ToolRunner.h"
#include "winapi/registry/HiveFile.h"
#include "winapi/registry/Registry.h"
#include "winapi/security/Security.h"

#include "support/TestMachine.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Loading and unloading a hive need both privileges, so they are switched together. After a first
// failure the second one is not tried, and the result is false.
bool EnableHivePrivileges(bool enable)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token))
        return false;
    bool done = true;
    for (const wchar_t* name : { SE_RESTORE_NAME, SE_BACKUP_NAME }) {
        TOKEN_PRIVILEGES privileges {};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
        done = done && LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid)
            && AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    }
    CloseHandle(token);
    return done;
}

// A failed open counts as absent, whatever the error was.
bool KeyExists(const wchar_t* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Missing parent keys are created on the way, so one call can build a whole branch. An ASSERT
// failure here ends only the helper, not the test that called it.
void CreateKey(const wchar_t* path)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExW(key, L"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    RegCloseKey(key);
}

struct RegRun {
    int exitCode = -1;
    QString output;
};

// reg as the system starts it: by name, through the tool runner.
RegRun RunReg(const QStringList& arguments)
{
    QProcess process;
    winapi::ToolRunner::Start(process, "reg.exe", arguments);
    // The exit code and output are read only after the process has ended, or after 30 seconds with
    // a recorded failure.
    EXPECT_TRUE(process.waitForFinished(30000));
    return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()) };
}

// A machine with an image hive loaded as HKEY_LOCAL_MACHINE\OFFLINE, holding a service
// key with a trigger tree beside another service.
class RegTool : public ::testing::Test {
protected:
    // The order matters: the hive file must exist and the privileges must be held before the load,
    // and the keys can only be made once OFFLINE is mounted.
    void SetUp() override
    {
        ASSERT_TRUE(machine.WriteFile("drives/C/image/SYSTEM", winapi::HiveFile::EmptyHive()));
        ASSERT_TRUE(EnableHivePrivileges(true));
        ASSERT_EQ(RegLoadKeyW(HKEY_LOCAL_MACHINE, L"OFFLINE", L"C:\\image\\SYSTEM"), ERROR_SUCCESS);
        CreateKey(L"OFFLINE\\ControlSet001\\Services\\bthserv");
        // This also creates TriggerInfo itself, the key that the delete tests aim at.
        CreateKey(L"OFFLINE\\ControlSet001\\Services\\bthserv\\TriggerInfo\\0");
        CreateKey(L"OFFLINE\\ControlSet001\\Services\\bthserv\\TriggerInfo\\1\\Data");
        CreateKey(L"OFFLINE\\ControlSet001\\Services\\BthPort\\TriggerInfo");
    }
    void TearDown() override
    {
        // Unload while the privileges are still enabled; in the reverse order the unload would be
        // refused.
        RegUnLoadKeyW(HKEY_LOCAL_MACHINE, L"OFFLINE");
        EnableHivePrivileges(false);
    }

    // googletest builds a new fixture for each test, so each one starts with its own machine and a
    // fresh hive.
    TestMachine machine;
};

TEST_F(RegTool, DeleteTakesTheKeyWithItsTreeFromTheLoadedHive)
{
    // The long and the short name of the root are both accepted, the short one here in lower case.
    for (const char* root : { "HKEY_LOCAL_MACHINE", "hklm" }) {
        // The first pass deletes the tree, so it is built again for the second root name.
        CreateKey(L"OFFLINE\\ControlSet001\\Services\\bthserv\\TriggerInfo\\0");
        const RegRun run
            = RunReg({ "delete", QString(root) + "\\OFFLINE\\ControlSet001\\Services\\bthserv\\TriggerInfo", "/f" });
        EXPECT_EQ(run.exitCode, 0) << root;
        EXPECT_EQ(run.output, "The operation completed successfully.\r\n") << root;
        EXPECT_FALSE(KeyExists(L"OFFLINE\\ControlSet001\\Services\\bthserv\\TriggerInfo")) << root;
        EXPECT_TRUE(KeyExists(L"OFFLINE\\ControlSet001\\Services\\bthserv")) << root;
        // Another service has a subkey of the same name, which must survive.
        EXPECT_TRUE(KeyExists(L"OFFLINE\\ControlSet001\\Services\\BthPort\\TriggerInfo")) << root;
    }
    // The hive file itself lost the tree.
    winapi::HiveFile hive(machine.Path("drives/C/image/SYSTEM"), false);
    // Find answers 0 when a key is not there.
    EXPECT_EQ(hive.Find({ "ControlSet001", "Services", "bthserv", "TriggerInfo" }), 0u);
    EXPECT_NE(hive.Find({ "ControlSet001", "Services", "bthserv" }), 0u);

    const RegRun missing = RunReg({ "delete", "HKLM\\OFFLINE\\ControlSet001\\Services\\bthserv\\TriggerInfo", "/f" });
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.output, "ERROR: The system was unable to find the specified registry key or value.\r\n");
}

TEST_F(RegTool, OtherFormsAreRefusedAndChangeNothing)
{
    const QString key = "HKLM\\OFFLINE\\ControlSet001\\Services\\bthserv\\TriggerInfo";
    // Only "delete", a key below a known root and "/f" are served. The rows break this one way at
    // a time: no "/f", an extra switch, another verb, a bare root, an unknown root, and no
    // arguments at all.
    const QList<QStringList> refused {
        { "delete", key },
        { "delete", key, "/va", "/f" },
        { "delete", key, "/f", "/reg:64" },
        { "add", key, "/v", "Value", "/d", "1", "/f" },
        { "query", key },
        { "delete", "HKLM", "/f" },
        { "delete", "HKXX\\OFFLINE", "/f" },
        {},
    };
    for (const QStringList& arguments : refused) {
        const RegRun run = RunReg(arguments);
        EXPECT_EQ(run.exitCode, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.output.startsWith("ERROR: ")) << arguments.join(' ').toStdString();
        // The deepest key is probed after each run, so even a partly done delete would show.
        EXPECT_TRUE(KeyExists(L"OFFLINE\\ControlSet001\\Services\\bthserv\\TriggerInfo\\1\\Data"));
    }
}

TEST_F(RegTool, AMachineToolOfThatNameWins)
{
    // Exit code 3 and the printed prefix differ from what the built-in gives, so the result shows
    // which of the two ran.
    machine.AddTool("reg", "printf 'machine reg %s\\n' \"$*\"\nexit 3\n");
    const RegRun run = RunReg({ "delete", "HKLM\\OFFLINE\\ControlSet001\\Services\\bthserv\\TriggerInfo", "/f" });
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.output, "machine reg delete HKLM\\OFFLINE\\ControlSet001\\Services\\bthserv\\TriggerInfo /f\n");
    // The script does not touch the registry, so a missing key would mean that the built-in ran as
    // well.
    EXPECT_TRUE(KeyExists(L"OFFLINE\\ControlSet001\\Services\\bthserv\\TriggerInfo"));
}

// The registry calls with a key path below a predefined root, as Windows takes them.
TEST(RegistryPaths, DeleteKeyBelowAPredefinedRoot)
{
    TestMachine machine;
    CreateKey(L"SYSTEM\\ControlSet001\\Services\\Quill\\Sub");
    // A key with subkeys cannot be deleted this way. Sub has to go first, after which the same
    // call on Quill succeeds.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SYSTEM\\ControlSet001\\Services\\Quill"),
              LSTATUS(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SYSTEM\\ControlSet001\\Services\\Quill\\Sub"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SYSTEM\\ControlSet001\\Services\\Quill\\Sub"),
              LSTATUS(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SYSTEM\\ControlSet001\\Services\\Quill"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(L"SYSTEM\\ControlSet001\\Services\\Quill"));
    EXPECT_TRUE(KeyExists(L"SYSTEM\\ControlSet001\\Services"));
    // A hive's root is no key to delete.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SYSTEM"), LSTATUS(ERROR_ACCESS_DENIED));
}

// A value write the machine is told to fail, by the value's name.
TEST(RegistryFaults, InjectedSetValueFailureHitsOnlyThatName)
{
    TestMachine machine;
    ASSERT_TRUE(
        machine.WriteFile("registry/faults.json", R"({"RegSetValueExW": {"valueName": "Start", "error": 1021}})"));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\ControlSet001\\Services\\Quill", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD two = 2;
    // The fault file says "Start" and the write says "START", so names match without regard to
    // case, and the configured 1021 is returned as it is.
    EXPECT_EQ(RegSetValueExW(key, L"START", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4), LSTATUS(1021));
    EXPECT_EQ(RegSetValueExW(key, L"Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4), ERROR_SUCCESS);
    DWORD size = 4;
    // The failed write must not have stored anything.
    EXPECT_EQ(RegQueryValueExW(key, L"Start", nullptr, nullptr, nullptr, &size), LSTATUS(ERROR_FILE_NOT_FOUND));
    RegCloseKey(key);
}

} // namespace
