#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/sync/Sync.h"
#include "winapi/sync/WaitableTimer.h"

#include <gtest/gtest.h>

TEST(WaitableTimer, FiresAfterItsRelativeDueTime)
{
    HANDLE timer = CreateWaitableTimerW(nullptr, TRUE, L"Short");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
    LARGE_INTEGER due {};
    due.QuadPart = -20 * 10000LL; // 20 ms
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(WaitForSingleObjectEx(timer, INFINITE, TRUE), WAIT_OBJECT_0);
    // Manual reset: stays signalled.
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(timer));
}

TEST(WaitableTimer, AutoResetAndCancel)
{
    HANDLE timer = CreateWaitableTimerA(nullptr, FALSE, "Auto");
    LARGE_INTEGER due {};
    due.QuadPart = -1;
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(WaitForSingleObject(timer, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);

    due.QuadPart = -3600LL * 10000000LL;
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    ASSERT_TRUE(CancelWaitableTimer(timer));
    EXPECT_EQ(WaitForSingleObject(timer, 10), WAIT_TIMEOUT);
    CloseHandle(timer);
}

TEST(WaitableTimer, OnlyResumingTimersCanWakeTheMachine)
{
    HANDLE plain = CreateWaitableTimerW(nullptr, TRUE, L"Plain");
    HANDLE waking = CreateWaitableTimerW(nullptr, TRUE, L"Waking");
    LARGE_INTEGER due {};
    due.QuadPart = -600LL * 10000000LL;
    SetWaitableTimer(plain, &due, 0, nullptr, nullptr, FALSE);
    SetWaitableTimer(waking, &due, 0, nullptr, nullptr, TRUE);
    auto timers = winapi::WaitableTimer::WakeTimers();
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers.front()->Name(), "Waking");
    EXPECT_EQ(*timers.front()->ArmedDueTime(), -6000000000LL);
    timers.front()->Fire();
    EXPECT_EQ(WaitForSingleObject(waking, 0), WAIT_OBJECT_0);
    CloseHandle(plain);
    CloseHandle(waking);
}

TEST(WaitableTimer, Failures)
{
    LARGE_INTEGER due {};
    due.QuadPart = -1;
    EXPECT_FALSE(SetWaitableTimer(reinterpret_cast<HANDLE>(0x7770), &due, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x7770), 0), WAIT_FAILED);
    HANDLE timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    EXPECT_FALSE(SetWaitableTimer(timer, nullptr, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SetWaitableTimer(timer, &due, 1000, nullptr, nullptr, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    CloseHandle(timer);
}
