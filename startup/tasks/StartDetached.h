#pragma once

#include <QString>
#include <QStringList>

#ifdef _WIN32
#include <QProcess>
#else
#include "winapi/process/ToolRunner.h"
#endif

// Started and left to itself: its outcome is not the task's to wait for.
inline void startDetached(const QString& program, const QStringList& arguments)
{
#ifdef _WIN32
    QProcess::startDetached(program, arguments);
#else
    winapi::ToolRunner::StartDetached(program, arguments);
#endif
}
