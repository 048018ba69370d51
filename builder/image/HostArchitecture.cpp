#include "builder/image/HostArchitecture.h"

#include <QSysInfo>

#include <atomic>

namespace {

// -1 while nothing overrides the processor's own answer.
std::atomic<int> overridden { -1 };

} // namespace

Architecture hostArchitecture()
{
    const int value = overridden.load();
    if (value >= 0)
        return Architecture(value);
    return parseArchitecture(QSysInfo::currentCpuArchitecture());
}

void overrideHostArchitecture(std::optional<Architecture> architecture)
{
    overridden.store(architecture ? int(*architecture) : -1);
}
