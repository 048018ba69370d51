/*
 * Answers the Windows power calls for a simulated machine on other platforms. Power settings live
 * in one JSON state, read and changed under a single lock, while the execution state is kept per
 * thread. Suspend and shutdown take the same path: checks that can refuse the request, an entry in
 * the event log, then a host command if the machine allows the real action. Where it does not, the
 * host step is skipped and the call still succeeds.
 */
#include "winapi/power/Power.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"
#include "winapi/base/ToGuid.h"
#include "winapi/machine/HostCommand.h"
#include "winapi/machine/Machine.h"
#include "winapi/security/Security.h"
#include "winapi/sync/WaitableTimer.h"

#include <QJsonObject>
#include <QUuid>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Each thread starts from ES_CONTINUOUS alone, so that is the "previous" state its first call gets
// back.
thread_local EXECUTION_STATE executionState = ES_CONTINUOUS;

// Power settings are read-modify-write on one state file.
std::mutex powerStateLock;

const QString powerState = QStringLiteral("power");

// Braces and upper case are part of the stored format: setting keys are compared as exact text, so
// a change here would make values already saved impossible to find.
QString GuidText(const GUID& guid)
{
    return QUuid(guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                 guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7])
        .toString(QUuid::WithBraces)
        .toUpper();
}

// A state with no scheme, or with a value that is not a string, falls back to the balanced
// default. The default is not written back.
QString ActiveScheme(const QJsonObject& state)
{
    return state.value(QStringLiteral("activeScheme")).toString(GuidText(GUID_TYPICAL_POWER_SAVINGS));
}

// Joins the three texts as {scheme}/{subgroup}/{setting}, so one setting can hold a different
// value in each scheme. The pointers are dereferenced unchecked; both callers reject null first.
QString SettingKey(const GUID* scheme, const GUID* subgroup, const GUID* setting)
{
    return GuidText(*scheme) + QLatin1Char('/') + GuidText(*subgroup) + QLatin1Char('/') + GuidText(*setting);
}

} // namespace

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags)
{
    const EXECUTION_STATE previous = executionState;
    // Without ES_CONTINUOUS the request is a one-time reset of the idle timers.
    if (flags & ES_CONTINUOUS)
        executionState = flags;
    // One-time requests are logged too, although they leave the thread's state alone. The flags
    // are padded to eight hex digits: ES_CONTINUOUS with ES_SYSTEM_REQUIRED appears as 0x80000001.
    winapi::Machine::Current()->AppendEvent(QStringLiteral("power"),
                                            QStringLiteral("execution-state 0x%1").arg(flags, 8, 16, QLatin1Char('0')));
    return previous;
}

NTSTATUS CallNtPowerInformation(POWER_INFORMATION_LEVEL level, PVOID, ULONG, PVOID output, ULONG outputLength)
{
    if (level != SystemPowerCapabilities)
        return STATUS_NOT_IMPLEMENTED;
    if (!output || outputLength < sizeof(SYSTEM_POWER_CAPABILITIES))
        return STATUS_BUFFER_TOO_SMALL;
    auto machine = winapi::Machine::Current();
    // Zero-initialised, so each capability not set below reads as absent.
    SYSTEM_POWER_CAPABILITIES capabilities {};
    capabilities.PowerButtonPresent = TRUE;
    capabilities.SystemS3 = machine->SupportsS3() ? TRUE : FALSE;
    capabilities.SystemS4 = FALSE;
    capabilities.SystemS5 = TRUE;
    capabilities.RtcWake = machine->SupportsS3() ? PowerSystemSleeping3 : PowerSystemUnspecified;
    capabilities.ProcessorMaxThrottle = 100;
    // Exactly the structure's size is copied, even into a larger buffer, and memcpy asks no
    // alignment of the caller's untyped pointer.
    std::memcpy(output, &capabilities, sizeof capabilities);
    return STATUS_SUCCESS;
}

DWORD PowerGetActiveScheme(HKEY, GUID** activePolicyGuid)
{
    if (!activePolicyGuid)
        return ERROR_INVALID_PARAMETER;
    QJsonObject state;
    {
        // The lock is needed only for the read; the rest works on this call's own copy.
        std::lock_guard<std::mutex> guard(powerStateLock);
        state = winapi::Machine::Current()->ReadState(powerState);
    }
    // The caller's pointer is assigned only after the block is filled, so it stays untouched when
    // the allocation fails.
    auto* guid = static_cast<GUID*>(LocalAlloc(LMEM_FIXED, sizeof(GUID)));
    if (!guid)
        return ERROR_NOT_ENOUGH_MEMORY;
    *guid = ToGuid(ActiveScheme(state));
    *activePolicyGuid = guid;
    return ERROR_SUCCESS;
}

DWORD PowerWriteACValueIndex(HKEY, const GUID* schemeGuid, const GUID* subGroupOfPowerSettingsGuid,
                             const GUID* powerSettingGuid, DWORD acValueIndex)
{
    if (!schemeGuid || !subGroupOfPowerSettingsGuid || !powerSettingGuid)
        return ERROR_INVALID_PARAMETER;
    auto machine = winapi::Machine::Current();
    // Held from the read to the write. Otherwise two threads storing different settings could
    // start from the same state, and the later write would drop the earlier value.
    std::lock_guard<std::mutex> guard(powerStateLock);
    QJsonObject state = machine->ReadState(powerState);
    // The first write finds no "acValues" and starts from an empty object. This is a copy, so it
    // has to be inserted back into the state before saving.
    QJsonObject settings = state.value(QStringLiteral("acValues")).toObject();
    const QString key = SettingKey(schemeGuid, subGroupOfPowerSettingsGuid, powerSettingGuid);
    // Widened because a DWORD can exceed a signed 32-bit integer: 4294967295 must come back
    // unchanged from the read.
    settings.insert(key, static_cast<qint64>(acValueIndex));
    state.insert(QStringLiteral("acValues"), settings);
    // The event is logged only after the state is saved, so a failed write leaves no entry
    // claiming the new value.
    if (!machine->WriteState(powerState, state))
        return ERROR_WRITE_FAULT;
    machine->AppendEvent(QStringLiteral("power"), QStringLiteral("ac-value %1 = %2").arg(key).arg(acValueIndex));
    return ERROR_SUCCESS;
}

