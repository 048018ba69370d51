#include "winapi/security/Security.h"

#ifndef _WIN32

#include "winapi/base/HandleApi.h"
#include "winapi/base/HandleTable.h"
#include "winapi/base/LastError.h"
#include "winapi/machine/Machine.h"

#include <mutex>
#include <set>

namespace {

struct Privilege {
    const char* name;
    DWORD luid;
};

// Windows' well-known privilege identifiers.
const Privilege privileges[] = {
    { "SeCreateTokenPrivilege", 2 },
    { "SeAssignPrimaryTokenPrivilege", 3 },
    { "SeLockMemoryPrivilege", 4 },
    { "SeIncreaseQuotaPrivilege", 5 },
    { "SeMachineAccountPrivilege", 6 },
    { "SeTcbPrivilege", 7 },
    { "SeSecurityPrivilege", 8 },
    { "SeTakeOwnershipPrivilege", 9 },
    { "SeLoadDriverPrivilege", 10 },
    { "SeSystemProfilePrivilege", 11 },
    { "SeSystemtimePrivilege", 12 },
    { "SeProfileSingleProcessPrivilege", 13 },
    { "SeIncreaseBasePriorityPrivilege", 14 },
    { "SeCreatePagefilePrivilege", 15 },
    { "SeCreatePermanentPrivilege", 16 },
    { "SeBackupPrivilege", 17 },
    { "SeRestorePrivilege", 18 },
    { "SeShutdownPrivilege", 19 },
    { "SeDebugPrivilege", 20 },
    { "SeAuditPrivilege", 21 },
    { "SeSystemEnvironmentPrivilege", 22 },
    { "SeChangeNotifyPrivilege", 23 },
    { "SeRemoteShutdownPrivilege", 24 },
    { "SeUndockPrivilege", 25 },
    { "SeManageVolumePrivilege", 28 },
    { "SeImpersonatePrivilege", 29 },
    { "SeCreateGlobalPrivilege", 30 },
    { "SeTimeZonePrivilege", 34 },
};

class TokenObject : public winapi::HandleObject {
public:
    explicit TokenObject(DWORD access)
        : access(access)
    {
    }
    DWORD access;
};

// The process has one token; its enabled set starts empty for each machine.
struct TokenState {
    std::mutex tokenLock;
    std::set<DWORD> enabled;
    QString machineRoot;
};

TokenState& State()
{
    static TokenState state;
    return state;
}

std::set<DWORD>& EnabledFor(TokenState& state, const QString& root)
{
    if (state.machineRoot != root) {
        state.machineRoot = root;
        state.enabled.clear();
    }
    return state.enabled;
}

const Privilege* FindPrivilege(const QString& name)
{
    for (const Privilege& privilege : privileges)
        if (name.compare(QLatin1String(privilege.name), Qt::CaseInsensitive) == 0)
            return &privilege;
    return nullptr;
}

const Privilege* FindByLuid(const LUID& luid)
{
    if (luid.HighPart != 0)
        return nullptr;
    for (const Privilege& privilege : privileges)
        if (privilege.luid == luid.LowPart)
            return &privilege;
    return nullptr;
}

BOOL Lookup(const QString& name, PLUID luid)
{
    const Privilege* privilege = FindPrivilege(name);
    if (!privilege || !luid) {
        SetLastError(privilege ? ERROR_INVALID_PARAMETER : ERROR_NO_SUCH_PRIVILEGE);
        return FALSE;
    }
    luid->LowPart = privilege->luid;
    luid->HighPart = 0;
    return TRUE;
}

} // namespace

BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token)
{
    if (!token || process != GetCurrentProcess()) {
        SetLastError(token ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *token = winapi::HandleTable::Add(std::make_shared<TokenObject>(desiredAccess));
    return TRUE;
}

BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, PLUID luid)
{
    if (systemName && *systemName) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    return Lookup(name ? QString::fromWCharArray(name) : QString(), luid);
}

BOOL LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, PLUID luid)
{
    if (systemName && *systemName) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    return Lookup(name ? QString::fromLocal8Bit(name) : QString(), luid);
}

BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD,
                           PTOKEN_PRIVILEGES previousState, PDWORD returnLength)
{
    auto object = winapi::HandleTable::Get<TokenObject>(token);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(object->access & TOKEN_ADJUST_PRIVILEGES)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!disableAll && !newState) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (previousState) {
        // Callers here never ask for the previous state; say so rather than fill it wrongly.
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (returnLength)
        *returnLength = 0;

    auto machine = winapi::Machine::Current();
    TokenState& state = State();
    std::lock_guard<std::mutex> guard(state.tokenLock);
    std::set<DWORD>& enabled = EnabledFor(state, machine->Root());
    if (disableAll) {
        enabled.clear();
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
        if (!FindByLuid(newState->Privileges[i].Luid)) {
            SetLastError(ERROR_NO_SUCH_PRIVILEGE);
            return FALSE;
        }
    }
    bool allAssigned = true;
    for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
        const LUID_AND_ATTRIBUTES& entry = newState->Privileges[i];
        const Privilege* privilege = FindByLuid(entry.Luid);
        if (machine->IsPrivilegeWithheld(QLatin1String(privilege->name))) {
            allAssigned = false;
            continue;
        }
        if (entry.Attributes & SE_PRIVILEGE_ENABLED)
            enabled.insert(privilege->luid);
        else
            enabled.erase(privilege->luid);
    }
    SetLastError(allAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}

namespace winapi {

bool IsPrivilegeEnabled(const QString& name)
{
    const Privilege* privilege = FindPrivilege(name);
    if (!privilege)
        return false;
    auto machine = Machine::Current();
    TokenState& state = State();
    std::lock_guard<std::mutex> guard(state.tokenLock);
    return EnabledFor(state, machine->Root()).count(privilege->luid) > 0;
}

} // namespace winapi

#endif
