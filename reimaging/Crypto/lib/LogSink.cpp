#include "reimaging/Crypto/lib/LogSink.h"

#include <openssl/err.h>

#include <atomic>

namespace CorvaneCrypto {

namespace {

std::atomic<LogSink*> processSink { nullptr };

void emit(int level, const std::string& text)
{
    if (LogSink* sink = processSink.load())
        sink->log(level, text);
}

} // namespace

void LogSink::install(LogSink* sink)
{
    processSink.store(sink);
}

LogSink* LogSink::installed()
{
    return processSink.load();
}

void LogSink::failure(const std::string& text)
{
    emit(FailureLevel, text);
}

void LogSink::openSslFailure(const std::string& text, long code)
{
    const unsigned long error = ERR_get_error();
    ERR_clear_error();
    if (!installed())
        return;
    char buffer[256];
    ERR_error_string_n(error, buffer, sizeof buffer);
    emit(FailureLevel, text + " [" + std::to_string(code) + "] " + buffer);
}

void LogSink::info(const std::string& text)
{
    emit(InfoLevel, text);
}

} // namespace CorvaneCrypto
