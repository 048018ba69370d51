#include "winapi/machine/HostCommand.h"

#include <QProcess>

namespace winapi {

bool RunHostCommand(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForStarted() && process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

} // namespace winapi
