#pragma once

#include <QString>
#include <QtGlobal>

// The builder's Qt message handler: every message, whatever its type or category, becomes
// a "[local time] message" line in debug.log beside the executable, appended and passed to
// the system at once. A debug.log that is not this user's own regular file (a link, a FIFO,
// another user's file, one with a second link) is left alone: the log goes to
// debug-<pid>.log beside it, whose first line says why. A log that cannot be opened drops
// the message, the first time saying so on standard error; the next one tries again.
// Callable from any thread.
void debugMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The wizard's handler while its log is off: the build's messages (debug, info and
// warnings) go nowhere; critical and fatal ones to standard error, as Qt writes them.
void quietMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
