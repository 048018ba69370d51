#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace Common::Utils {

// One log record as the message handler hands it to every appender. The text pointers
// come from Qt's message context and are valid only while the handler runs.
class LogMessage {
public:
    static constexpr char DefaultPattern[] = "%{time} %{type} %{category} %{message}";
    // The line form of the program's log file.
    static constexpr char StartupPattern[] = "[%{time}] [%{type}] [%{category}] [%{filename}:%{line}] %{message}";

    LogMessage(int type, int line, const char* file, const char* function, const char* category,
               const QString& message);

    // The record expanded through the current pattern, UTF-8, without a line end.
    QByteArray Format() const;

    // The process-wide pattern. Not locked: it is set at start-up before other threads log.
    static void SetPattern(const QString& pattern);
    static QString Pattern();

    int type;             // QtMsgType value; others are shown as "U"
    int line;             // 0 when the context has none
    const char* file;     // may be null
    const char* function; // may be null
    const char* category;
    QString message;
};

} // namespace Common::Utils
