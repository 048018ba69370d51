#include "builder/image/Bcdedit.h"

#ifndef _WIN32
#include "winapi/process/ToolRunner.h"
#endif

#include <QLoggingCategory>
#include <QProcess>

namespace {

Q_LOGGING_CATEGORY(lcBuilderBcdedit, "builder.bcdedit")

// A killed process is waited for this long more, so none is left behind.
constexpr int KillWaitMs = 5000;

} // namespace

bool runBcdedit(const QStringList& arguments, QString& output, int timeoutMs)
{
    const QString program = QStringLiteral("bcdedit");
    QProcess process;
#ifdef _WIN32
    process.start(program, arguments, QIODevice::ReadWrite);
#else
    winapi::ToolRunner::Start(process, program, arguments);
#endif
    const bool started = process.waitForStarted(timeoutMs);
    const bool finished = started && process.waitForFinished(timeoutMs);
    if (!finished) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(KillWaitMs);
        }
        qCDebug(lcBuilderBcdedit).noquote() << "Command failed: bcdedit" << arguments.join(QLatin1Char(' '));
        qCDebug(lcBuilderBcdedit).noquote() << "Error:"
                                            << (started ? QStringLiteral("timed out after %1 ms").arg(timeoutMs)
                                                        : process.errorString());
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qCDebug(lcBuilderBcdedit).noquote() << "Command failed: bcdedit" << arguments.join(QLatin1Char(' '));
        qCDebug(lcBuilderBcdedit).noquote() << "Error:" << QString::fromUtf8(process.readAllStandardError());
        return false;
    }
    output = QString::fromUtf8(process.readAllStandardOutput());
    return true;
}
