#include "builder/image/ProcessPrivilege.h"

#ifndef _WIN32
#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/security/Security.h"
#endif

#include <QLoggingCategory>
#include <QString>

namespace {

Q_LOGGING_CATEGORY(lcBuilderPrivilege, "builder.privilege")

// Closes the token on every path.
struct TokenHandle {
    HANDLE handle = nullptr;
    ~TokenHandle()
    {
        if (handle)
            CloseHandle(handle);
    }
};

} // namespace

bool setProcessPrivilege(LPCWSTR name, bool enable)
{
    TokenHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token.handle)) {
        token.handle = nullptr;
        qCDebug(lcBuilderPrivilege) << "OpenProcessToken failed:" << GetLastError();
        return false;
    }
    LUID luid {};
    if (!LookupPrivilegeValueW(nullptr, name, &luid)) {
        qCDebug(lcBuilderPrivilege) << "LookupPrivilegeValue failed:" << GetLastError();
        return false;
    }
    TOKEN_PRIVILEGES privileges {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid = luid;
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    if (!AdjustTokenPrivileges(token.handle, FALSE, &privileges, sizeof privileges, nullptr, nullptr)) {
        qCDebug(lcBuilderPrivilege) << "AdjustTokenPrivileges failed:" << GetLastError();
        return false;
    }
    if (GetLastError() == ERROR_NOT_ALL_ASSIGNED) {
        qCDebug(lcBuilderPrivilege) << "Failed to set process privilege state" << QString::fromWCharArray(name)
                                    << (enable ? "true" : "false");
        return false;
    }
    return true;
}
