/*
 * Runs the power calls against a simulated machine and compares return codes, the last error and
 * the machine's event log with what Windows callers expect. A TestMachine supplies the hardware
 * description, such as whether S3 sleep exists, and records accepted suspends and restarts as text
 * events. Suspend and shutdown also depend on a process privilege, so those tests enable it
 * through a shared helper, some of them after first checking the refusal.
 */
#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/power/Power.h"
#include "winapi/security/Security.h"
#include "winapi/sync/Sync.h"

#include "support/TestMachine.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE in a void helper returns only from the helper: if the token cannot be opened, the
// failure is recorded but the calling test runs on.
void EnableShutdown()
{
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
    TOKEN_PRIVILEGES privileges {};
    privileges.PrivilegeCount = 1;
    LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid);
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr);
    CloseHandle(token);
}

} // namespace

TEST(Power, CapabilitiesFollowTheMachine)
{
    for (bool s3 : { true, false }) {
        TestMachine machine(QJsonObject { { "s3", s3 } });
        SYSTEM_POWER_CAPABILITIES capabilities {};
        ASSERT_EQ(CallNtPowerInformation(SystemPowerCapabilities, nullptr, 0, &capabilities, sizeof capabilities),
                  STATUS_SUCCESS);
        EXPECT_EQ(capabilities.SystemS3 != 0, s3);
    }
    SYSTEM_POWER_CAPABILITIES capabilities {};
    // Four bytes cannot hold the structure. No TestMachine is alive at this point, so the size
    // must be refused without one.
    EXPECT_EQ(CallNtPowerInformation(SystemPowerCapabilities, nullptr, 0, &capabilities, 4), STATUS_BUFFER_TOO_SMALL);
}

TEST(Power, SchemeSettingsPersist)
{
    TestMachine machine;
    GUID* scheme = nullptr;
    ASSERT_EQ(PowerGetActiveScheme(nullptr, &scheme), ERROR_SUCCESS);
    EXPECT_TRUE(*scheme == GUID_TYPICAL_POWER_SAVINGS);
    // 7 is a marker: the later check for 1 then proves that the second read filled the variable.
    DWORD value = 7;
    // A setting that was not written before reads as not found instead of giving a default.
    EXPECT_EQ(PowerReadACValueIndex(nullptr, scheme, &GUID_SLEEP_SUBGROUP, &GUID_ALLOW_RTC_WAKE, &value),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(PowerWriteACValueIndex(nullptr, scheme, &GUID_SLEEP_SUBGROUP, &GUID_ALLOW_RTC_WAKE, 1), ERROR_SUCCESS);
    EXPECT_EQ(PowerReadACValueIndex(nullptr, scheme, &GUID_SLEEP_SUBGROUP, &GUID_ALLOW_RTC_WAKE, &value),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(PowerWriteACValueIndex(nullptr, nullptr, &GUID_SLEEP_SUBGROUP, &GUID_ALLOW_RTC_WAKE, 1),
              ERROR_INVALID_PARAMETER);
    // The scheme GUID was allocated by PowerGetActiveScheme and belongs to the caller, who frees
    // it with LocalFree.
    LocalFree(scheme);
    EXPECT_TRUE(machine.ReadFile("state/power.json").contains("{BD3B718A-0680-4D9D-8AB2-E1D2B4AC806D}"));
}

TEST(Power, SuspendNeedsThePrivilegeAndS3)
{
    {
        TestMachine machine;
        // The arguments are hibernate, force and disable wake events, in that order.
        EXPECT_FALSE(SetSuspendState(FALSE, TRUE, FALSE));
        EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
        EnableShutdown();
        // With the privilege held, hibernation is still refused, and with a different error, so
        // the two causes can be told apart.
        EXPECT_FALSE(SetSuspendState(TRUE, TRUE, FALSE));
        EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
        EXPECT_TRUE(SetSuspendState(FALSE, FALSE, FALSE));
        EXPECT_EQ(machine.Events().last(), "power suspend force=0");
    }
    TestMachine noS3(QJsonObject { { "s3", false } });
    EnableShutdown();
    EXPECT_FALSE(SetSuspendState(FALSE, TRUE, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // A refused suspend must leave no event behind.
    EXPECT_TRUE(noS3.Events().isEmpty());
}

TEST(Power, SuspendSleepsUntilTheWakeTimer)
{
    TestMachine machine;
    EnableShutdown();
    HANDLE timer = CreateWaitableTimerW(nullptr, TRUE, L"Wake");
    LARGE_INTEGER due {};
    // Negative means relative, in units of 100 ns: 3600 s times 10000000 is the 36000000000 seen
    // in the event text.
    due.QuadPart = -3600LL * 10000000LL; // an hour: only the simulated sleep gets there
    // The last TRUE lets the timer wake the system, and it is a manual-reset timer, so it stays
    // signalled until set again.
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, TRUE));
    ASSERT_TRUE(SetSuspendState(FALSE, TRUE, FALSE));
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_OBJECT_0);
    EXPECT_EQ(machine.Events().last(), "power suspend force=1 wake-timer=Wake due=-36000000000");

    // With wake-up events disabled the timer is not what ends the sleep.
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, TRUE));
    ASSERT_TRUE(SetSuspendState(FALSE, TRUE, TRUE));
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
    CloseHandle(timer);
}

TEST(Power, ShutdownAndRestart)
{
    TestMachine machine;
    EXPECT_FALSE(InitiateSystemShutdownExW(nullptr, nullptr, 0, TRUE, TRUE, 0));
    EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
    EnableShutdown();
    wchar_t remote[] = L"\\\\other";
    EXPECT_FALSE(InitiateSystemShutdownExW(remote, nullptr, 0, TRUE, TRUE, 0));
    EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
    EXPECT_TRUE(InitiateSystemShutdownExW(nullptr, nullptr, 5, FALSE, TRUE, SHTDN_REASON_FLAG_PLANNED));
    EXPECT_EQ(machine.Events().last(), "power restart timeout=5 force=0 reason=0x80000000 message=");
}

TEST(Power, ExecutionStateIsPerThread)
{
    TestMachine machine;
    SetThreadExecutionState(ES_CONTINUOUS);
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS);
    // Without ES_CONTINUOUS the request is a single one and must not replace the stored state,
    // which the next call still returns.
    EXPECT_EQ(SetThreadExecutionState(ES_SYSTEM_REQUIRED), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
}
