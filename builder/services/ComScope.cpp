#include "builder/services/ComScope.h"

#ifdef _WIN32
#include <objbase.h>
#include <windows.h>
#else
#include "winapi/com/Com.h"
#endif

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcBuilderCom, "builder.com")

} // namespace

ComScope::ComScope(ComScope&& other) noexcept
    : initialized(other.initialized)
    , available(other.available)
    , securityInitialized(other.securityInitialized)
{
    other.initialized = false;
}

ComScope::~ComScope()
{
    if (initialized)
        CoUninitialize();
}

ComScope initializeCom()
{
    ComScope scope;
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (hr == S_OK || hr == S_FALSE) {
        scope.initialized = true;
        scope.available = true;
    } else if (hr == RPC_E_CHANGED_MODE) {
        scope.available = true;
    } else {
        qCDebug(lcBuilderCom) << "CoInitializeEx FAILED";
    }
    const HRESULT security = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                                                  RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    if (SUCCEEDED(security) || security == RPC_E_TOO_LATE)
        scope.securityInitialized = true;
    else
        qCDebug(lcBuilderCom) << "CoInitializeSecurity FAILED";
    return scope;
}
