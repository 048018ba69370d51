#pragma once

namespace Common::Utils {

class LogMessage;

// A sink for log records. Append and Flush run under the logging lock and must not log
// themselves. A derived class that holds state should call Logging::RemoveAppender
// first in its own destructor, before that state goes away.
class LogAppender {
public:
    LogAppender() = default;
    LogAppender(const LogAppender&) = delete;
    LogAppender& operator=(const LogAppender&) = delete;
    // Leaves the appender list, so a destroyed appender never receives a line.
    virtual ~LogAppender();

    virtual bool Append(const LogMessage& record) = 0;
    virtual bool Flush() = 0;
};

} // namespace Common::Utils
