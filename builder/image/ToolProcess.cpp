#include "builder/image/ToolProcess.h"

#ifndef _WIN32
#include "winapi/process/ToolRunner.h"

#include <unistd.h>
#endif

#include <QProcess>

ToolOutcome runTool(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
#ifdef _WIN32
    process.start(program, arguments, QIODevice::ReadWrite);
#else
    // In a process group of its own: a terminal's Ctrl-C reaches the builder alone, whose
    // cancel path lets a step that has begun on a medium end first.
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
    });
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
