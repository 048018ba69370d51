#pragma once

#include <functional>
#include <string>

namespace tov::imaging {

enum class LogLevel : int { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// Where the library's log lines go; runs with the log lock held, so it must not log
// through the library itself.
using LogCallback = std::function<void(LogLevel level, const std::string& text)>;

// Replaces the process's log callback; an empty one switches logging off silently, a
// non-empty one is greeted with one Info line.
void set_log_callback(LogCallback callback);

// Whether a log callback is installed. Callers build a line's text only when it is, so an
// unlogged library formats nothing.
bool is_logging_enabled();

void log_message(LogLevel level, const std::string& text);
void log_debug(const std::string& text);
void log_info(const std::string& text);
void log_warning(const std::string& text);
void log_error(const std::string& text);

} // namespace tov::imaging
