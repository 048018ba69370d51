#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/security/Security.h"
#include "winapi/time/Time.h"
#include "winapi/user/Messages.h"

#include "support/TestMachine.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace {

void Enable(const wchar_t* name)
{
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
    TOKEN_PRIVILEGES privileges {};
    privileges.PrivilegeCount = 1;
    LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid);
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr);
    CloseHandle(token);
}

} // namespace

TEST(Time, SetSystemTimeMovesOnlyTheMachinesClock)
{
    TestMachine machine;
    SYSTEMTIME target { 2031, 7, 0, 4, 12, 30, 15, 250 };
    EXPECT_FALSE(SetSystemTime(&target));
    EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
    Enable(SE_SYSTEMTIME_NAME);
    ASSERT_TRUE(SetSystemTime(&target));
    SYSTEMTIME now {};
    GetSystemTime(&now);
    EXPECT_EQ(now.wYear, 2031);
    EXPECT_EQ(now.wMonth, 7);
    EXPECT_EQ(now.wDay, 4);
    EXPECT_EQ(now.wDayOfWeek, 5); // a Friday
    EXPECT_EQ(machine.Events().last(), "clock set 2031-07-04T12:30:15.250Z");
}

TEST(Time, ImpossibleDatesAreRefused)
{
    TestMachine machine;
    Enable(SE_SYSTEMTIME_NAME);
    const SYSTEMTIME cases[] = {
        { 0, 0, 0, 0, 0, 0, 0, 0 },     { 2023, 2, 0, 29, 0, 0, 0, 0 }, { 2024, 13, 0, 1, 0, 0, 0, 0 },
        { 2024, 1, 0, 1, 24, 0, 0, 0 }, { 1600, 1, 0, 1, 0, 0, 0, 0 },
    };
    for (const SYSTEMTIME& time : cases) {
        EXPECT_FALSE(SetSystemTime(&time)) << time.wYear << "-" << time.wMonth << "-" << time.wDay;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_TRUE(machine.Events().isEmpty());
}

TEST(Time, TimeZoneIsStoredAsGiven)
{
    TestMachine machine(QJsonObject { { "timeZone", "Tokyo Standard Time" } });
    DYNAMIC_TIME_ZONE_INFORMATION info {};
    EXPECT_EQ(GetDynamicTimeZoneInformation(&info), TIME_ZONE_ID_UNKNOWN);
    EXPECT_EQ(std::wstring(info.TimeZoneKeyName), L"Tokyo Standard Time");
    EXPECT_EQ(info.Bias, -540);

    DYNAMIC_TIME_ZONE_INFORMATION wanted {};
    std::wcscpy(wanted.TimeZoneKeyName, L"GMT Standard Time");
    std::wcscpy(wanted.StandardName, L"GMT Standard Time");
    wanted.DaylightBias = -60;
    wanted.DaylightDate = SYSTEMTIME { 0, 3, 0, 5, 1, 0, 0, 0 };
    wanted.StandardDate = SYSTEMTIME { 0, 10, 0, 5, 2, 0, 0, 0 };
    EXPECT_FALSE(SetDynamicTimeZoneInformation(&wanted));
    EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
    Enable(SE_TIME_ZONE_NAME);
    ASSERT_TRUE(SetDynamicTimeZoneInformation(&wanted));
    const DWORD which = GetDynamicTimeZoneInformation(&info);
    EXPECT_TRUE(which == TIME_ZONE_ID_STANDARD || which == TIME_ZONE_ID_DAYLIGHT);
    EXPECT_EQ(std::wstring(info.TimeZoneKeyName), L"GMT Standard Time");
    EXPECT_EQ(info.DaylightDate.wMonth, 3);
    EXPECT_EQ(info.StandardDate.wHour, 2);
    EXPECT_EQ(machine.Events().last(), "timezone set GMT Standard Time bias=0");
}

TEST(Messages, OnlyBroadcastsReachAWindow)
{
    TestMachine machine;
    DWORD_PTR result = 5;
    EXPECT_EQ(SendMessageTimeoutW(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(L"intl"),
                                  SMTO_ABORTIFHUNG, 3000, &result),
              1);
    EXPECT_EQ(machine.Events().last(), "message broadcast 0x001a intl flags=2 timeout=3000");
    EXPECT_EQ(SendMessageTimeoutW(reinterpret_cast<HWND>(0x1234), WM_WININICHANGE, 0, 0, 0, 10, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}
