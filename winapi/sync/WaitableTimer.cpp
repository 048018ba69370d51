/*
 * Implements waitable timers without a thread of their own: a timer that comes due is noticed by
 * whoever is inside Wait. Set, Cancel and Fire change the state under the timer's lock and wake
 * the waiters, which then work out their deadline afresh. Each timer made through the create
 * functions is also listed in a registry of weak references, from which WakeTimers picks those
 * that can wake the machine.
 */
#include "winapi/sync/WaitableTimer.h"

#ifndef _WIN32

#include "winapi/base/HandleTable.h"
#include "winapi/base/LastError.h"
#include "winapi/sync/Sync.h"

#include <QDateTime>

#include <algorithm>

namespace winapi {

namespace {

// Windows file times count 100 ns units from 1601-01-01 UTC.
constexpr long long unixEpochAsFileTime = 116444736000000000LL;

// Guards the list in Timers(). WakeTimers takes a timer's own lock while holding this one, so code
// that holds a timer lock must not take this one.
std::mutex registryLock;
// The references are weak so that the list does not keep a timer alive once its last owner lets
// go.
std::vector<std::weak_ptr<WaitableTimer>>& Timers()
{
    static std::vector<std::weak_ptr<WaitableTimer>> timers;
    return timers;
}

} // namespace

WaitableTimer::WaitableTimer(QString name, bool manualReset)
    : m_name(std::move(name))
    , m_manualReset(manualReset)
{
}

WaitableTimer::~WaitableTimer() = default;

void WaitableTimer::Set(long long dueTime, bool resume)
{
    std::lock_guard<std::mutex> guard(m_timerLock);
    long long relative = dueTime;
    // A positive time is absolute and becomes a relative one here. Five seconds ahead gives
    // -50000000, and a moment already past gives 0, which is due at once.
    if (dueTime > 0) {
        const long long nowFileTime = QDateTime::currentMSecsSinceEpoch() * 10000LL + unixEpochAsFileTime;
        relative = -std::max(0LL, dueTime - nowFileTime);
    }
    m_dueTime = relative;
    // Units of 100 ns become microseconds: -50000000 yields 5000000, or five seconds. The deadline
    // is on the steady clock, so later changes of the host's wall clock do not move it.
    m_due = Clock::now() + std::chrono::microseconds(-relative / 10);
    m_armed = true;
    m_resume = resume;
    // Setting the timer again withdraws a signal that no one has consumed.
    m_signalled = false;
    m_changed.notify_all();
}

void WaitableTimer::Cancel()
{
    std::lock_guard<std::mutex> guard(m_timerLock);
    // Only the pending deadline goes away. A timer already signalled stays so, and waiters are
    // woken to drop the old deadline, not to return.
    m_armed = false;
    m_changed.notify_all();
}

void WaitableTimer::Fire()
{
    std::lock_guard<std::mutex> guard(m_timerLock);
    // Disarming keeps the original deadline from signalling the timer a second time.
    m_armed = false;
    m_signalled = true;
    m_changed.notify_all();
}

DWORD WaitableTimer::Wait(DWORD milliseconds)
{
    std::unique_lock<std::mutex> lock(m_timerLock);
    const bool endless = milliseconds == INFINITE;
    // For an endless wait the limit is a placeholder that is not consulted below.
    const auto limit = Clock::now() + std::chrono::milliseconds(endless ? 0 : milliseconds);
    while (true) {
        if (m_armed && Clock::now() >= m_due) {
            m_armed = false;
            m_signalled = true;
        }
        if (m_signalled) {
            // An auto-reset timer gives its signal to one waiter, and the others go back to
            // waiting. A manual-reset timer stays signalled until it is set again.
            if (!m_manualReset)
                m_signalled = false;
            return WAIT_OBJECT_0;
        }
        // Tested after the signal, so a wait of 0 ms works as a poll and still succeeds on a timer
        // that is due.
        if (!endless && Clock::now() >= limit)
            return WAIT_TIMEOUT;
        auto until = endless ? Clock::time_point::max() : limit;
        // Sleeps until the nearer of the two moments. With a limit of 10 s and a timer due in 3 s,
        // the waiter wakes after 3 s and signals the timer itself.
        if (m_armed)
            until = std::min(until, m_due);
        if (until == Clock::time_point::max())
            m_changed.wait(lock);
        else
            m_changed.wait_until(lock, until);
    }
}

std::optional<long long> WaitableTimer::ArmedDueTime() const
{
    std::lock_guard<std::mutex> guard(m_timerLock);
    if (!m_armed)
        return std::nullopt;
    // This is the value fixed by Set, and it does not shrink as time passes.
    return m_dueTime;
}

bool WaitableTimer::WakesMachine() const
{
    std::lock_guard<std::mutex> guard(m_timerLock);
    return m_armed && m_resume;
}

std::vector<std::shared_ptr<WaitableTimer>> WaitableTimer::WakeTimers()
{
    std::vector<std::shared_ptr<WaitableTimer>> result;
    {
        // Entries of destroyed timers are dropped on each call, which keeps the list from growing
        // without end.
        std::lock_guard<std::mutex> guard(registryLock);
        auto& timers = Timers();
        timers.erase(std::remove_if(timers.begin(), timers.end(),
                                    [](const auto& weak) {
                                        return weak.expired();
                                    }),
                     timers.end());
        for (const auto& weak : timers)
            if (auto timer = weak.lock(); timer && timer->WakesMachine())
                result.push_back(timer);
    }
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
        std::lock_guard<std::mutex> ga(a->m_timerLock);
        const auto dueA = a->m_due;
        std::lock_guard<std::mutex> gb(b->m_timerLock);
        return dueA < b->m_due;
    });
    return result;
}

} // namespace winapi

