#pragma once

#include <QString>
#include <QtGlobal>

// The builder's Qt message handler: every message, whatever its type or category, becomes
// a "[local time] message" line in debug.log beside the executable, appended and flushed
// at once. A log that cannot be opened drops the message; the next one tries again.
// Callable from any thread.
void debugMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
