#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/security/Security.h"

#include "support/TestMachine.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

BOOL Adjust(HANDLE token, const wchar_t* name, DWORD attributes)
{
    TOKEN_PRIVILEGES privileges {};
    privileges.PrivilegeCount = 1;
    if (!LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid))
        return FALSE;
    privileges.Privileges[0].Attributes = attributes;
    return AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr);
}

} // namespace

TEST(Security, EnablingAndDisablingPrivileges)
{
    TestMachine machine(QJsonObject { { "withheldPrivileges", QJsonArray { "SeTimeZonePrivilege" } } });
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));

    EXPECT_FALSE(winapi::IsPrivilegeEnabled("SeShutdownPrivilege"));
    ASSERT_TRUE(Adjust(token, SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(winapi::IsPrivilegeEnabled("SeShutdownPrivilege"));
    ASSERT_TRUE(Adjust(token, SE_SHUTDOWN_NAME, 0));
    EXPECT_FALSE(winapi::IsPrivilegeEnabled("SeShutdownPrivilege"));

    // A withheld privilege: the call succeeds, but says not all were assigned.
    ASSERT_TRUE(Adjust(token, SE_TIME_ZONE_NAME, SE_PRIVILEGE_ENABLED));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ALL_ASSIGNED);
    EXPECT_FALSE(winapi::IsPrivilegeEnabled("SeTimeZonePrivilege"));

    ASSERT_TRUE(Adjust(token, SE_SYSTEMTIME_NAME, SE_PRIVILEGE_ENABLED));
    EXPECT_TRUE(AdjustTokenPrivileges(token, TRUE, nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(winapi::IsPrivilegeEnabled("SeSystemtimePrivilege"));
    EXPECT_TRUE(CloseHandle(token));
}

TEST(Security, Failures)
{
    TestMachine machine;
    LUID luid {};
    EXPECT_FALSE(LookupPrivilegeValueW(nullptr, L"SeMadeUpPrivilege", &luid));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
    EXPECT_TRUE(LookupPrivilegeValueA(nullptr, "seshutdownprivilege", &luid));
    EXPECT_EQ(luid.LowPart, 19u);

    HANDLE token = nullptr;
    EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(0x4444), TOKEN_ADJUST_PRIVILEGES, &token));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    EXPECT_FALSE(Adjust(token, SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(token);
    EXPECT_FALSE(Adjust(token, SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Security, EachMachineStartsWithNothingEnabled)
{
    HANDLE token = nullptr;
    {
        TestMachine machine;
        ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
        ASSERT_TRUE(Adjust(token, SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED));
        EXPECT_TRUE(winapi::IsPrivilegeEnabled("SeShutdownPrivilege"));
    }
    TestMachine other;
    EXPECT_FALSE(winapi::IsPrivilegeEnabled("SeShutdownPrivilege"));
    CloseHandle(token);
}
