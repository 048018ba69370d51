/*
 * Fills a SYSTEM_INFO on a host other than Windows. The machine description decides the
 * architecture, with uname as the source when it names none, while page size and processor count
 * come from sysconf. Nothing is cached, so each call asks the machine in force.
 */
#include "winapi/machine/SystemInfo.h"

#ifndef _WIN32

#include "winapi/machine/Machine.h"

#include <QString>

#include <cstring>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

struct ArchitectureName {
    const char* name;
    WORD architecture;
};
constexpr ArchitectureName architectures[] = {
    { "x64", PROCESSOR_ARCHITECTURE_AMD64 },
    { "arm64", PROCESSOR_ARCHITECTURE_ARM64 },
    { "x86", PROCESSOR_ARCHITECTURE_INTEL },
    { "arm", PROCESSOR_ARCHITECTURE_ARM },
};

WORD HostArchitecture()
{
    utsname host {};
    if (::uname(&host) != 0)
        return PROCESSOR_ARCHITECTURE_UNKNOWN;
    const QString machine = QString::fromLatin1(host.machine);
    if (machine == QLatin1String("x86_64"))
        return PROCESSOR_ARCHITECTURE_AMD64;
    if (machine == QLatin1String("aarch64") || machine == QLatin1String("arm64"))
        return PROCESSOR_ARCHITECTURE_ARM64;
    // Must follow the arm64 test, since "arm64" has this prefix too; "armv7l" ends up here.
    if (machine.startsWith(QLatin1String("arm")))
        return PROCESSOR_ARCHITECTURE_ARM;
    // Matches the i386 to i686 family by its length and both ends.
    if (machine.size() == 4 && machine.startsWith(QLatin1Char('i')) && machine.endsWith(QLatin1String("86")))
        return PROCESSOR_ARCHITECTURE_INTEL;
    return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

WORD MachineArchitecture()
{
    const QString given = winapi::Machine::Current()->Description().value(QStringLiteral("architecture")).toString();
    if (given.isEmpty())
        return HostArchitecture();
    for (const ArchitectureName& entry : architectures)
        if (given.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.architecture;
    // A name that is given but not in the table yields unknown, not the host's architecture.
    return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

} // namespace

void GetNativeSystemInfo(LPSYSTEM_INFO info)
{
    if (!info)
        return;
    // Fields not assigned below, such as dwProcessorType, stay zero.
    std::memset(info, 0, sizeof *info);
    info->wProcessorArchitecture = MachineArchitecture();
    const long page = ::sysconf(_SC_PAGESIZE);
    // sysconf answers -1 on failure, hence the fallback.
    info->dwPageSize = page > 0 ? DWORD(page) : 4096;
    info->dwAllocationGranularity = 65536;
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    info->dwNumberOfProcessors = processors > 0 ? DWORD(processors) : 1;
    // Shifting a 64-bit value by 64 is undefined, so 64 or more processors take the all-ones
    // branch; 4 processors give 0xF.
    const DWORD shown = info->dwNumberOfProcessors < 64 ? info->dwNumberOfProcessors : 64;
    info->dwActiveProcessorMask = shown == 64 ? ~DWORD_PTR(0) : ((DWORD_PTR(1) << shown) - 1);
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(std::uintptr_t(0x10000));
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(std::uintptr_t(0x7FFFFFFEFFFF));
}

#endif
