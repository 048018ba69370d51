#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One run of a Windows tool started by name (diskpart.exe, bootsect.exe).
struct ToolOutcome {
    bool finished = false; // false: it did not start, or was killed at the time limit
    bool timedOut = false; // it was killed at the time limit
    int exitCode = -1;
    QByteArray output;      // its standard output
    QByteArray errorOutput; // its standard error
    QString failure;        // why it did not finish: the process's own error text
};

// Runs the tool and waits up to timeoutMs. A tool still running then is killed and waited
// for until it has ended, so nothing runs on after the caller moves on.
ToolOutcome runTool(const QString& program, const QStringList& arguments, int timeoutMs);