DWORD PowerReadACValueIndex(HKEY, const GUID* schemeGuid, const GUID* subGroupOfPowerSettingsGuid,
                            const GUID* powerSettingGuid, LPDWORD acValueIndex)
{
    if (!schemeGuid || !subGroupOfPowerSettingsGuid || !powerSettingGuid || !acValueIndex)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(powerStateLock);
    const QJsonObject settings
        = winapi::Machine::Current()->ReadState(powerState).value(QStringLiteral("acValues")).toObject();
    const QString key = SettingKey(schemeGuid, subGroupOfPowerSettingsGuid, powerSettingGuid);
    // A setting never written is reported as an error, not as 0, because 0 is a value that can be
    // stored. The output stays untouched.
    if (!settings.contains(key))
        return ERROR_FILE_NOT_FOUND;
    *acValueIndex = static_cast<DWORD>(settings.value(key).toInteger());
    return ERROR_SUCCESS;
}

// Checks the privilege first, then whether the sleep is supported, so a caller lacking both gets
// ERROR_PRIVILEGE_NOT_HELD. Refused requests are not logged.
BOOLEAN SetSuspendState(BOOLEAN hibernate, BOOLEAN force, BOOLEAN wakeupEventsDisabled)
{
    auto machine = winapi::Machine::Current();
    if (!winapi::IsPrivilegeEnabled(QStringLiteral("SeShutdownPrivilege"))) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return FALSE;
    }
    if (hibernate || !machine->SupportsS3()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // With wake-up events disabled the list is empty, so no timer is named in the log, passed to
    // the host or fired.
    const auto timers = wakeupEventsDisabled ? std::vector<std::shared_ptr<winapi::WaitableTimer>> {}
                                             : winapi::WaitableTimer::WakeTimers();
    // Only the first timer in the list serves as the waker; the others are not touched here.
    const auto waker = timers.empty() ? nullptr : timers.front();
    QString record = QStringLiteral("suspend force=%1").arg(force ? 1 : 0);
    if (waker)
        record += QStringLiteral(" wake-timer=%1 due=%2").arg(waker->Name()).arg(*waker->ArmedDueTime());
    machine->AppendEvent(QStringLiteral("power"), record);

    if (machine->AllowsRealAction(QStringLiteral("power"))) {
        // A relative due time is negative and counts 100-nanosecond units, while rtcwake wants
        // whole seconds: -600000000 becomes 60. Without a waker the host is suspended with no wake
        // time set.
        const bool slept = waker
            ? winapi::RunHostCommand(QStringLiteral("rtcwake"),
                                     { QStringLiteral("-m"), QStringLiteral("mem"), QStringLiteral("-s"),
                                       QString::number(-*waker->ArmedDueTime() / 10000000) })
            : winapi::RunHostCommand(QStringLiteral("systemctl"), { QStringLiteral("suspend") });
        if (!slept) {
            SetLastError(ERROR_GEN_FAILURE);
            return FALSE;
        }
    }
    // The simulated machine sleeps until its wake timer is due, so the timer has fired
    // by the time the call returns.
    if (waker)
        waker->Fire();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL InitiateSystemShutdownExW(LPWSTR machineName, LPWSTR message, DWORD timeout, BOOL forceAppsClosed,
                               BOOL rebootAfterShutdown, DWORD reason)
{
    // Only the local machine is served, named by null or an empty string.
    if (machineName && *machineName) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    if (!winapi::IsPrivilegeEnabled(QStringLiteral("SeShutdownPrivilege"))) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return FALSE;
    }
    auto machine = winapi::Machine::Current();
    const QString action = rebootAfterShutdown ? QStringLiteral("restart") : QStringLiteral("shutdown");
    // The message is filled in last, so a "%1" inside it stays as text instead of being taken for
    // a placeholder by a later arg call.
    machine->AppendEvent(QStringLiteral("power"),
                         QStringLiteral("%1 timeout=%2 force=%3 reason=0x%4 message=%5")
                             .arg(action)
                             .arg(timeout)
                             .arg(forceAppsClosed ? 1 : 0)
                             .arg(reason, 8, 16, QLatin1Char('0'))
                             .arg(message ? QString::fromWCharArray(message) : QString()));
    {
        // The action is saved before the host command, which may end this process. The lock is
        // released first, so it is not held while the command runs.
        std::lock_guard<std::mutex> guard(powerStateLock);
        QJsonObject state = machine->ReadState(powerState);
        state.insert(QStringLiteral("lastAction"), action);
        machine->WriteState(powerState, state);
    }
    if (machine->AllowsRealAction(QStringLiteral("power"))
        && !winapi::RunHostCommand(QStringLiteral("systemctl"),
                                   { rebootAfterShutdown ? QStringLiteral("reboot") : QStringLiteral("poweroff") })) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

#endif
