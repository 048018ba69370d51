#include "builder/image/SystemReboot.h"

#include "builder/image/ProcessPrivilege.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/power/Power.h"
#endif

void rebootSystem()
{
    if (!setProcessPrivilege(L"SeShutdownPrivilege", true))
        return;
    InitiateSystemShutdownExW(nullptr, nullptr, 0, TRUE, TRUE,
                              SHTDN_REASON_FLAG_PLANNED | SHTDN_REASON_MAJOR_APPLICATION
                                  | SHTDN_REASON_MINOR_MAINTENANCE);
}
