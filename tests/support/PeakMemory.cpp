#include "PeakMemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

PeakMemory::PeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    m_reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    m_startMiB = StatusMiB("VmRSS:");
}

qint64 PeakMemory::PeakMiB() const
{
    return StatusMiB("VmHWM:");
}

qint64 PeakMemory::StatusMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}

// AddressSanitizer keeps freed blocks resident in its quarantine (256 MiB by default),
// which a peak would count as if the code held them; a program that measures its peak
// links this and gets a small one.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}
