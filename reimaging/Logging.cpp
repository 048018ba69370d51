#include "reimaging/Logging.h"

#include <mutex>
#include <utility>

namespace tov::imaging {

namespace {

struct LogSink {
    // Guards callback; held while it runs, so lines from several threads come one by one.
    std::mutex logLock;
    LogCallback callback;
};

LogSink& TheSink()
{
    static LogSink sink;
    return sink;
}

} // namespace

void set_log_callback(LogCallback callback)
{
    const bool greet = static_cast<bool>(callback);
    {
        LogSink& sink = TheSink();
        std::lock_guard<std::mutex> guard(sink.logLock);
        // The old callback ends under the lock, so no line reaches it afterwards.
        sink.callback = std::move(callback);
    }
    if (greet) {
        log_info("Logging enabled for imaging library");
    }
}

bool is_logging_enabled()
{
    LogSink& sink = TheSink();
    std::lock_guard<std::mutex> guard(sink.logLock);
    return static_cast<bool>(sink.callback);
}

void log_message(LogLevel level, const std::string& text)
{
    LogSink& sink = TheSink();
    std::lock_guard<std::mutex> guard(sink.logLock);
    if (sink.callback) {
        sink.callback(level, text);
    }
}

void log_debug(const std::string& text)
{
    log_message(LogLevel::Debug, text);
}

void log_info(const std::string& text)
{
    log_message(LogLevel::Info, text);
}

void log_warning(const std::string& text)
{
    log_message(LogLevel::Warning, text);
}

void log_error(const std::string& text)
{
    log_message(LogLevel::Error, text);
}

} // namespace tov::imaging
