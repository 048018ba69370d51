/*
 * Walks one offline hive file through its life: refused loads, a successful load, a write through
 * the registry calls, and the unload. Steps build on each other, since the privileges are switched
 * on one at a time and the mount name IMAGE stays in use until the unload succeeds.
 */
#include "winapi/base/HandleApi.h"
#include "winapi/registry/HiveFile.h"
#include "winapi/registry/Registry.h"
#include "winapi/security/Security.h"

#include "support/TestMachine.h"

#include <gtest/gtest.h>

namespace {

// True means that the token opened and both the lookup and the adjustment succeeded. Disabling
// uses the same path with attributes set to 0.
bool SetPrivilege(const wchar_t* name, bool enable)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token))
        return false;
    TOKEN_PRIVILEGES privileges {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    const bool done = LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid)
        && AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
    return done;
}

} // namespace

TEST(HiveLoad, LoadNeedsBothPrivilegesAndAHiveFile)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile("drives/C/image/SYSTEM", winapi::HiveFile::EmptyHive()));
    ASSERT_TRUE(machine.WriteFile("drives/C/image/notes.txt", "no hive"));
    EXPECT_EQ(RegLoadKeyW(HKEY_LOCAL_MACHINE, L"IMAGE", L"C:\\image\\SYSTEM"), LSTATUS(ERROR_PRIVILEGE_NOT_HELD));
    ASSERT_TRUE(SetPrivilege(SE_RESTORE_NAME, true));
    // Restore alone is not enough; the same call must fail until backup is enabled as well.
    EXPECT_EQ(RegLoadKeyW(HKEY_LOCAL_MACHINE, L"IMAGE", L"C:\\image\\SYSTEM"), LSTATUS(ERROR_PRIVILEGE_NOT_HELD));
    ASSERT_TRUE(SetPrivilege(SE_BACKUP_NAME, true));

    EXPECT_EQ(RegLoadKeyW(HKEY_LOCAL_MACHINE, L"IMAGE", L"C:\\image\\missing"), LSTATUS(ERROR_FILE_NOT_FOUND));
    // A file that is not a hive is refused, and the next check shows that its content was not
    // touched.
    EXPECT_EQ(RegLoadKeyW(HKEY_LOCAL_MACHINE, L"IMAGE", L"C:\\image\\notes.txt"), LSTATUS(ERROR_REGISTRY_CORRUPT));
    EXPECT_EQ(machine.ReadFile("drives/C/image/notes.txt"), "no hive");
    // SOFTWARE is already a key under this root, so the name cannot be used as a mount point.
    EXPECT_EQ(RegLoadKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE", L"C:\\image\\SYSTEM"), LSTATUS(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(RegLoadKeyW(HKEY_CURRENT_USER, L"IMAGE", L"C:\\image\\SYSTEM"), LSTATUS(ERROR_INVALID_PARAMETER));

    ASSERT_EQ(RegLoadKeyW(HKEY_LOCAL_MACHINE, L"IMAGE", L"C:\\image\\SYSTEM"), ERROR_SUCCESS);
    HKEY key = nullptr;
    // The mount name is given in lower case here, so the lookup must ignore case.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"image\\Setup", 0, nullptr, REG_OPTION_BACKUP_RESTORE, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExW(key, L"SystemSetupInProgress", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    // Close the key before the unload below, because Windows does not unload a hive that still has
    // open keys.
    RegCloseKey(key);
    // The file is read directly while the hive is still loaded, so the value must already have
    // reached the disk.
    winapi::HiveFile hive(machine.Path("drives/C/image/SYSTEM"), false);
    EXPECT_TRUE(hive.GetValue(hive.Find({ "Setup" }), "SystemSetupInProgress").has_value());

    ASSERT_TRUE(SetPrivilege(SE_BACKUP_NAME, false));
    EXPECT_EQ(RegUnLoadKeyW(HKEY_LOCAL_MACHINE, L"IMAGE"), LSTATUS(ERROR_PRIVILEGE_NOT_HELD));
    ASSERT_TRUE(SetPrivilege(SE_BACKUP_NAME, true));
    EXPECT_EQ(RegUnLoadKeyW(HKEY_LOCAL_MACHINE, L"IMAGE"), ERROR_SUCCESS);
    // The name is no longer a loaded hive, which is a different error from the missing privilege
    // above.
    EXPECT_EQ(RegUnLoadKeyW(HKEY_LOCAL_MACHINE, L"IMAGE"), LSTATUS(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"IMAGE\\Setup", 0, KEY_READ, &key), LSTATUS(ERROR_FILE_NOT_FOUND));
}
