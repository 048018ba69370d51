#pragma once

#include <QString>
#include <QtGlobal>

namespace Common::Utils {

class LogAppender;

// Access to the process-wide logging state: Qt's message handler, the message pattern
// and the ordered list of appenders that every message reaches.
class Logging {
public:
    // Installs MessageHandler as Qt's handler on the first call in the process; the
    // handler installed before is dropped. Later calls only return the access object.
    static Logging InstallMessageHandler();
    static void SetMessagePattern(const QString& pattern);
    // The appender receives every later message until it is removed or destroyed. Not
    // owned; registering it twice delivers every line twice.
    static void AddAppender(LogAppender* appender);
    // Every registration of the appender is dropped; it is called by the appenders'
    // destructors.
    static void RemoveAppender(LogAppender* appender);
    // Waits for a line in progress, then flushes every appender in order.
    static void FlushAppenders();
    static void MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
};

} // namespace Common::Utils
