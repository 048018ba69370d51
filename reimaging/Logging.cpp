/*
 * Passes the library's log lines to one process-wide callback. The level helpers all go through
 * log_message, which takes the sink's mutex, as do installing and querying the callback; the tally
 * of built texts is atomic and needs no lock.
 */
#include "reimaging/Logging.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace tov::imaging {

namespace {

struct LogSink {
    // Guards callback; held while it runs, so lines from several threads come one by one.
    std::mutex logLock;
    LogCallback callback;
    std::atomic<std::uint64_t> textsBuilt { 0 };
};

LogSink& TheSink()
{
    static LogSink sink;
    return sink;
}

} // namespace

void set_log_callback(LogCallback callback)
{
    // Taken before the move below empties the parameter. The greeting waits until the guarded
    // block has ended, because log_info locks the same non-recursive mutex and would deadlock
    // inside it.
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
    // The answer may be outdated once the lock is released, so log_message tests the callback
    // again.
    return static_cast<bool>(sink.callback);
}

void log_message(LogLevel level, std::string_view text)
{
    LogSink& sink = TheSink();
    std::lock_guard<std::mutex> guard(sink.logLock);
    if (sink.callback) {
        sink.callback(level, std::string(text));
    }
}

std::uint64_t log_texts_built()
{
    // Relaxed order is enough for a plain tally that publishes no other data.
    return TheSink().textsBuilt.load(std::memory_order_relaxed);
}

void count_log_text()
{
    TheSink().textsBuilt.fetch_add(1, std::memory_order_relaxed);
}

void log_debug(std::string_view text)
{
    log_message(LogLevel::Debug, text);
}

void log_info(std::string_view text)
{
    log_message(LogLevel::Info, text);
}

void log_warning(std::string_view text)
{
    log_message(LogLevel::Warning, text);
}

void log_error(std::string_view text)
{
    log_message(LogLevel::Error, text);
}

} // namespace tov::imaging
