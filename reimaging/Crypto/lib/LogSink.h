#pragma once

#include <string>

namespace CorvaneCrypto {

// The library's log hook. Every failure reaches the installed sink at level 3 before it
// is thrown or returned; no program installs one, so the lines are dropped by default.
class LogSink {
public:
    static constexpr int FailureLevel = 3;
    static constexpr int InfoLevel = 6;

    virtual ~LogSink() = default;
    virtual void log(int level, const std::string& text) = 0;

    // The process-wide sink (null: none). Set it, if at all, before any other call.
    static void install(LogSink* sink);
    static LogSink* installed();

    // A failure line of the text alone.
    static void failure(const std::string& text);
    // A failure line "text [code] <earliest queued OpenSSL error>". The whole error queue
    // is emptied, so a later failure does not report this one's cause.
    static void openSslFailure(const std::string& text, long code = 0);
    static void info(const std::string& text);
};

} // namespace CorvaneCrypto
