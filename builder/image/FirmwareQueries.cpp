#include "builder/image/FirmwareQueries.h"

#include "builder/image/ProcessPrivilege.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/base/LastError.h"
#include "winapi/firmware/Firmware.h"
#endif

namespace {

constexpr const wchar_t* EnvironmentPrivilege = L"SeSystemEnvironmentPrivilege";

} // namespace

bool isUefiFirmware()
{
    if (!setProcessPrivilege(EnvironmentPrivilege, true))
        return false;
    // Legacy BIOS firmware has no variables at all and says so for any name.
    SetLastError(ERROR_SUCCESS);
    GetFirmwareEnvironmentVariableW(L"", L"{00000000-0000-0000-0000-000000000000}", nullptr, 0);
    return GetLastError() != ERROR_INVALID_FUNCTION;
}

bool isSecuredCorePc()
{
    if (!setProcessPrivilege(EnvironmentPrivilege, true))
        return false;
    BYTE value = 0;
    const DWORD read = GetFirmwareEnvironmentVariableW(L"BuiltAsSecuredCorePC", L"{77fa9abd-0359-4d32-bd60-28f4e78f784b}",
                                                       &value, sizeof value);
    return read == 1 && value != 0;
}