using winapi::WaitableTimer;

namespace {

HANDLE CreateTimer(const QString& name, BOOL manualReset)
{
    auto timer = std::make_shared<WaitableTimer>(name, manualReset != FALSE);
    {
        std::lock_guard<std::mutex> guard(winapi::registryLock);
        winapi::Timers().push_back(timer);
    }
    SetLastError(ERROR_SUCCESS);
    return winapi::HandleTable::Add(timer);
}

} // namespace

HANDLE CreateWaitableTimerW(LPSECURITY_ATTRIBUTES, BOOL manualReset, LPCWSTR name)
{
    return CreateTimer(name ? QString::fromWCharArray(name) : QString(), manualReset);
}

HANDLE CreateWaitableTimerA(LPSECURITY_ATTRIBUTES, BOOL manualReset, LPCSTR name)
{
    return CreateTimer(name ? QString::fromLocal8Bit(name) : QString(), manualReset);
}

BOOL SetWaitableTimer(HANDLE handle, const LARGE_INTEGER* dueTime, LONG period, PTIMERAPCROUTINE completion, LPVOID,
                      BOOL resume)
{
    auto timer = winapi::HandleTable::Get<WaitableTimer>(handle);
    if (!timer) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A negative period is invalid, while a positive one is well formed but refused below with a
    // different error.
    if (!dueTime || period < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Periodic timers and completion routines are not used by the system.
    if (period != 0 || completion) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    timer->Set(dueTime->QuadPart, resume != FALSE);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CancelWaitableTimer(HANDLE handle)
{
    auto timer = winapi::HandleTable::Get<WaitableTimer>(handle);
    if (!timer) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    timer->Cancel();
    return TRUE;
}

// The alertable flag has no effect. The lookup asks for Waitable, so the wait itself is left to
// the object behind the handle.
DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL)
{
    auto waitable = winapi::HandleTable::Get<winapi::Waitable>(handle);
    if (!waitable) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return waitable->Wait(milliseconds);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitForSingleObjectEx(handle, milliseconds, FALSE);
}

#endif
