#include "builder/image/ToolProcess.h"

#ifndef _WIN32
#include "winapi/process/ToolRunner.h"
#endif

#include <QProcess>

ToolOutcome runTool(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
#ifdef _WIN32
    process.start(program, arguments, QIODevice::ReadWrite);
#else
    winapi::ToolRunner::Start(process, program, arguments);
#endif
    ToolOutcome outcome;
    if (!process.waitForFinished(timeoutMs) && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
        outcome.timedOut = true;
        return outcome;
    }
    outcome.output = process.readAllStandardOutput();
    outcome.errorOutput = process.readAllStandardError();
    outcome.finished = process.error() != QProcess::FailedToStart && process.exitStatus() == QProcess::NormalExit;
    outcome.exitCode = outcome.finished ? process.exitCode() : -1;
    if (!outcome.finished)
        outcome.failure = process.errorString();
    return outcome;
}
